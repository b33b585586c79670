// Writes the models md2gltf's checks convert, beside the sample: make_gltf_models FOLDER
//   no-commands.md2  a model without a command list (drawn from its triangle list), whose odd
//                    triangles take their texture coordinates from a second, shifted set, so
//                    that vertices carry two coordinates and must be split; frame 4 repeats
//                    frame 0, so its morph target is all zero
//   large.md2        1000 frames x 1480 vertices x 2674 triangles, strips in a command list
// Exit 0 when written, 1 when a file cannot be written, 2 on bad usage.
#include <cstdio>
#include <string>

#include "bench/support/generated_model.h"

namespace {

Md2Description WithoutCommands() {
    Md2Description d = GenerateModel(ModelSize{"no-commands", 12, 300, 540});
    d.commands.clear();
    const size_t firstSet = d.texCoords.size();
    for (size_t i = 0; i < firstSet; ++i)
        d.texCoords.push_back(TexCoord{int16_t(d.texCoords[i].s + 7), d.texCoords[i].t});
    for (size_t i = 1; i < d.triangles.size(); i += 2)
        for (int corner = 0; corner < 3; ++corner)
            d.triangles[i].texCoordIndex[corner] =
                int16_t(d.triangles[i].texCoordIndex[corner] + int16_t(firstSet));
    for (size_t f = 0; f < d.frames.size(); ++f)
        std::snprintf(d.frames[f].name, sizeof d.frames[f].name, "%s%02d",
                      f < 6 ? "stand" : "death", int(f % 6) + 1);
    d.frames[4].packed = d.frames[0].packed;
    for (int k = 0; k < 3; ++k) {
        d.frames[4].scale[k] = d.frames[0].scale[k];
        d.frames[4].translation[k] = d.frames[0].translation[k];
    }
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_gltf_models FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (!WriteFileBytes(folder + "/no-commands.md2", WriteMd2(WithoutCommands())) ||
        !WriteGeneratedModel(ModelSize{"large", 1000, 1480, 2674}, folder + "/large.md2")) {
        std::fprintf(stderr, "make_gltf_models: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
