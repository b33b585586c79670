// md2build over glTF files that md2gltf made from generated models, the largest real-shaped one
// (1000 frames of 1500 vertices) among them, beside the floor of the same run:
//
//   build/NAME   the whole run as the program does it: read and validate the glTF, bake every
//                frame, weld, quantise, choose normals and names, build the command list, write
//                the MD2 through a temporary file and rename
//   floor/NAME   reading and validating the same glTF, then writing the MD2's bytes (built
//                beforehand) through the same output: what any builder that reads this glTF
//                and writes this MD2 cannot go below
//
// And the command list of the largest model's triangles three ways, with the number of
// commands and the mean triangles per command as counters:
//
//   commands/ours             the writer's stripifier (strips and fans)
//   commands/fan-per-triangle one fan of one triangle each, the baseline
//   commands/meshoptimizer    meshoptimizer's strips over the same corners (not used by the
//                             writer, which must build in the MinGW cross build as well)
//
// And the writer's stripifier on a hostile mesh an outside file may hold, the six triangles of a
// short strip repeated until there are N (every edge shared by hundreds of triangles, many short
// primitives), at two sizes, whose times should grow in proportion to N:
//
//   commands/repeated/N       BuildCommandList over those N triangles
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <meshoptimizer.h>

#include "bench/support/generated_model.h"
#include "tools/md2build/gltf_source.h"
#include "tools/md2build/run.h"
#include "tools/md2gltf/convert.h"
#include "tools/md2write/md2_commands.h"
#include "tools/output/output_file.h"

namespace {

const ModelSize kSizes[] = {
    {"sample-size", 8, 692, 1360},
    {"largest", 1000, 1500, 2700},
};

struct Case {
    ModelSize size;
    std::string glb;
    std::string output;
    std::vector<uint8_t> md2Bytes;
};

std::vector<Case>& Cases() {
    static std::vector<Case> cases;
    return cases;
}

std::string Temporary(const std::string& name) {
    // The process's number in the name: two runs at once (on a shared machine) keep apart.
    static const std::string run = std::to_string(long(getpid()));
    return (std::filesystem::temp_directory_path() / ("md2build_bench_" + run + "_" + name))
        .string();
}

BuildRequest RequestFor(const Case& c) {
    BuildRequest request;
    request.inputPath = c.glb;
    request.outputPath = c.output;
    request.classicLimits = false;  // 1000 frames are more than the classic engine's 512
    return request;
}

void BM_Build(benchmark::State& state, const Case* c) {
    const BuildRequest request = RequestFor(*c);
    for (auto _ : state) {
        BuildReport report;
        std::string message;
        if (RunBuild(request, &report, &message) != 0) {
            state.SkipWithError(message.c_str());
            break;
        }
    }
    state.counters["md2MB"] = double(c->md2Bytes.size()) / 1e6;
}

void BM_Floor(benchmark::State& state, const Case* c) {
    for (auto _ : state) {
        tinygltf::Model model;
        std::string reason;
        if (!ReadGltfFile(c->glb, GltfBudget(), &model, &reason)) {
            state.SkipWithError(reason.c_str());
            break;
        }
        OutputFile out;
        if (!OpenOutputFile(c->output.c_str(), &out, &reason)) {
            state.SkipWithError(reason.c_str());
            break;
        }
        WriteOutputBytes(&out, c->md2Bytes.data(), c->md2Bytes.size());
        if (!FinishOutputFile(&out, 1, nullptr, &reason)) {
            state.SkipWithError(reason.c_str());
            break;
        }
    }
}

struct Mesh {
    std::vector<Triangle> triangles;
    std::vector<TexCoord> texCoords;
};

Mesh LargestMesh() {
    const Md2Description d = GenerateModel(kSizes[1]);
    return Mesh{d.triangles, d.texCoords};
}

void SetCommandCounters(benchmark::State& state, size_t commands, size_t triangles) {
    state.counters["commands"] = double(commands);
    state.counters["meanLength"] = commands ? double(triangles) / double(commands) : 0.0;
}

void BM_CommandsOurs(benchmark::State& state) {
    const Mesh mesh = LargestMesh();
    CommandListStats stats{};
    for (auto _ : state) {
        std::vector<int32_t> words =
            BuildCommandList(mesh.triangles, mesh.texCoords, 256, 256, &stats);
        benchmark::DoNotOptimize(words.data());
    }
    SetCommandCounters(state, size_t(stats.stripCount + stats.fanCount), mesh.triangles.size());
}

void BM_CommandsFanPerTriangle(benchmark::State& state) {
    const Mesh mesh = LargestMesh();
    for (auto _ : state) {
        std::vector<int32_t> words =
            BuildFanPerTriangleList(mesh.triangles, mesh.texCoords, 256, 256);
        benchmark::DoNotOptimize(words.data());
    }
    SetCommandCounters(state, mesh.triangles.size(), mesh.triangles.size());
}

void BM_CommandsMeshoptimizer(benchmark::State& state) {
    const Mesh mesh = LargestMesh();
    std::map<std::pair<int, int>, unsigned> corner;
    std::vector<unsigned> indices;
    for (const Triangle& t : mesh.triangles)
        for (int k = 0; k < 3; ++k)
            indices.push_back(
                corner
                    .emplace(std::make_pair(int(t.vertexIndex[k]), int(t.texCoordIndex[k])),
                             unsigned(corner.size()))
                    .first->second);
    std::vector<unsigned> strip(meshopt_stripifyBound(indices.size()));
    size_t length = 0;
    for (auto _ : state) {
        length =
            meshopt_stripify(strip.data(), indices.data(), indices.size(), corner.size(), ~0u);
        benchmark::DoNotOptimize(strip.data());
    }
    size_t strips = length ? 1 : 0;
    for (size_t i = 0; i < length; ++i) strips += strip[i] == ~0u ? 1 : 0;
    SetCommandCounters(state, strips, mesh.triangles.size());
}

// The six triangles of a short strip, repeated until there are `count`.
Mesh RepeatedShortStrip(int count) {
    const int16_t ring[6][3] = {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}, {3, 5, 4}, {4, 5, 6}, {5, 7, 6}};
    Mesh mesh;
    for (int16_t i = 0; i < 8; ++i)
        mesh.texCoords.push_back(TexCoord{int16_t(i * 9), int16_t(i * 4)});
    for (int i = 0; i < count; ++i) {
        const int16_t* c = ring[i % 6];
        mesh.triangles.push_back(Triangle{{c[0], c[1], c[2]}, {c[0], c[1], c[2]}});
    }
    return mesh;
}

void BM_CommandsRepeated(benchmark::State& state) {
    const Mesh mesh = RepeatedShortStrip(int(state.range(0)));
    CommandListStats stats{};
    for (auto _ : state) {
        std::vector<int32_t> words =
            BuildCommandList(mesh.triangles, mesh.texCoords, 64, 64, &stats);
        benchmark::DoNotOptimize(words.data());
    }
    SetCommandCounters(state, size_t(stats.stripCount + stats.fanCount), mesh.triangles.size());
}

}  // namespace

int main(int argc, char** argv) {
    for (const ModelSize& size : kSizes) {
        Case c{size,
               Temporary(std::string(size.name) + ".glb"),
               Temporary(std::string(size.name) + ".md2"),
               {}};
        const std::string md2 = Temporary(std::string(size.name) + ".source.md2");
        ConvertRequest convert;
        convert.modelPath = md2;
        convert.noSkin = true;
        convert.outputPath = c.glb;
        std::string message, note;
        if (!WriteGeneratedModel(size, md2) || !ConvertModel(convert, &message, &note)) {
            std::fprintf(stderr, "md2build_bench: cannot make %s: %s\n", size.name,
                         message.c_str());
            return 1;
        }
        BuildReport report;
        if (RunBuild(RequestFor(c), &report, &message) != 0) {
            std::fprintf(stderr, "md2build_bench: %s\n", message.c_str());
            return 1;
        }
        FILE* f = std::fopen(c.output.c_str(), "rb");
        for (int ch; f && (ch = std::fgetc(f)) != EOF;) c.md2Bytes.push_back(uint8_t(ch));
        if (f) std::fclose(f);
        std::remove(md2.c_str());
        Cases().push_back(c);
    }
    for (const Case& c : Cases()) {
        benchmark::RegisterBenchmark(("build/" + std::string(c.size.name)).c_str(), BM_Build, &c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("floor/" + std::string(c.size.name)).c_str(), BM_Floor, &c)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("commands/ours", BM_CommandsOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("commands/fan-per-triangle", BM_CommandsFanPerTriangle)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("commands/meshoptimizer", BM_CommandsMeshoptimizer)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("commands/repeated", BM_CommandsRepeated)
        ->Arg(4097)
        ->Arg(65536)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const Case& c : Cases()) {
        std::remove(c.glb.c_str());
        std::remove(c.output.c_str());
    }
    return 0;
}
