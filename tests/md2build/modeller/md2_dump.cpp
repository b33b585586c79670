// Prints an MD2 file as JSON for the modelling-tool check (check_modeller.py): the skin size, each
// frame's name, scale, translation and decoded positions, the texture coordinates, the triangles
// and the animations as the viewer groups the frame names. The model is read by the project's
// reader alone (no preparation), so positions are the file's bytes times the frame's scale plus
// its translation. Exit 1 with the reader's reason when the file is refused.
//
// usage: md2_dump FILE.md2
#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "model/animation.h"
#include "model/reader.h"

namespace {

// A frame record starts with its scale and translation, three floats each.
bool ReadFrameBoxes(const char* path, const ModelHeader& h, std::vector<float>* boxes) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    bool ok = true;
    boxes->assign(size_t(h.frameTotal) * 6, 0.0f);
    for (int32_t i = 0; i < h.frameTotal && ok; ++i) {
        const long at = long(h.frameOffset) + long(i) * long(h.frameSize);
        ok = std::fseek(f, at, SEEK_SET) == 0 &&
             std::fread(&(*boxes)[size_t(i) * 6], sizeof(float), 6, f) == 6;
    }
    std::fclose(f);
    return ok;
}

void PrintFloats(const float* values, size_t count) {
    std::printf("[");
    for (size_t i = 0; i < count; ++i) std::printf("%s%.9g", i ? "," : "", double(values[i]));
    std::printf("]");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: md2_dump FILE.md2\n");
        return 2;
    }
    Model model{};
    ModelReport report{};
    if (!LoadModelFromFile(argv[1], &kReadModelOnly, &model, &report)) {
        std::fprintf(stderr, "md2_dump: %s: %s\n", argv[1], report.reason);
        return 1;
    }
    const ModelHeader& h = model.header;
    std::vector<float> boxes;
    if (!ReadFrameBoxes(argv[1], h, &boxes)) {
        std::fprintf(stderr, "md2_dump: %s: cannot read the frame records\n", argv[1]);
        FreeModel(&model);
        return 1;
    }
    std::printf("{\"skin\":[%d,%d],\"commandWords\":%d,\"frames\":[", h.skinWidth, h.skinHeight,
                h.commandCount);
    std::vector<float> xyz(size_t(h.vertexCount) * 3);
    for (int32_t f = 0; f < h.frameTotal; ++f) {
        for (int32_t v = 0; v < h.vertexCount; ++v) {
            const Vec3 p = model.frames[f].vertices[v].position;
            xyz[size_t(v) * 3] = p.x;
            xyz[size_t(v) * 3 + 1] = p.y;
            xyz[size_t(v) * 3 + 2] = p.z;
        }
        std::printf("%s{%s,\"scale\":", f ? "," : "",
                    JsonMember("name", FieldText(model.frames[f].name, 16)).c_str());
        PrintFloats(&boxes[size_t(f) * 6], 3);
        std::printf(",\"translate\":");
        PrintFloats(&boxes[size_t(f) * 6 + 3], 3);
        std::printf(",\"positions\":");
        PrintFloats(xyz.data(), xyz.size());
        std::printf("}");
    }
    std::printf("],\"texCoords\":[");
    for (int32_t i = 0; i < h.texCoordCount; ++i)
        std::printf("%s%d,%d", i ? "," : "", model.texCoords[i].s, model.texCoords[i].t);
    std::printf("],\"triangles\":[");
    for (int32_t i = 0; i < h.triangleCount; ++i) {
        const Triangle& t = model.triangles[i];
        std::printf("%s[%d,%d,%d,%d,%d,%d]", i ? "," : "", t.vertexIndex[0], t.vertexIndex[1],
                    t.vertexIndex[2], t.texCoordIndex[0], t.texCoordIndex[1], t.texCoordIndex[2]);
    }
    std::printf("],\"animations\":[");
    const std::vector<ModelAnimation> animations = GroupAnimations(&model);
    for (size_t i = 0; i < animations.size(); ++i)
        std::printf("%s{%s,\"first\":%d,\"count\":%d}", i ? "," : "",
                    JsonMember("name", FieldText(animations[i].name, 16)).c_str(),
                    animations[i].firstFrame, animations[i].frameCount);
    std::printf("]}\n");
    FreeModel(&model);
    return 0;
}
