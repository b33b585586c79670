// The painter: fills, discs with smoothed edges, blocky glyphs and gradients on an RGB image.
// All of it is integer and double arithmetic with no library call that could differ between the
// two builds, so both write the same image.
#include "tools/make_sample/skin.h"

#include <cmath>

#include "tools/make_sample/rocket.h"
#include "tools/make_sample/sample_math.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

struct Colour {
    double r;
    double g;
    double b;
};

const Colour kRed = {205, 35, 35};
const Colour kHull = {236, 236, 228};
const Colour kLine = {40, 40, 44};
const Colour kLetter = {25, 45, 130};
const Colour kArrow = {245, 190, 30};
const Colour kRollBlack = {30, 30, 30};
const Colour kRim = {120, 120, 130};
const Colour kGlass = {40, 90, 170};
const Colour kGlint = {170, 210, 245};
const Colour kTail = {150, 152, 160};
const Colour kUnderside = {45, 45, 50};

// The letters painted on the hull, 5 x 7 cells each, top row first.
const char* const kGlyphM[7] = {"X...X", "XX.XX", "X.X.X", "X.X.X", "X...X", "X...X", "X...X"};
const char* const kGlyphD[7] = {"XXXX.", "X...X", "X...X", "X...X", "X...X", "X...X", "XXXX."};
const char* const kGlyph2[7] = {".XXX.", "X...X", "....X", "...X.", "..X..", ".X...", "XXXXX"};

// Blends the colour into pixel (x, y) with the given coverage; x wraps around the image's width,
// as the skin wraps around the body, and rows outside the image are ignored.
void Blend(SkinImage& image, int x, int y, Colour c, double coverage) {
    if (y < 0 || y >= image.height || coverage <= 0.0) return;
    if (coverage > 1.0) coverage = 1.0;
    x = ((x % image.width) + image.width) % image.width;
    uint8_t* p = &image.rgb[3 * (size_t(y) * image.width + x)];
    const double channels[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; ++k)
        p[k] = uint8_t(RoundHalfUp(p[k] + (channels[k] - p[k]) * coverage));
}

void FillRect(SkinImage& image, int left, int top, int right, int bottom, Colour c) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) Blend(image, x, y, c, 1.0);
}

// A disc centred on (cx, cy) in pixel units; pixel (x, y) covers x .. x + 1.
void FillDisc(SkinImage& image, double cx, double cy, double radius, Colour c) {
    for (int y = int(std::floor(cy - radius)) - 1; y <= int(cy + radius) + 1; ++y) {
        for (int x = int(std::floor(cx - radius)) - 1; x <= int(cx + radius) + 1; ++x) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            Blend(image, x, y, c, radius + 0.5 - std::sqrt(dx * dx + dy * dy));
        }
    }
}

void Porthole(SkinImage& image, double cx, double cy) {
    FillDisc(image, cx, cy, 17.0, kLine);
    FillDisc(image, cx, cy, 15.5, kRim);
    FillDisc(image, cx, cy, 11.5, kGlass);
    FillDisc(image, cx - 4.0, cy - 4.0, 3.5, kGlint);  // light from the upper left
}

void Glyph(SkinImage& image, const char* const rows[7], int left, int top, int cell, Colour c) {
    for (int row = 0; row < 7; ++row) {
        for (int column = 0; column < 5; ++column) {
            if (rows[row][column] != 'X') continue;
            FillRect(image, left + column * cell, top + row * cell, left + (column + 1) * cell,
                     top + (row + 1) * cell, c);
        }
    }
}

// An arrow pointing up (towards row 0) with its tip at (cx, tipRow).
void UpArrow(SkinImage& image, double cx, int tipRow, int length, Colour c) {
    const int headRows = 22;
    for (int y = tipRow; y < tipRow + length; ++y) {
        const double halfWidth = y < tipRow + headRows ? 0.65 * (y - tipRow + 1) : 4.5;
        for (int x = int(cx - halfWidth) - 1; x <= int(cx + halfWidth) + 1; ++x) {
            const double distance = std::fabs(x + 0.5 - cx);
            Blend(image, x, y, c, halfWidth + 0.5 - distance);
        }
    }
}

void VerticalGradient(SkinImage& image, int left, int right, int top, int bottom, Colour from,
                      Colour to) {
    for (int y = top; y < bottom; ++y) {
        const double f = bottom - top > 1 ? double(y - top) / (bottom - top - 1) : 0.0;
        const Colour c = {from.r + (to.r - from.r) * f, from.g + (to.g - from.g) * f,
                          from.b + (to.b - from.b) * f};
        for (int x = left; x < right; ++x) Blend(image, x, y, c, 1.0);
    }
}

void PaintBody(SkinImage& image, const RocketSkinLayout& l) {
    FillRect(image, 0, 0, l.width, l.noseBaseRow, kRed);
    FillRect(image, 0, l.noseBaseRow - 1, l.width, l.noseBaseRow + 2, kLine);

    const double front = l.frontColumn + 0.5;
    Porthole(image, front, l.noseBaseRow + 34.0);
    Porthole(image, front - l.width / 2.0, l.noseBaseRow + 34.0);  // the back, across the seam

    const int cell = 5;
    const int letterLeft = l.frontColumn - (5 * cell) / 2;
    const char* const* letters[3] = {kGlyphM, kGlyphD, kGlyph2};
    for (int k = 0; k < 3; ++k) {
        const int top = l.noseBaseRow + 62 + k * (7 * cell + 7);
        Glyph(image, letters[k], letterLeft, top, cell, kLetter);
    }

    UpArrow(image, front - 34.0, l.noseBaseRow + 56, 110, kArrow);
    UpArrow(image, front + 34.0, l.noseBaseRow + 56, 110, kArrow);

    // Roll band: two rows of black and white squares, black first at the front column, between
    // two black lines.
    const int bandTop = l.hullBottomRow - 40;
    const int square = 16;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < l.width / square; ++column) {
            if ((column + row) % 2 != 0) continue;
            const int left = l.frontColumn + (column - l.width / square / 2) * square;
            FillRect(image, left, bandTop + row * square, left + square,
                     bandTop + (row + 1) * square, kRollBlack);
        }
    }
    FillRect(image, 0, bandTop - 2, l.width, bandTop, kRollBlack);
    FillRect(image, 0, bandTop + 2 * square, l.width, bandTop + 2 * square + 2, kRollBlack);

    FillRect(image, 0, l.hullBottomRow, l.width, l.nozzleTopRow, kTail);
    FillRect(image, 0, l.hullBottomRow - 1, l.width, l.hullBottomRow + 1, kLine);
    VerticalGradient(image, 0, l.width, l.nozzleTopRow, l.nozzleRimRow + 1, {95, 95, 105},
                     {65, 65, 72});
    FillRect(image, 0, l.nozzleRimRow + 1, l.width, l.fin.top, kUnderside);
}

// The fins: red with a white stripe half way out, parallel to the root.
void PaintFins(SkinImage& image, const SkinRect& r) {
    FillRect(image, r.left, r.top, r.right, r.bottom, kRed);
    FillRect(image, r.left + 19, r.top, r.left + 24, r.bottom, kHull);
}

// The flame: white hot at the nozzle, through yellow and orange to red at the tip, with faint
// streaks along it.
void PaintFlame(SkinImage& image, const SkinRect& r) {
    const int height = r.bottom - r.top;
    VerticalGradient(image, r.left, r.right, r.top, r.top + height / 5, {255, 252, 215},
                     {255, 225, 70});
    VerticalGradient(image, r.left, r.right, r.top + height / 5, r.top + 3 * height / 5,
                     {255, 225, 70}, {255, 135, 20});
    VerticalGradient(image, r.left, r.right, r.top + 3 * height / 5, r.bottom, {255, 135, 20},
                     {215, 45, 10});
    for (int x = r.left; x < r.right; ++x) {
        const double streak = 0.5 + 0.5 * SampleCosine(2.0 * kPi * (x - r.left) / 16.0);
        for (int y = r.top + height / 5; y < r.bottom; ++y)
            Blend(image, x, y, {255, 240, 160}, 0.18 * streak);
    }
}

}  // namespace

SkinImage PaintSkin() {
    const RocketSkinLayout layout = RocketLayout();
    SkinImage image{layout.width, layout.height,
                    std::vector<uint8_t>(size_t(layout.width) * layout.height * 3, 0)};
    FillRect(image, 0, 0, layout.width, layout.height, kHull);
    PaintBody(image, layout);
    PaintFins(image, layout.fin);
    PaintFlame(image, layout.flame);
    return image;
}

int WriteSkinTga(const std::string& path, const SkinImage& image) {
    stbi_write_tga_with_rle = 0;
    return stbi_write_tga(path.c_str(), image.width, image.height, 3, image.rgb.data()) ? 1 : 0;
}
