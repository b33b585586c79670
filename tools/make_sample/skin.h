// The sample model's skin, painted from the rocket's skin layout: red nose and fins, a white
// hull with a porthole, the letters "MD2" down its front, yellow arrows pointing up on its
// flanks, a black and white roll band, a metal tail and nozzle, and a flame that runs from white
// at the nozzle to red at the tip. The letters, the arrows and the roll band (black to the right
// of the front, white to the left) make any flipped or turned skin plain to see.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SkinImage {
    int width;
    int height;
    std::vector<uint8_t> rgb;  // rows top first, 3 bytes a pixel
};

SkinImage PaintSkin();

// Writes an uncompressed 24-bit TGA; returns 1, or 0 when the file cannot be written.
int WriteSkinTga(const std::string& path, const SkinImage& image);
