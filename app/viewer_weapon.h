// The viewer's player weapons: a body named tris.md2 is drawn with the weapons of its folder
// (app/weapon_lookup.h finds them: beside it, in its archive, or in the game folder's layers).
// The hand-held weapon.md2 is drawn when the body opens; V steps on through each visible weapon
// w_*.md2, then none, then around. The weapon takes the body's frame and interpolated pose
// (scene/figure.h), its own skin by the same skin search, and the body's units: loading scales
// each model on its own, so the weapon is brought back to the body's scale. A weapon that cannot
// be read is named on the reason line and nothing is drawn for it; the body stays.
//
// The record lives in the Viewer; these functions take the viewer, since textures go through its
// platform and the reason line is its own. A model without weapons has none: V does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/pose.h"

struct ViewerWeapons {
    std::vector<std::string> choices;  // the hand-held one first (when present), then each w_*.md2
    int32_t index = -1;                // the one drawn; -1 for none
    Model model = {};                  // the drawn weapon, in the body's units
    int32_t loaded = 0;                // model holds choices[index]
    unsigned int texture = 0;          // its skin, 0 for none
    PoseScratch scratch = {nullptr, 0};
    const ModelVertex* vertices = nullptr;  // its pose this frame; null draws nothing
    double bodyScale = 1.0;                 // the factor the body's loading scaled it by
};

struct Viewer;

// After a body loaded into viewer->model from viewer->modelPath, scaled by bodyScale: finds its
// weapons and loads the hand-held one. Any earlier weapon is freed first.
void OpenViewerWeapons(Viewer* viewer, double bodyScale);

// V: the next weapon of the list, then none, then around; nothing for a model without weapons.
void StepViewerWeapon(Viewer* viewer);

// The drawn weapon's pose for the body's pose now in viewer->pose (after the body's own).
void PoseViewerWeapon(Viewer* viewer);

// The weapon drawn, or null.
const Model* ViewerWeaponModel(const Viewer& viewer);

// "  weapon weapon.md2", "  weapon w_railgun.md2 (1 frame, the body 40)", "  weapon none";
// empty for a model without weapons. For the end of the status line.
std::string ViewerWeaponStatus(const Viewer& viewer);

// Frees the weapon and forgets the list (the texture through the platform).
void FreeViewerWeapons(Viewer* viewer);
