// The 7 x 4 picture every image fixture shows (fixtures/make_fixtures.sh and
// skins/make_skins.sh hold the same table), top row first, as 0xRRGGBBAA.
#pragma once

#include <cstdint>

constexpr int kWidth = 7;
constexpr int kHeight = 4;
constexpr uint32_t kColour[kHeight][kWidth] = {
    {0xFF0000FF, 0x00FF00F0, 0x0000FFC8, 0x123456A0, 0xFEDCBA78, 0x808080FF, 0x0A141E50},
    {0x3C78B4FF, 0x3C78B4FF, 0x3C78B4FF, 0x3C78B4FF, 0x3C78B4FF, 0x3C78B4FF, 0x3C78B4FF},
    {0xC86432FF, 0xC86432FF, 0xC86432FF, 0x000000FF, 0xFFFFFF10, 0x6A0DAD04, 0x33CC6690},
    {0x102030FF, 0x405060E0, 0x708090D0, 0xA0B0C0B0, 0xD0E0F090, 0xF0E0D070, 0x203040FF},
};
