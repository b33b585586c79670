// The skin search (FindSkinCandidates) over a game-like tree made once under the system's
// temporary folder: base/models/<200 monster folders>/{tris.md2, skin.pcx}, beside a folder of
// 2000 other files. Each case searches from one model:
//
//   search/stored-exact       the classic game-root name "models/monsters/m042/skin.pcx"
//   search/beside             a bare "skin.pcx" in the model's own folder
//   search/wrong-case         "MODELS/Monsters/M042/Skin.PCX": every component by listing
//   search/other-extension    "models/monsters/m042/skin.tga" where only skin.pcx exists
//   search/no-names           no stored names: the model's name, base.tga, skin.pcx beside it
//   search/32-missing         32 names, none found anywhere: the most a file can ask for
//   floor/status              one status query of the found skin: what no search goes below
//
// The tree is removed at the end. The figures are the program's own cost with the folders in
// the kernel's cache, as they are when a model is opened twice.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/skin_search.h"

namespace fs = std::filesystem;

namespace {

fs::path TreeRoot() {
    return fs::temp_directory_path() / "md2view_skin_search_bench";
}

void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "x";
}

const fs::path& Tree() {
    static const fs::path root = [] {
        const fs::path top = TreeRoot();
        std::error_code ec;
        fs::remove_all(top, ec);
        for (int i = 0; i < 200; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "m%03d", i);
            const fs::path folder = top / "base/models/monsters" / name;
            Touch(folder / "tris.md2");
            Touch(folder / "skin.pcx");
        }
        for (int i = 0; i < 2000; ++i) Touch(top / "base/sound" / ("s" + std::to_string(i)));
        return top;
    }();
    return root;
}

std::string ModelPath() {
    return (Tree() / "base/models/monsters/m042/tris.md2").u8string();
}

SkinName Name(const std::string& text) {
    SkinName name;
    std::memset(name.name, 0, sizeof name.name);
    std::memcpy(name.name, text.data(), std::min(text.size(), sizeof name.name));
    return name;
}

void Search(benchmark::State& state, std::vector<SkinName> names) {
    const std::string model = ModelPath();
    size_t found = 0;
    for (auto _ : state) {
        std::vector<SkinCandidate> candidates = FindSkinCandidates(
            model.c_str(), nullptr, names.data(), static_cast<int32_t>(names.size()));
        found = 0;
        for (const SkinCandidate& c : candidates) found += c.outcome == SkinOutcome::notTried;
        benchmark::DoNotOptimize(candidates.data());
    }
    state.counters["found"] = static_cast<double>(found);
}

void StoredExact(benchmark::State& state) {
    Search(state, {Name("models/monsters/m042/skin.pcx")});
}
void Beside(benchmark::State& state) { Search(state, {Name("skin.pcx")}); }
void WrongCase(benchmark::State& state) { Search(state, {Name("MODELS/Monsters/M042/Skin.PCX")}); }
void OtherExtension(benchmark::State& state) {
    Search(state, {Name("models/monsters/m042/skin.tga")});
}
void NoNames(benchmark::State& state) { Search(state, {}); }
void ThirtyTwoMissing(benchmark::State& state) {
    std::vector<SkinName> names;
    for (int i = 0; i < 32; ++i) names.push_back(Name("models/nothing/n" + std::to_string(i) + ".pcx"));
    Search(state, names);
}

void FloorStatus(benchmark::State& state) {
    const fs::path skin = Tree() / "base/models/monsters/m042/skin.pcx";
    for (auto _ : state) {
        std::error_code ec;
        benchmark::DoNotOptimize(fs::is_regular_file(skin, ec));
    }
}

BENCHMARK(StoredExact)->Name("search/stored-exact");
BENCHMARK(Beside)->Name("search/beside");
BENCHMARK(WrongCase)->Name("search/wrong-case");
BENCHMARK(OtherExtension)->Name("search/other-extension");
BENCHMARK(NoNames)->Name("search/no-names");
BENCHMARK(ThirtyTwoMissing)->Name("search/32-missing");
BENCHMARK(FloorStatus)->Name("floor/status");

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(TreeRoot(), ec);
    return 0;
}
