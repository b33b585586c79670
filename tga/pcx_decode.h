// Decoding of PCX image files into RGBA pixels, apart from OpenGL: 8 bits per pixel in one
// plane with the 256-colour palette at the end of the file, and 24-bit colour in three planes of
// 8 bits, each run-length encoded or stored plain. Every length and count is checked against the
// file before it is used; each refusal has its own reason. The caller owns the pixels (free them
// with FreeTgaImage); on failure the image is left empty and *reason is set (a static string).
#pragma once

#include <cstddef>

#include "tga/tga_decode.h"

// The header is 128 bytes; the 256-colour palette is the file's last 769 bytes (a 0x0C marker,
// then 256 entries of red, green, blue).
constexpr size_t kPcxHeaderSize = 128;
constexpr size_t kPcxPaletteSize = 769;

// Returns 1, or 0 with *reason set.
int DecodePcx(const unsigned char* bytes, size_t size, TgaImage* image, const char** reason);

// The most bytes after the header that the header's image can need (every byte of every
// scan line in a run of its own, two bytes each), or 0 when the header is refused. A reader of
// a file reads no more than the header, this and the palette.
size_t PcxMostDataBytes(const unsigned char* header, size_t size);
