// From a baked glTF scene to an MD2 description, through the one MD2 writer's pieces: glTF
// vertices that share a position in every frame become one MD2 vertex, texture coordinates
// become skin pixels, normals the nearest of the 162, frames are quantised in their own box or
// one shared box, frame names are chosen so that the viewer's grouping gives the animations
// back, the command list comes from the shared builder, and the engine's classic limits are
// checked with each figure.
#pragma once

#include <string>
#include <vector>

#include "tools/md2build/bake.h"
#include "tools/md2write/md2_commands.h"
#include "tools/md2write/md2_writer.h"

struct BuildOptions {
    bool sharedBounds = false;
    std::vector<std::string> skins;  // stored names
    int skinWidth = 0;               // from the skin image; 0: none known
    int skinHeight = 0;
    bool classicLimits = true;
    double scale = 1;
    // Threads that work on the frames; 0: one per processor for a model large enough to gain
    // from them. The file is the same whatever the number.
    int threads = 0;
};

struct BuildReport {
    int vertices = 0;
    int triangles = 0;
    int frames = 0;
    CommandListStats commands{};
    std::vector<std::string> animations;  // "name: N frames" as the viewer will group them
    std::vector<std::string> overLimits;  // "2,731 vertices, limit 2,048"
    std::vector<std::string> notes;
};

// The classic engine's limits.
constexpr int kClassicVertices = 2048;
constexpr int kClassicTriangles = 4096;
constexpr int kClassicFrames = 512;
constexpr int kClassicSkins = 32;
constexpr int kClassicSkinName = 63;  // bytes before the NUL of the 64-byte field
constexpr int kClassicTexCoords = 2048;

// 1 with *description filled; 0 with *reason for a model that cannot be written (a skin name
// the engine cannot look up, texture coordinates outside 16 bits, more than 65,536 vertices) or,
// with classicLimits, one over the limits (report->overLimits lists each).
int BuildMd2(const BakedModel& baked, const BuildOptions& options, Md2Description* description,
             BuildReport* report, std::string* reason);

// A number with thousands separators: 2731 -> "2,731".
std::string Thousands(long long value);

// The frame names for the animations, in frame order: each at most 15 bytes, all distinct,
// and grouped by the viewer's rules back into one animation per entry of the same name where
// the rules allow it.
std::vector<std::string> ChooseFrameNames(const std::vector<BakedAnimation>& animations,
                                          const std::vector<std::string>& targetNames);
