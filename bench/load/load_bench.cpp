// LoadModel on a generated model as large as the biggest in use: 1000 frames of 1480 vertices
// and 2674 triangles, with a command list of one three-vertex strip per triangle. The model is
// written once to the system's temporary folder; each iteration loads (reads and prepares) it
// from there, so the file is in the page cache and the figure is the reader's and preparation's
// own cost. Reported per load in milliseconds, and as MB/s of file. The reading alone and the
// preparation alone are measured beside it. The file is removed at the end.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/prepare.h"
#include "model/reader.h"
#include "tools/md2write/md2_writer.h"

namespace {

constexpr int32_t kFrames = 1000;
constexpr int32_t kVertices = 1480;
constexpr int32_t kTriangles = 2674;

// Deterministic bytes that differ from frame to frame, so no two frames are alike.
uint32_t NextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

Md2Description GeneratedModel() {
    Md2Description d;
    d.skinWidth = 256;
    d.skinHeight = 256;
    d.vertexCount = kVertices;
    d.skins.resize(1);
    std::strcpy(d.skins[0].name, "generated.pcx");
    uint32_t random = 12345;
    for (int32_t k = 0; k < kVertices; ++k) {
        d.texCoords.push_back(TexCoord{int16_t(NextRandom(random) & 0xff),
                                       int16_t(NextRandom(random) & 0xff)});
    }
    for (int32_t t = 0; t < kTriangles; ++t) {
        const int16_t a = int16_t(t % kVertices);
        const int16_t b = int16_t((t + 1 + t / kVertices) % kVertices);
        const int16_t c = int16_t((t + 2 + 2 * (t / kVertices)) % kVertices);
        d.triangles.push_back(Triangle{{a, b, c}, {a, b, c}});
        d.commands.push_back(3);
        for (int16_t index : {a, b, c}) {
            float s = 0.5f, tc = 0.25f;
            int32_t bits;
            std::memcpy(&bits, &s, 4);
            d.commands.push_back(bits);
            std::memcpy(&bits, &tc, 4);
            d.commands.push_back(bits);
            d.commands.push_back(index);
        }
    }
    d.commands.push_back(0);
    for (int32_t f = 0; f < kFrames; ++f) {
        Md2FrameDescription frame;
        for (int axis = 0; axis < 3; ++axis) {
            frame.scale[axis] = 0.1f + 0.001f * float(f % 7) + 0.01f * float(axis);
            frame.translation[axis] = -12.5f + 0.03f * float(f % 11);
        }
        std::snprintf(frame.name, sizeof frame.name, "frame%03d", int(f));
        for (int32_t k = 0; k < kVertices; ++k) {
            const uint32_t r = NextRandom(random);
            frame.packed.insert(frame.packed.end(),
                                {uint8_t(r), uint8_t(r >> 8), uint8_t(r >> 16), uint8_t(k % 162)});
        }
        d.frames.push_back(frame);
    }
    return d;
}

struct GeneratedFile {
    std::string path;
    int64_t size = 0;
};

const GeneratedFile& TheFile() {
    static GeneratedFile file = [] {
        GeneratedFile g;
        g.path = (std::filesystem::temp_directory_path() / "md2view_load_bench.md2").string();
        const std::vector<uint8_t> bytes = WriteMd2(GeneratedModel());
        g.size = int64_t(bytes.size());
        if (!WriteFileBytes(g.path, bytes)) g.path.clear();
        return g;
    }();
    return file;
}

void BM_LoadModel(benchmark::State& state) {
    const GeneratedFile& file = TheFile();
    for (auto _ : state) {
        Model model{};
        if (!LoadModel(file.path.c_str(), &model)) {
            state.SkipWithError("the generated model does not load");
            break;
        }
        state.PauseTiming();
        FreeModel(&model);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * file.size);
    state.counters["fileMB"] = double(file.size) / 1e6;
}

void BM_ReadModel(benchmark::State& state) {
    const GeneratedFile& file = TheFile();
    for (auto _ : state) {
        Model model{};
        if (!ReadModel(file.path.c_str(), &model, nullptr)) {
            state.SkipWithError("the generated model does not load");
            break;
        }
        state.PauseTiming();
        FreeModel(&model);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * file.size);
}

void BM_PrepareModel(benchmark::State& state) {
    const GeneratedFile& file = TheFile();
    Model pristine{};
    Model work{};
    if (!ReadModel(file.path.c_str(), &pristine, nullptr) ||
        !ReadModel(file.path.c_str(), &work, nullptr)) {
        state.SkipWithError("the generated model does not load");
        return;
    }
    const size_t frameBytes = sizeof(ModelVertex) * size_t(kVertices);
    for (auto _ : state) {
        state.PauseTiming();
        for (int32_t f = 0; f < kFrames; ++f) {
            std::memcpy(work.frames[f].vertices, pristine.frames[f].vertices, frameBytes);
        }
        state.ResumeTiming();
        PrepareModel(&work);
        benchmark::DoNotOptimize(work.frames[kFrames - 1].vertices[0].position.x);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * file.size);
    FreeModel(&work);
    FreeModel(&pristine);
}

BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareModel)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!TheFile().path.empty()) std::remove(TheFile().path.c_str());
    return 0;
}
