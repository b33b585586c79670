// Turns the sample mesh into an MD2 description: positions packed into bytes with a scale and
// translation per frame, and a command list of strips and fans from the stripifier.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/make_sample/rocket.h"
#include "tools/md2write/md2_writer.h"

struct CommandListStats {
    int stripCount;
    int fanCount;
    int stripTriangles;
    int fanTriangles;
};

// The texture coordinate the command list carries for a skin pixel position: the middle of the
// pixel, as a fraction of the skin's size. The same formula serves a drawing that has only the
// triangle list, so both draw the same picture.
float CommandTexCoord(int pixel, int skinSize);

// Packs a frame: per axis, the translation is the frame's lowest coordinate and the scale spreads
// its range over the bytes 0 to 255, each coordinate rounded to the nearest byte.
Md2FrameDescription PackFrame(const SampleFrameShape& frame);

// The command list: a count word and three words (s, t, vertex index) per vertex for each strip
// (count n) and fan (count -n), then the word 0.
std::vector<int32_t> BuildCommandList(const SampleMesh& mesh, CommandListStats* stats);

Md2Description DescribeSampleModel(const SampleMesh& mesh, CommandListStats* stats);
