// The md2gltf run: the model is read in the file's own units (the reading alone, then the
// preparation's own normal step, so normals are exactly the viewer's) or in the viewer's
// (LoadModel, scaled into the 2-unit box). Nothing is written unless everything before the write
// succeeded.
#include "tools/md2gltf/convert.h"

#include <sys/stat.h>

#include "base/text.h"
#include "tools/output/output_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "model/animation.h"
#include "model/prepare.h"
#include "model/reader.h"
#include "model/skin_search.h"
#include "source/archive.h"
#include "source/archive_path.h"
#include "tga/image_decode.h"
#include "app/game_data.h"
#include "app/weapon_lookup.h"
#include "tools/md2gltf/gltf_export.h"
#include "tools/md2gltf/gltf_geometry.h"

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

// Adds a line to the notes.
void AddNote(std::string* note, const std::string& line) {
    if (!note->empty()) *note += "\nmd2gltf: ";
    *note += line;
}

// Loads the body; *scale is what the viewer's scaling multiplied its positions by (1 in the
// file's units, or when nothing was scaled).
int LoadInUnits(const ConvertRequest& request, Model* model, double* scale, std::string* message) {
    ModelReport report{};
    const ModelLoadOptions options{request.units == GltfUnits::view ? 0 : 1};
    const int loaded =
        IsArchiveMemberName(request.modelPath)
            ? LoadArchiveMemberModel(request.modelPath, request.units == GltfUnits::view, model,
                                     &report)
            : LoadModelFromFile(request.modelPath.c_str(), &options, model, &report);
    if (!loaded) {
        *message = TerminalText(request.modelPath) + ": " + report.reason;
        return 0;
    }
    *scale = report.prepared && report.preparation.scaled ? report.preparation.scaleFactor : 1.0;
    if (request.units == GltfUnits::file) ComputeVertexNormals(model);
    ReplaceCancelledNormals(model);
    return 1;
}

// Loads the weapon at path in the body's units: read as stored, its normals the preparation's,
// its positions times the body's scale (the two are made in the same units, the weapon where the
// hand holds it, so it is not scaled on its own).
int LoadWeaponModel(const std::string& path, double bodyScale, Model* weapon,
                    std::string* message) {
    ModelReport report{};
    if (!LoadNamedModel(path, 0, weapon, &report)) {
        *message = TerminalText(path) + ": " + report.reason;
        return 0;
    }
    ComputeVertexNormals(weapon);
    if (bodyScale != 1.0) ScalePositions(weapon, bodyScale);
    ReplaceCancelledNormals(weapon);
    return 1;
}

// The weapon the request asks for, loaded into *weapon with *path set; *loaded is false when
// there is none. A named weapon that fails refuses the run (0); the default one only adds a
// note, and the body is exported alone.
int LoadRequestedWeapon(const ConvertRequest& request, const Model& body, double bodyScale,
                        Model* weapon, std::string* path, bool* loaded, std::string* message,
                        std::string* note) {
    *loaded = false;
    if (request.noWeapon) return 1;
    const bool given = !request.weaponPath.empty();
    *path = given ? request.weaponPath : DefaultWeaponName(request.modelPath);
    if (path->empty()) return 1;
    std::string why;
    if (!LoadWeaponModel(*path, bodyScale, weapon, &why)) {
        FreeModel(weapon);
        if (given) {
            *message = why;
            return 0;
        }
        AddNote(note, why + "; the body is exported without it");
        return 1;
    }
    *loaded = true;
    const int frames = weapon->header.frameTotal, bodyFrames = body.header.frameTotal;
    if (frames != bodyFrames)
        AddNote(note,
                TerminalText(*path) + ": the weapon has " + std::to_string(frames) +
                    " frames and the body " + std::to_string(bodyFrames) + "; " +
                    (frames < bodyFrames ? "its last frame is held through the body's later frames"
                                         : "its later frames are not played"));
    return 1;
}

// ChooseSkin's decode function: the image decoded into the TgaImage that context points at.
int DecodeCandidate(const char* path, void* context, std::string* reason) {
    const char* why = "";
    if (ReadImageFile(path, static_cast<TgaImage*>(context), &why)) return 1;
    *reason = why;
    return 0;
}

// The skin: the named image, which must decode; or, unless told not to, the first image that
// decodes of those the viewer would try; or none. *usedPath is the image's file.
// modelPath and skinPath are the model's and the named image's (empty: search).
int ReadSkin(const std::string& modelPath, const std::string& skinPath, bool noSkin,
             const Model& model, TgaImage* skin, std::string* usedPath, std::string* message,
             std::string* note) {
    if (noSkin) return 1;
    if (!skinPath.empty()) {
        const char* reason = "";
        if (ReadImageFile(skinPath.c_str(), skin, &reason)) {
            *usedPath = skinPath;
            return 1;
        }
        *message = TerminalText(skinPath) + ": " + reason;
        return 0;
    }
    if (IsInGameData(modelPath)) {
        std::vector<unsigned char> bytes;
        std::string origin;
        const char* why = "";
        if (!FindGameDataSkin(modelPath, model, &bytes, &origin) ||
            !DecodeImage(bytes.data(), bytes.size(), skin, &why))
            *note = "no skin found in the game's files or named in it; the material is plain grey";
        return 1;
    }
    std::vector<SkinCandidate> candidates =
        FindSkinCandidates(modelPath.c_str(), nullptr, model.skins, model.header.skinCount);
    const int used = ChooseSkin(&candidates, DecodeCandidate, skin);
    if (used < 0)
        *note = "no skin found beside the model or named in it; the material is plain grey";
    else
        *usedPath = candidates[size_t(used)].path;
    return 1;
}

// A PNG or JPEG skin goes into the output as its file's bytes, when they are no larger than
// what an image of its size could reasonably take (so a small image with a long tail is encoded
// anew) and decode to exactly the pixels the skin was read as. 1 with *bytes and *mimeType.
int EmbeddableSource(const std::string& path, const TgaImage& skin, std::vector<uint8_t>* bytes,
                     const char** mimeType) {
    const size_t largest = 2 * 4 * size_t(skin.width) * size_t(skin.height) + 65536;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return 0;
    bytes->resize(largest + 1);
    const size_t got = std::fread(bytes->data(), 1, bytes->size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || got == 0 || got > largest) return 0;
    bytes->resize(got);
    const ImageFormat format = DetectImageFormat(bytes->data(), bytes->size());
    if (format != kImagePng && format != kImageJpeg) return 0;
    TgaImage again{0, 0, nullptr};
    const char* reason = "";
    if (!DecodeImage(bytes->data(), bytes->size(), &again, &reason)) return 0;
    const bool same =
        again.width == skin.width && again.height == skin.height &&
        std::memcmp(again.pixels, skin.pixels, 4 * size_t(skin.width) * size_t(skin.height)) == 0;
    FreeTgaImage(&again);
    *mimeType = format == kImagePng ? "image/png" : "image/jpeg";
    return same ? 1 : 0;
}

std::vector<GltfAnimation> AnimationsOf(const Model& model) {
    std::vector<GltfAnimation> animations;
    for (const ModelAnimation& a : GroupAnimations(&model))
        animations.push_back(GltfAnimation{a.name, a.firstFrame, a.frameCount, a.loops != 0});
    return animations;
}

// "12.3 MB": sizes in the reasons, in decimal megabytes.
std::string Megabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    return text;
}

// An output far out of proportion to the model (a small file whose commands give every corner
// its own vertex in every one of many frames can ask for gigabytes) is refused unless --force
// is given: at most kOutputBudgetFactor times the model's file plus kOutputBudgetFloor.
uint64_t FileBytes(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
}

// The input counts the weapon's file with the body's.
int WithinOutputBudget(const ConvertRequest& request, const std::string& weaponPath,
                       const GltfDocument& document, std::string* message) {
    const uint64_t input = FileBytes(request.modelPath) + FileBytes(weaponPath);
    const uint64_t budget = kOutputBudgetFactor * input + kOutputBudgetFloor;
    const uint64_t output = GltfFileBytes(document, IsBinaryGltfPath(request.outputPath));
    if (output <= budget) return 1;
    *message = TerminalText(request.modelPath) + ": the output would take " + Megabytes(output) +
               ", more than the " + Megabytes(budget) + " allowed for a model of " +
               Megabytes(input) + " (" + std::to_string(kOutputBudgetFactor) +
               " times the model plus " + Megabytes(kOutputBudgetFloor) +
               "); --force writes it anyway";
    return 0;
}

// A skin as read, and the GltfSkin that shows it.
struct ReadSkinImage {
    TgaImage image{0, 0, nullptr};
    std::vector<uint8_t> source;  // the PNG or JPEG file's bytes, embedded as they are
    const char* mimeType = "";
};

GltfSkin SkinOf(const ReadSkinImage& skin) {
    GltfSkin out;
    out.width = skin.image.width;
    out.height = skin.image.height;
    out.pixels = skin.image.pixels;
    if (!skin.source.empty()) {
        out.sourceBytes = skin.source.data();
        out.sourceSize = skin.source.size();
        out.sourceMimeType = skin.mimeType;
    }
    return out;
}

// Reads a model's skin (ReadSkin) and, when it can go in as its file, that file's bytes.
int ReadSkinFor(const std::string& modelPath, const std::string& skinPath, bool noSkin,
                const Model& model, ReadSkinImage* skin, std::string* message, std::string* note) {
    std::string used;
    if (!ReadSkin(modelPath, skinPath, noSkin, model, &skin->image, &used, message, note))
        return 0;
    if (skin->image.pixels && !EmbeddableSource(used, skin->image, &skin->source, &skin->mimeType))
        skin->source.clear();
    return 1;
}

// The document built and written; 1, or 0 with *message.
int BuildAndWrite(const ConvertRequest& request, const Model& model, const GltfSkin& skin,
                  const Model* weapon, const std::string& weaponPath, const GltfSkin& weaponSkin,
                  std::string* message) {
    GltfExportOptions options;
    options.framesPerSecond = request.framesPerSecond;
    options.animations = AnimationsOf(model);
    options.skin = skin;
    options.generator = "md2gltf " MD2VIEW_VERSION;
    options.quantize = request.quantize;
    std::vector<GltfCompanion> companions;
    std::vector<const Model*> models{&model};
    if (weapon) {
        GltfCompanion companion;
        companion.model = weapon;
        companion.skin = weaponSkin;
        companions.push_back(companion);
        models.push_back(weapon);
    }
    GltfDocument document;
    const char* reason = "";
    if (!BuildGltfDocumentWith(model, options, companions, &document, &reason)) {
        *message = TerminalText(request.modelPath) +
                   (weapon ? " with the weapon " + TerminalText(weaponPath) : std::string()) +
                   ": " + reason;
        return 0;
    }
    if (!request.force && !WithinOutputBudget(request, weaponPath, document, message)) return 0;
    // The moving frames' differences are computed from the models while they are written.
    std::string writeReason;
    const int done = IsBinaryGltfPath(request.outputPath)
                         ? WriteGlbOf(document, models, request.outputPath, &writeReason)
                         : WriteGltfOf(document, models, request.outputPath, &writeReason);
    if (!done) *message = TerminalText(request.outputPath) + ": " + writeReason;
    return done;
}

}  // namespace

bool IsBinaryGltfPath(const std::string& path) { return EndsWithNoCase(path, ".glb"); }
bool IsGltfPath(const std::string& path) {
    return EndsWithNoCase(path, ".glb") || EndsWithNoCase(path, ".gltf");
}

int ConvertModel(const ConvertRequest& request, std::string* message, std::string* note) {
    std::string same;
    if (OutputIsAnInput(request.outputPath.c_str(),
                        {request.modelPath, request.skinPath, request.weaponPath}, &same)) {
        *message = TerminalText(request.outputPath) + ": " + same;
        return 0;
    }
    Model model{};
    double scale = 1;
    if (!LoadInUnits(request, &model, &scale, message)) return 0;
    Model weapon{};
    std::string weaponPath;
    bool hasWeapon = false;
    ReadSkinImage skin, weaponSkin;
    int done = LoadRequestedWeapon(request, model, scale, &weapon, &weaponPath, &hasWeapon,
                                   message, note);
    if (done && hasWeapon && OutputIsAnInput(request.outputPath.c_str(), {weaponPath}, &same)) {
        *message = TerminalText(request.outputPath) + ": " + same;
        done = 0;
    }
    if (done) {
        std::string skinNote;
        done = ReadSkinFor(request.modelPath, request.skinPath, request.noSkin, model, &skin,
                           message, &skinNote);
        if (!skinNote.empty()) AddNote(note, skinNote);
    }
    if (done && hasWeapon) {
        // The weapon's own skin, by the same search beside the weapon.
        std::string weaponNote;
        done =
            ReadSkinFor(weaponPath, "", request.noSkin, weapon, &weaponSkin, message, &weaponNote);
        if (!weaponNote.empty()) AddNote(note, TerminalText(weaponPath) + ": " + weaponNote);
    }
    if (done)
        done = BuildAndWrite(request, model, SkinOf(skin), hasWeapon ? &weapon : nullptr,
                             weaponPath, SkinOf(weaponSkin), message);
    FreeTgaImage(&skin.image);
    FreeTgaImage(&weaponSkin.image);
    if (hasWeapon) FreeModel(&weapon);
    FreeModel(&model);
    return done;
}
