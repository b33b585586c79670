// The frame-rate measurement of the shells; see app/frame_rate.h.
#include "app/frame_rate.h"

#include <cstdio>

#include "app/app_state.h"

int FormatFrameRate(char* text, size_t size, int32_t frames, int64_t elapsed, int64_t frequency) {
    if (elapsed <= 0 || frequency <= 0) return 0;

    // Evaluated in double: the seconds first, then frames per second.
    const double seconds = static_cast<double>(elapsed) / static_cast<double>(frequency);
    const double rate = static_cast<double>(frames) / seconds;
    snprintf(text, size, "FPS: %0.1f", rate);
    return 1;
}

int CountPresentedFrame(AppState* state) {
    state->frameCount += 1;
    return state->frameCount >= framesPerMeasurement ? 1 : 0;
}

void EndMeasurement(AppState* state, int64_t now) {
    FormatFrameRate(state->fpsText, sizeof(state->fpsText), state->frameCount,
                    now - state->lastTime, state->timerFrequency);
    state->frameCount = 0;
}
