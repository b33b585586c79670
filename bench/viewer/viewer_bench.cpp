// The viewer's whole frame on the off-screen OpenGL context (EGL pbuffer, 640 by 480, Mesa), for
// the sample model, in the three states a frame can be drawn in:
//
//   viewer/specified   DrawScene: the frame of the program started without arguments
//   viewer/still       AdvanceViewer and DrawViewerScene, paused on a keyframe: the keyframe's
//                      own vertices, the status line
//   viewer/playing     the same while playing at 10 keyframes a second with the clock moved on
//                      by 1/60 s each frame: every frame a new blend into the scratch vertices
//
// glFinish ends each iteration, so the time is the real work. The counter heap_bytes is what
// the process held from the heap after the frames beyond what it held before them, and
// heap_peak the most held during them; both count Mesa's own allocations too, so the viewer's
// share shows as the difference between the three.

#include <cstdint>
#include <cstdio>

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include "app/app_state.h"
#include "app/viewer.h"
#include "bench/support/gl_bench.h"
#include "bench/support/heap_count.h"
#include "scene/scene.h"
#include "scene/viewer_scene.h"
#include "tools/offscreen/offscreen_gl.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int64_t kTicksPerSecond = 60000;
int64_t reading = 0;

void ReportHeap(benchmark::State& state) {
    state.counters["heap_bytes"] = double(HeapCountHeldSinceStart());
    state.counters["heap_peak"] = double(HeapCountPeakSinceStart());
}

void BM_Specified(benchmark::State& state) {
    app.viewer.active = 0;
    HeapCountStart();
    for (auto _ : state) {
        DrawScene();
        glFinish();
    }
    ReportHeap(state);
}

void DrawViewerFrames(benchmark::State& state, int32_t playing) {
    app.viewer.active = 1;
    playback.playing = playing;
    AdvanceViewer(reading, kTicksPerSecond);
    HeapCountStart();
    for (auto _ : state) {
        reading += kTicksPerSecond / 60;
        AdvanceViewer(reading, kTicksPerSecond);
        DrawViewerScene();
        glFinish();
    }
    ReportHeap(state);
}

void BM_Still(benchmark::State& state) { DrawViewerFrames(state, 0); }
void BM_Playing(benchmark::State& state) { DrawViewerFrames(state, 1); }

}  // namespace

int main(int argc, char** argv) {
    OffscreenGL gl{};
    if (!StartGLBenchmark("viewer_bench", &argc, argv, kWidth, kHeight, &gl) ||
        !EnterFolder("viewer_bench", MD2VIEW_ASSET_DIR)) {
        return 1;
    }
    app.width = kWidth;
    app.height = kHeight;
    ViewerOptions options;
    options.model = "tris.md2";
    StartViewer(&options);
    if (!app.model.frames || playback.animations.empty()) {
        std::fprintf(stderr, "viewer_bench: tris.md2 did not load from %s\n", MD2VIEW_ASSET_DIR);
        return 1;
    }

    // Real time: the drawing runs on Mesa's threads too, and glFinish waits for them.
    benchmark::RegisterBenchmark("viewer/specified", BM_Specified)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("viewer/still", BM_Still)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("viewer/playing", BM_Playing)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyOffscreenGL(&gl);
    return 0;
}
