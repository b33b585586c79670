// Helpers shared by the image decoding tests: files as bytes, texels, and writing a temporary
// file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tga/tga_decode.h"

using Bytes = std::vector<unsigned char>;

struct Rgba {
    unsigned r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

inline std::ostream& operator<<(std::ostream& out, const Rgba& p) {
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

// The texel at x of row y counted from the bottom, as the decoders store them.
inline Rgba TexelAt(const TgaImage& image, int x, int y) {
    const unsigned char* p = image.pixels + (static_cast<size_t>(y) * image.width + x) * 4;
    return Rgba{p[0], p[1], p[2], p[3]};
}

inline Bytes ReadBytes(const std::string& path) {
    Bytes bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        ADD_FAILURE() << "cannot open " << path;
        return bytes;
    }
    int c;
    while ((c = fgetc(file)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
    fclose(file);
    return bytes;
}

inline std::string SkinPath(const std::string& name) {
    return std::string(TGA_SKIN_DIR) + "/" + name;
}

inline std::string WriteTempFile(const std::string& name, const Bytes& bytes) {
    const std::string path = ::testing::TempDir() + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        ADD_FAILURE() << "cannot write " << path;
        return path;
    }
    if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        ADD_FAILURE() << "cannot write " << path;
    if (fclose(file) != 0) ADD_FAILURE() << "cannot write " << path;
    return path;
}

inline void PutU16(Bytes& b, size_t at, int value) {
    b[at] = static_cast<unsigned char>(value & 0xFF);
    b[at + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

inline void PutU32(Bytes& b, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(value >> (8 * i));
}
