// The frame-rate line of the shells; see app/frame_rate.h.
#include "app/frame_rate.h"

#include <cstdio>

int FormatFrameRate(char* text, size_t size, int32_t frames, int64_t elapsed, int64_t frequency) {
    if (elapsed <= 0 || frequency <= 0) return 0;

    // Evaluated in double: the seconds first, then frames per second.
    const double seconds = static_cast<double>(elapsed) / static_cast<double>(frequency);
    const double rate = static_cast<double>(frames) / seconds;
    snprintf(text, size, "FPS: %0.1f", rate);
    return 1;
}
