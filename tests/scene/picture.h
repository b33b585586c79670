// Pictures for the scene tests: the framebuffer read back, PNG files, their comparison, and
// text lines read glyph cell by glyph cell against a font image. A Picture holds 8-bit RGB with
// its rows top row first, as PNG files and screenshots do.
#pragma once

#include <array>
#include <string>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// The lower-left width by height pixels of the current framebuffer.
Picture ReadFramebuffer(int width, int height);

// False when the file cannot be read or decoded.
bool LoadPng(const std::string& path, Picture* picture);
bool SavePng(const std::string& path, const Picture& picture);

// The rows from top (counted from the picture's top edge) to top + height - 1, whole width.
Picture CropRows(const Picture& picture, int top, int height);

// How far two pictures of the same size lie apart: pixels with some channel more than
// `tolerance` levels off, out of all pixels, and the largest channel difference seen.
struct PictureDifference {
    long differing = 0;
    long total = 0;
    int largest = 0;
};
PictureDifference ComparePictures(const Picture& a, const Picture& b, int tolerance);

// Pixels with some channel above `level`: text and model on the black background.
long CountLitPixels(const Picture& picture, int level);

// The glyphs of a 256 by 256 font image (16 by 16 cells of 16 by 16 texels, the glyph of code c
// in cell column c % 16 and cell row c / 16 from the top): for each printable character, the
// alpha of its cell's left nine columns, the pen's advance, 16 rows top first.
struct GlyphCell {
    char character = ' ';
    std::array<unsigned char, 16 * 9> alpha{};
};
// False when the file cannot be decoded or is not 256 by 256.
bool LoadGlyphCells(const std::string& fontImagePath, std::vector<GlyphCell>* cells);

// The line of white text on black whose lower edge stands `lineBottom` pixels above the bottom
// of the picture, from its left edge, read cell by cell: a cell reads as the glyph from which
// no pixel's channel lies more than 24 levels off (a white texel of coverage a blends to the
// grey a), as "?" when it is like none. Trailing spaces are left out.
std::string ReadTextLine(const Picture& picture, int lineBottom,
                         const std::vector<GlyphCell>& cells);
