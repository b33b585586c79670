// The viewer's start-up in process, from opening a model to its first picture, on the off-screen
// OpenGL context (EGL pbuffer, 640 by 480, Mesa): StartViewer (read, prepare, the skin beside the
// model, the framing), the first AdvanceViewer and DrawViewerScene, and glFinish.
//
//   startup/lazy/NAME    the viewer as it opens models: the first animation's frames prepared
//                        before the first picture, the others when first shown
//   startup/eager/NAME   every frame prepared on open (Viewer::prepareWhole), as the tools do
//
// NAME is the sample (the project's tris.md2, 8 frames) or figure-1007 (a generated figure
// standing on its origin, 1007 frames in animations of real length, its first 40 frames long).
// The font is built once before; the skin (base.tga beside the model) is uploaded and released
// in every iteration, as each open does. Counter frames_prepared: the frames prepared by the
// first picture.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include "app/app_state.h"
#include "app/viewer.h"
#include "bench/gltf/figure_model.h"
#include "bench/support/gl_bench.h"
#include "scene/viewer_scene.h"
#include "tools/offscreen/offscreen_gl.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

void BM_FirstPicture(benchmark::State& state, const char* model, int32_t prepareWhole) {
    int32_t prepared = 0;
    for (auto _ : state) {
        Viewer viewer;
        viewer.platform = ViewerPlatform{UploadSkin, ReleaseTexture, nullptr, nullptr, nullptr};
        viewer.prepareWhole = prepareWhole;
        ViewerOptions options;
        options.model = model;
        StartViewer(&viewer, &options);
        AdvanceViewer(&viewer, 0, 1000);
        DrawViewerScene(DrawingOfViewer(viewer), app);
        glFinish();
        state.PauseTiming();
        prepared = viewer.model.header.frameTotal - viewer.preparation.pendingCount;
        if (!viewer.vertices) state.SkipWithError("the model did not load");
        FreeViewer(&viewer);
        state.ResumeTiming();
    }
    state.counters["frames_prepared"] = double(prepared);
}

}  // namespace

int main(int argc, char** argv) {
    OffscreenGL gl{};
    if (!StartGLBenchmark("startup_bench", &argc, argv, kWidth, kHeight, &gl)) return 1;
    std::error_code error;
    const fs::path folder = fs::temp_directory_path() / "md2view_startup_bench";
    fs::create_directories(folder, error);
    for (const char* name : {"tris.md2", "base.tga", "font.tga"})
        fs::copy_file(fs::path(MD2VIEW_ASSET_DIR) / name, folder / name,
                      fs::copy_options::overwrite_existing, error);
    if (error || !EnterFolder("startup_bench", folder.string().c_str()) ||
        !WriteFigureModel("figure.md2")) {
        std::fprintf(stderr, "startup_bench: cannot set up %s\n", folder.string().c_str());
        return 1;
    }
    app.width = kWidth;
    app.height = kHeight;
    InitViewerScene();
    for (const auto& [name, file] :
         {std::pair{"sample", "tris.md2"}, std::pair{"figure-1007", "figure.md2"}}) {
        for (const auto& [kind, whole] : {std::pair{"lazy", 0}, std::pair{"eager", 1}}) {
            benchmark::RegisterBenchmark(("startup/" + std::string(kind) + "/" + name).c_str(),
                                         BM_FirstPicture, file, whole)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyOffscreenGL(&gl);
    fs::remove_all(folder, error);
    return 0;
}
