// Fuzz target of md2build's reading and baking: the bytes as a .gltf or .glb (no external
// files: the folder is empty, so every URI but data is refused), validated, baked at 10 frames
// per second within a small frame budget, built into an MD2 without the limits (an input of odd
// length with one box shared by its frames) and laid out by the writer. Whatever the input, the
// reader must refuse it with a reason or everything after must run without reading or writing
// out of bounds, a built model must read back, and baking and building its frames on three
// threads must give the same frame names and bytes as on one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/reader.h"
#include "tools/md2build/bake.h"
#include "tools/md2build/build.h"
#include "tools/md2build/gltf_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GltfBudget budget;
    budget.fileBytes = 1 << 20;
    budget.externalBytes = 0;
    budget.accessorElements = 1 << 16;
    tinygltf::Model model;
    std::string reason;
    if (!ReadGltfMemory(data, size, "", budget, &model, &reason)) {
        if (reason.empty()) std::abort();
        return 0;
    }
    BakeOptions bake;
    bake.maxFrameVertices = 1 << 16;
    bake.threads = 1;
    BakedModel baked;
    if (!BakeGltf(model, bake, &baked, &reason)) return 0;
    BuildOptions options;
    options.classicLimits = false;
    options.sharedBounds = size % 2 == 1;  // (the second pass, for half the inputs)
    options.threads = 1;
    Md2Description description;
    BuildReport report;
    if (!BuildMd2(baked, options, &description, &report, &reason)) return 0;
    const std::vector<uint8_t> bytes = WriteMd2(description);
    if (baked.frameCount > 1) {
        bake.threads = 3;
        BakedModel threadedBaked;
        if (!BakeGltf(model, bake, &threadedBaked, &reason)) std::abort();
        if (threadedBaked.targetNames != baked.targetNames) std::abort();
        options.threads = 3;
        Md2Description threaded;
        if (!BuildMd2(threadedBaked, options, &threaded, &report, &reason)) std::abort();
        if (WriteMd2(threaded) != bytes) std::abort();
    }
    Model back{};
    if (!LoadModelFromMemory(bytes.data(), bytes.size(), nullptr, &back, nullptr)) std::abort();
    FreeModel(&back);
    return 0;
}
