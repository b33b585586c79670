// The viewer's player weapons; see viewer_weapon.h.
#include "app/viewer_weapon.h"

#include <cstdio>

#include "app/game_data.h"
#include "app/viewer.h"
#include "app/weapon_lookup.h"
#include "model/prepare.h"
#include "model/reader.h"
#include "model/skin_search.h"
#include "scene/figure.h"

namespace {

// Keeps the weapon drawn with a player body: its list of choices, the loaded model, its skin
// texture and its pose. Opening a body fills the list and picks an index, stepping moves that
// index, and both then go through LoadWeapon, which drops the old weapon before reading the new
// one. All state sits in viewer->weapons, where index says what is wanted and loaded says whether
// it could be read. Loading leaves the vertices null, so PoseViewerWeapon has to run after each
// load, once the body is posed, before the weapon can be drawn.
void SayWeaponReason(Viewer* viewer, const std::string& name, const std::string& reason) {
    const std::string line = std::string(FileNameOfPath(name.c_str())) + ": " + reason;
    std::snprintf(viewer->reasonLine, sizeof viewer->reasonLine, "%s", line.c_str());
    if (viewer->platform.report)
        viewer->platform.report(viewer->reasonLine, viewer->platform.context);
}

// Zeroes the handle even when the platform has no release call, so a repeated release does
// nothing.
void ReleaseWeaponTexture(Viewer* viewer) {
    ViewerWeapons& weapons = viewer->weapons;
    if (weapons.texture != 0 && viewer->platform.releaseSkin)
        viewer->platform.releaseSkin(weapons.texture, viewer->platform.context);
    weapons.texture = 0;
}

// Drops the drawn weapon, keeping the list.
void UnloadWeapon(Viewer* viewer) {
    // Works on an already empty record too. The vertices were made from the model and scratch
    // freed here, so the pointer is cleared with them.
    ViewerWeapons& weapons = viewer->weapons;
    ReleaseWeaponTexture(viewer);
    FreePoseScratch(&weapons.scratch);
    FreeModel(&weapons.model);
    weapons.model = Model{};
    weapons.loaded = 0;
    weapons.vertices = nullptr;
}

// Passed through ChooseSkin's untyped context: carries the viewer in and the uploaded texture out.
struct PathUpload {
    Viewer* viewer;
    unsigned int texture;
};

// Uploading is itself the test of a candidate: a zero handle rejects it, with the platform's text
// as the reason or a general one when it gave none.
int UploadPathCandidate(const char* path, void* context, std::string* reason) {
    PathUpload* upload = static_cast<PathUpload*>(context);
    const ViewerPlatform& platform = upload->viewer->platform;
    if (!platform.uploadSkin) {
        *reason = "cannot be uploaded";
        return 0;
    }
    char text[256] = {};
    upload->texture = platform.uploadSkin(path, text, sizeof text, platform.context);
    if (upload->texture == 0) *reason = text[0] ? text : "cannot be used";
    return upload->texture != 0;
}

// The weapon's skin by the body's search: through the game's layers for a weapon in the game's
// data (its bytes uploaded from memory), else the names it stores and the files beside it.
// 0 when none can be used: the weapon is drawn lit and untextured.
unsigned int WeaponSkin(Viewer* viewer, const std::string& name, const Model& weapon) {
    const ViewerPlatform& platform = viewer->platform;
    // A weapon in the game's data does not fall back to the loose-file search below; a failed
    // lookup or upload leaves it without a texture.
    if (IsInGameData(name)) {
        std::vector<unsigned char> bytes;
        std::string origin;
        if (!platform.uploadSkinBytes || !FindGameDataSkin(name, weapon, &bytes, &origin))
            return 0;
        char text[256] = {};
        return platform.uploadSkinBytes(bytes.data(), bytes.size(), text, sizeof text,
                                        platform.context);
    }
    std::vector<SkinCandidate> candidates =
        FindSkinCandidates(name.c_str(), nullptr, weapon.skins, weapon.header.skinCount);
    PathUpload upload = {viewer, 0};
    return ChooseSkin(&candidates, UploadPathCandidate, &upload) >= 0 ? upload.texture : 0;
}

// Loads choices[index] into the record in the body's units, with its skin and scratch.
void LoadWeapon(Viewer* viewer) {
    ViewerWeapons& weapons = viewer->weapons;
    // Comes before the index check, so stepping to none also clears the weapon drawn until now.
    UnloadWeapon(viewer);
    if (weapons.index < 0) return;
    const std::string& name = weapons.choices[size_t(weapons.index)];
    Model loaded = {};
    ModelReport report = {};
    if (!LoadNamedModel(name, 1, &loaded, &report)) {
        // The index is kept on a refusal, so the status line can still name the weapon and the
        // next step moves on from it.
        FreeModel(&loaded);
        SayWeaponReason(viewer, name, report.reason[0] ? report.reason : "cannot be read");
        return;
    }
    // Both are made in the same units, the weapon where the hand holds it.
    const double scale = report.prepared ? report.preparation.scaleFactor : 1.0;
    // Undoes the weapon's own scaling and applies the body's. If the weapon was scaled by 0.5 and
    // the body by 0.25, positions are multiplied by 0.25 / 0.5 = 0.5, a net 0.25.
    if (scale != weapons.bodyScale) ScalePositions(&loaded, weapons.bodyScale / scale);
    // The record takes over the loaded model's memory, which UnloadWeapon later frees; the scratch
    // is then sized from the record's copy.
    weapons.model = loaded;
    weapons.loaded = 1;
    AllocatePoseScratch(&weapons.model, &weapons.scratch);
    weapons.texture = WeaponSkin(viewer, name, weapons.model);
}

std::string Frames(int32_t n) { return std::to_string(n) + (n == 1 ? " frame" : " frames"); }

}  // namespace

void OpenViewerWeapons(Viewer* viewer, double bodyScale) {
    FreeViewerWeapons(viewer);
    ViewerWeapons& weapons = viewer->weapons;
    // Set before LoadWeapon, which scales the weapon by it.
    weapons.bodyScale = bodyScale;
    if (viewer->modelPath.empty()) return;
    const PlayerWeapons found = FindPlayerWeapons(viewer->modelPath);
    if (!found.handHeld.empty()) weapons.choices.push_back(found.handHeld);
    for (const std::string& name : found.visible) weapons.choices.push_back(name);
    // Without a hand-held weapon nothing is drawn at first, and the first step goes to choice 0,
    // the first visible one.
    weapons.index = found.handHeld.empty() ? -1 : 0;
    LoadWeapon(viewer);
}

void StepViewerWeapon(Viewer* viewer) {
    ViewerWeapons& weapons = viewer->weapons;
    const int32_t count = int32_t(weapons.choices.size());
    if (count == 0) return;
    // With two choices the index runs 0, 1, -1, 0.
    weapons.index = weapons.index + 1 >= count ? -1 : weapons.index + 1;
    LoadWeapon(viewer);
}

// Without a loaded weapon or a body pose the vertices become null, so no stale pose is kept.
void PoseViewerWeapon(Viewer* viewer) {
    ViewerWeapons& weapons = viewer->weapons;
    weapons.vertices = weapons.loaded && viewer->vertices
                           ? CompanionPoseVertices(&weapons.model, viewer->pose, &weapons.scratch)
                           : nullptr;
}

// Points into the viewer's own record, whose contents the next load or free replaces.
const Model* ViewerWeaponModel(const Viewer& viewer) {
    return viewer.weapons.loaded ? &viewer.weapons.model : nullptr;
}

std::string ViewerWeaponStatus(const Viewer& viewer) {
    const ViewerWeapons& weapons = viewer.weapons;
    if (weapons.choices.empty()) return "";
    if (weapons.index < 0) return "  weapon none";
    std::string status =
        std::string("  weapon ") + FileNameOfPath(weapons.choices[size_t(weapons.index)].c_str());
    // After a refusal the model is empty and this count is 0, which is why loaded is tested before
    // the counts are compared.
    const int32_t frames = weapons.model.header.frameTotal;
    const int32_t bodyFrames = viewer.model.header.frameTotal;
    if (!weapons.loaded)
        status += " (refused)";
    else if (frames != bodyFrames)
        status += " (" + Frames(frames) + ", the body " + std::to_string(bodyFrames) + ")";
    return status;
}

// The texture is released through the viewer's platform, so that must still be usable when this
// runs.
void FreeViewerWeapons(Viewer* viewer) {
    UnloadWeapon(viewer);
    viewer->weapons.choices.clear();
    viewer->weapons.index = -1;
}
