// Pictures for the scene tests: the framebuffer read back, PNG files, and their comparison. A
// Picture holds 8-bit RGB with its rows top row first, as PNG files and screenshots do.
#pragma once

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
