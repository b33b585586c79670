// The frame-rate line: turns one measurement (frames presented, counter ticks elapsed, ticks per
// second) into the text "FPS: %0.1f". Platform-free, so every platform's shell shares it; each
// shell reads its own counter and keeps the frame count.
#pragma once

#include <cstddef>
#include <cstdint>

// Frames presented per measurement: the rate is taken on the idle pass that presents this one.
const int32_t framesPerMeasurement = 21;

// Writes "FPS: " and the rate with one decimal into text, at most size bytes including the
// terminating zero. Returns 1 when it wrote; returns 0 and leaves text as it was when the counter
// did not advance (elapsed <= 0) or the frequency is not positive, so that the line never shows
// "inf" or "nan".
int FormatFrameRate(char* text, size_t size, int32_t frames, int64_t elapsed, int64_t frequency);
