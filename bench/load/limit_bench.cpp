// LoadModel at the work limit the reader enforces (frames x (vertices + triangles) at most
// kModelWorkLimit, 64 times the classic limits): what the largest file the reader accepts costs.
// Two shapes of the same work:
//
//   limit/hostile         one vertex per frame and as many triangles as the limit allows, all
//                         naming that vertex: a file of under 1 MB that costs the most time
//   limit/classic-shape   the generated torus at the classic frame size (2070 vertices, 4096
//                         triangles) with as many frames as the limit allows: 271 MB of file,
//                         1.6 GB of arrays
//   beyond/hostile        the hostile file with one frame more, which is refused from its header
//
// Not part of bench/run (the classic shape holds 1.6 GB); run it by hand:
//   build/bench/bench/bin/limit_bench --benchmark_repetitions=3
// Counters: work, fileMB, peakHeapMB (the most heap bytes held during one load).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/generated_model.h"
#include "bench/support/heap_count.h"
#include "model/reader.h"
#include "model/validate.h"

namespace {

struct LimitFile {
    std::string name;
    std::string path;
    int64_t work;
    int64_t bytes;
    int loads;  // 1 when the reader must load it, 0 when it must refuse it
};

std::vector<LimitFile>& Files() {
    static std::vector<LimitFile> files;
    return files;
}

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("md2view_limit_bench_" + name + ".md2"))
        .string();
}

// frames of one vertex at the origin's far corner, and every triangle naming it three times.
Md2Description Hostile(int32_t frames, int32_t triangles) {
    Md2Description d;
    d.skinWidth = d.skinHeight = 8;
    d.vertexCount = 1;
    d.triangles.assign(size_t(triangles), Triangle{{0, 0, 0}, {0, 0, 0}});
    d.frames.resize(size_t(frames));
    for (Md2FrameDescription& f : d.frames) f.packed = {255, 255, 255, 0};
    return d;
}

void Add(const std::string& name, const Md2Description& d, int loads) {
    LimitFile file;
    file.name = name;
    std::string flat = name;
    for (char& c : flat) {
        if (c == '/') c = '-';
    }
    file.path = TempPath(flat);
    const ModelHeader h = Md2HeaderFor(d);
    file.work = int64_t(h.frameTotal) * (int64_t(h.vertexCount) + h.triangleCount);
    const std::vector<uint8_t> bytes = WriteMd2(d);
    file.bytes = int64_t(bytes.size());
    file.loads = loads;
    if (!WriteFileBytes(file.path, bytes)) {
        std::fprintf(stderr, "limit_bench: cannot write %s\n", file.path.c_str());
        return;
    }
    Files().push_back(file);
}

void WriteFiles() {
    const int32_t frames = 6000;
    const int32_t triangles = int32_t(kModelWorkLimit / frames) - 1;  // frames x (1 + T) <= limit
    Add("limit/hostile", Hostile(frames, triangles), 1);
    Add("beyond/hostile", Hostile(frames + 1, triangles), 0);
    const int32_t classicFrames = int32_t(kModelWorkLimit / (2070 + 4096));
    Add("limit/classic-shape",
        GenerateModel(ModelSize{"classic-shape", classicFrames, 2070, 4096}), 1);
}

void BM_LoadAtLimit(benchmark::State& state, const LimitFile* file) {
    for (auto _ : state) {
        Model model{};
        const int loaded = LoadModel(file->path.c_str(), &model);
        state.PauseTiming();
        FreeModel(&model);
        state.ResumeTiming();
        if (loaded != file->loads) {
            state.SkipWithError(file->loads ? "the file at the limit is refused"
                                            : "the file beyond the limit loads");
            break;
        }
    }
    Model model{};
    HeapCountStart();
    LoadModel(file->path.c_str(), &model);
    state.counters["peakHeapMB"] = double(HeapCountPeakSinceStart()) / 1e6;
    FreeModel(&model);
    state.counters["work"] = double(file->work);
    state.counters["fileMB"] = double(file->bytes) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    WriteFiles();
    for (const LimitFile& file : Files()) {
        benchmark::RegisterBenchmark(file.name.c_str(), BM_LoadAtLimit, &file)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const LimitFile& file : Files()) std::remove(file.path.c_str());
    return Files().size() == 3 ? 0 : 1;
}
