// A player's weapons, found once for every program: for a body named tris.md2 (a player model's
// folder players/NAME/ holds it), the hand-held weapon.md2 that plays the body's frames and the
// visible-weapon models w_*.md2 of the same folder. They are looked for where the body lies: on
// disk beside it, in the same archive for a body named ARCHIVE:PATH, else through the game
// folder's layers (loose files over later archives over earlier ones), so a loose body whose
// weapon ships only in a pak finds it. Each name found is one LoadNamedModel reads: a plain path
// or ARCHIVE:PATH. Portable: no OpenGL, no platform call; tools include it.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"
#include "model/reader.h"

// 1 when the name's last component is tris.md2 (any case), whether a path or ARCHIVE:PATH.
int IsPlayerBodyName(const std::string& name);

struct PlayerWeapons {
    std::string handHeld;              // weapon.md2, or empty when the folder holds none
    std::vector<std::string> visible;  // each w_*.md2 of the folder, in path order (case folded)
};

// The weapons of the body's folder; both empty for a name that is not a player's body.
PlayerWeapons FindPlayerWeapons(const std::string& bodyName);

// The hand-held weapon alone: what md2render and md2gltf draw or export by default.
std::string DefaultWeaponName(const std::string& bodyName);

// Reads the model a name stands for (a file, or ARCHIVE:PATH), prepared when prepare is 1, read
// as stored otherwise. 1 when loaded; 0 with report->reason saying why.
int LoadNamedModel(const std::string& name, int prepare, Model* model, ModelReport* report);
