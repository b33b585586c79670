// The frame-rate measurement: counts the presented frames and, at the end of every 21, turns the
// measurement (frames presented, counter ticks elapsed, ticks per second) into the text
// "FPS: %0.1f" in AppState's fpsText. Platform-free, so every platform's shell shares it; each
// shell reads its own counter and hands the readings in.
#pragma once

#include <cstddef>
#include <cstdint>

struct AppState;

// Frames presented per measurement: the rate is taken on the idle pass that presents this one.
const int32_t framesPerMeasurement = 21;

// Writes "FPS: " and the rate with one decimal into text, at most size bytes including the
// terminating zero. Returns 1 when it wrote; returns 0 and leaves text as it was when the counter
// did not advance (elapsed <= 0) or the frequency is not positive, so that the line never shows
// "inf" or "nan".
int FormatFrameRate(char* text, size_t size, int32_t frames, int64_t elapsed, int64_t frequency);

// Counts one presented frame in state->frameCount. Returns 1 when it is the last frame of the
// current measurement: the shell then reads its counter, calls EndMeasurement with the reading,
// and starts the next measurement by reading the counter once more into state->lastTime, so the
// measurement's own cost lies outside every measurement.
int CountPresentedFrame(AppState* state);

// Ends the measurement at counter reading `now`: formats the rate since state->lastTime into
// state->fpsText (left as it was when the counter gives no usable values) and sets frameCount
// back to 0.
void EndMeasurement(AppState* state, int64_t now);
