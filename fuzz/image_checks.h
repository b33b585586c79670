// Checks shared by the image fuzz targets: what a refusal and a decoded image must look like,
// and the power-of-two fitting of a decoded image as the upload does it. A failed check
// aborts, which libFuzzer and the replay both report as a crash.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <sanitizer/asan_interface.h>

#include "tga/image_decode.h"
#include "tga/tga_decode.h"
#include "tga/tga_scale.h"

inline void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "image fuzz check: %s\n", what);
    std::abort();
}

// A refusal leaves the image empty and gives a reason.
inline void RequireRefusal(const TgaImage& image, const char* reason) {
    Require(image.width == 0 && image.height == 0 && image.pixels == nullptr,
            "a refused image is not left empty");
    Require(reason != nullptr && reason[0] != '\0', "a refusal gives no reason");
}

// A decoded image has sides of 1 to kTgaMaxSide, stays within the budget for the bytes it came
// from, and has width * height * 4 addressable bytes of pixels (a shorter block would leave part
// of it poisoned, a redzone, or outside any allocation).
inline void RequireDecoded(const TgaImage& image, size_t encodedBytes) {
    Require(image.width >= 1 && image.width <= kTgaMaxSide && image.height >= 1 &&
                image.height <= kTgaMaxSide,
            "the decoded sides are outside 1 to kTgaMaxSide");
    Require(ImageWithinBudget(image.width, image.height, encodedBytes) == 1,
            "a decoded image is over the pixel budget");
    Require(image.pixels != nullptr, "an image with sides has no pixels");
    const size_t bytes = size_t(image.width) * size_t(image.height) * 4;
    Require(__asan_region_is_poisoned(image.pixels, bytes) == nullptr,
            "the pixel block is smaller than width * height * 4 bytes");
}

// Fits the image within maxSide as the upload does; only running out of memory fails, and
// that leaves the image as it was.
inline void CheckFit(TgaImage* image, int maxSide) {
    const int wantWidth = PowerOfTwoSide(image->width, maxSide);
    const int wantHeight = PowerOfTwoSide(image->height, maxSide);
    const char* reason = nullptr;
    if (!FitToPowerOfTwo(image, maxSide, &reason)) {
        Require(reason != nullptr && reason[0] != '\0', "a failed fit gives no reason");
        return;
    }
    Require(image->width == wantWidth && image->height == wantHeight,
            "a fitted image does not have the sides PowerOfTwoSide gives");
    const size_t bytes = size_t(image->width) * size_t(image->height) * 4;
    Require(__asan_region_is_poisoned(image->pixels, bytes) == nullptr,
            "the fitted pixel block is smaller than its sides");
}
