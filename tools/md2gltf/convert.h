// md2gltf's whole run after the command line: load the model in the chosen units, read the
// skin, build the document and write it. Shared by the program and its benchmark.
#pragma once

#include <cstdint>
#include <string>

enum class GltfUnits { file, view };

struct ConvertRequest {
    std::string modelPath;
    std::string skinPath;  // empty: look for the skin as the viewer does
    bool noSkin = false;   // --no-skin: a plain grey material
    double framesPerSecond = 10;
    GltfUnits units = GltfUnits::file;
    std::string outputPath;  // ends in .glb or .gltf
    bool force = false;      // --force: write an output past the budget below
    bool quantize = false;   // --quantize: KHR_mesh_quantization
    // The hand-held weapon exported as a second mesh: the one named, or (when empty and not
    // noWeapon) the weapon.md2 of a model named tris.md2, as a player's folder holds them
    // (app/weapon_lookup.h: beside it, in its archive, or in the game folder's layers).
    std::string weaponPath;
    bool noWeapon = false;  // --weapon none
};

// The largest output written without --force: kOutputBudgetFactor times the model's file plus
// kOutputBudgetFloor bytes. Real models stay near ten times their file.
constexpr uint64_t kOutputBudgetFactor = 64;
constexpr uint64_t kOutputBudgetFloor = 64000000;  // 64 MB

// 1 when written; 0 with *message naming the file and the reason. *note tells what the user
// may want to know about a written file (no skin was found, the weapon's frames differ from the
// body's), a line each.
int ConvertModel(const ConvertRequest& request, std::string* message, std::string* note);

// True when the path ends in .glb (any case); .gltf otherwise.
bool IsBinaryGltfPath(const std::string& path);
bool IsGltfPath(const std::string& path);
