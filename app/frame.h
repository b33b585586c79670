// One frame of either viewer, shared by both shells: draw, present, and count the frame for the
// frame-rate line. Each shell hands in its own buffer swap and counter.
#pragma once

#include <cstdint>

typedef void (*PresentFunction)(void* context);
typedef int64_t (*ReadCounterFunction)();

// Draws the specified scene, or, once the viewer is active, moves its clock on (with one counter
// reading) and draws its scene; then presents. On the pass that presents the 21st frame the rate
// is measured; the counter is read again after the formatting, so the measurement's own cost lies
// outside every measurement.
void DrawFrame(PresentFunction present, void* context, ReadCounterFunction readCounter);
