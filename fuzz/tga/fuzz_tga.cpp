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

#include "fuzz/image_checks.h"
#include "tga/image_decode.h"
#include "tga/tga_decode.h"

namespace {

int HeaderU16(const uint8_t* data, size_t at) { return data[at] | (data[at + 1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TgaImage image{};
    const char* reason = nullptr;
    if (!DecodeTga(data, size, &image, &reason)) {
        RequireRefusal(image, reason);
        return 0;
    }
    Require(size >= 18, "an image decoded from less than a header");
    Require(image.width == HeaderU16(data, 12) && image.height == HeaderU16(data, 14),
            "the decoded sides differ from the header's");
    RequireDecoded(image, size);

    CheckFit(&image, kTgaMaxSide);
    CheckFit(&image, 16);
    FreeTgaImage(&image);
    Require(image.width == 0 && image.height == 0 && image.pixels == nullptr,
            "FreeTgaImage does not empty the image");
    return 0;
}
