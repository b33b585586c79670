// Fuzz target of the image library's decoding: every input goes through DecodeTga, and an image
// that decodes is then fitted to power-of-two sides twice, as the upload does (once within the
// largest side a context allows, once within a small one, which shrinks it). Besides crashes,
// leaks and out-of-bounds accesses, which the sanitizers catch, it checks what comes back:
// - a refusal leaves the image empty and gives a reason;
// - a decoded image has the width and height of the file's header, 1 to kTgaMaxSide each,
//   within the pixel budget for the bytes it came from, and width * height * 4 bytes of
//   addressable pixels;
// - a fitted image has the sides PowerOfTwoSide gives and pixels for all of them.
// A failed check aborts, which libFuzzer and the replay both report as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sanitizer/asan_interface.h>

#include "tga/image_decode.h"
#include "tga/tga_decode.h"
#include "tga/tga_scale.h"

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz_tga: %s\n", what);
    std::abort();
}

int HeaderU16(const uint8_t* data, size_t at) { return data[at] | (data[at + 1] << 8); }

// The whole pixel block must be addressable: a block shorter than the sides say would leave
// part of it poisoned (a redzone) or outside any allocation.
void RequirePixelsFor(const TgaImage& image) {
    Require(image.pixels != nullptr, "an image with sides has no pixels");
    const size_t bytes = size_t(image.width) * size_t(image.height) * 4;
    Require(__asan_region_is_poisoned(image.pixels, bytes) == nullptr,
            "the pixel block is smaller than width * height * 4 bytes");
}

void CheckFit(TgaImage* image, int maxSide) {
    const int wantWidth = PowerOfTwoSide(image->width, maxSide);
    const int wantHeight = PowerOfTwoSide(image->height, maxSide);
    const char* reason = nullptr;
    if (!FitToPowerOfTwo(image, maxSide, &reason)) {
        // Only running out of memory fails, and it leaves the image as it was.
        Require(reason != nullptr && reason[0] != '\0', "a failed fit gives no reason");
        return;
    }
    Require(image->width == wantWidth && image->height == wantHeight,
            "a fitted image does not have the sides PowerOfTwoSide gives");
    RequirePixelsFor(*image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TgaImage image{};
    const char* reason = nullptr;
    if (!DecodeTga(data, size, &image, &reason)) {
        Require(image.width == 0 && image.height == 0 && image.pixels == nullptr,
                "a refused image is not left empty");
        Require(reason != nullptr && reason[0] != '\0', "a refusal gives no reason");
        return 0;
    }
    Require(size >= 18, "an image decoded from less than a header");
    Require(image.width == HeaderU16(data, 12) && image.height == HeaderU16(data, 14),
            "the decoded sides differ from the header's");
    Require(image.width >= 1 && image.width <= kTgaMaxSide && image.height >= 1 &&
                image.height <= kTgaMaxSide,
            "the decoded sides are outside 1 to kTgaMaxSide");
    Require(ImageWithinBudget(image.width, image.height, size) == 1,
            "a decoded image is over the pixel budget");
    RequirePixelsFor(image);

    CheckFit(&image, kTgaMaxSide);
    CheckFit(&image, 16);
    FreeTgaImage(&image);
    Require(image.width == 0 && image.height == 0 && image.pixels == nullptr,
            "FreeTgaImage does not empty the image");
    return 0;
}
