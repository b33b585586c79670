// The md2gltf run: the model is read in the file's own units (ReadModel, then the preparation's
// own normal step, so normals are exactly the viewer's) or in the viewer's (LoadModel, scaled
// into the 2-unit box). Nothing is written unless everything before the write succeeded.
#include "tools/md2gltf/convert.h"

#include <cctype>

#include "model/prepare.h"
#include "model/reader.h"
#include "tga/tga_decode.h"
#include "tools/md2gltf/gltf_export.h"

#ifndef MD2VIEW_VERSION
#define MD2VIEW_VERSION "0"
#endif

namespace {

bool EndsWithNoCase(const std::string& text, const char* suffix) {
    const std::string tail(suffix);
    if (text.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[text.size() - tail.size() + i]);
        if (std::tolower(c) != tail[i]) return false;
    }
    return true;
}

int LoadInUnits(const ConvertRequest& request, Model* model, std::string* message) {
    ModelReport report{};
    const int loaded = request.units == GltfUnits::view
                           ? LoadModelWithReport(request.modelPath.c_str(), model, &report)
                           : ReadModel(request.modelPath.c_str(), model, &report);
    if (!loaded) {
        *message = request.modelPath + ": " + report.reason;
        return 0;
    }
    if (request.units == GltfUnits::file) ComputeVertexNormals(model);
    return 1;
}

}  // namespace

bool IsBinaryGltfPath(const std::string& path) { return EndsWithNoCase(path, ".glb"); }
bool IsGltfPath(const std::string& path) {
    return EndsWithNoCase(path, ".glb") || EndsWithNoCase(path, ".gltf");
}

int ConvertModel(const ConvertRequest& request, std::string* message) {
    Model model{};
    if (!LoadInUnits(request, &model, message)) return 0;

    TgaImage skin{0, 0, nullptr};
    if (!request.noSkin && !request.skinPath.empty()) {
        const char* reason = "";
        if (!ReadTgaFile(request.skinPath.c_str(), &skin, &reason)) {
            *message = request.skinPath + ": " + reason;
            FreeModel(&model);
            return 0;
        }
    }

    GltfExportOptions options;
    options.framesPerSecond = request.framesPerSecond;
    options.skin = GltfSkin{skin.width, skin.height, skin.pixels};
    options.generator = "md2gltf " MD2VIEW_VERSION;
    GltfDocument document;
    const char* reason = "";
    int done = BuildGltfDocument(model, options, &document, &reason);
    FreeTgaImage(&skin);
    FreeModel(&model);
    if (!done) {
        *message = request.modelPath + ": " + reason;
        return 0;
    }
    done = IsBinaryGltfPath(request.outputPath)
               ? WriteGlb(document, request.outputPath, &reason)
               : WriteGltf(document, request.outputPath, &reason);
    if (!done) *message = request.outputPath + ": " + reason;
    return done;
}
