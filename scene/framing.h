// Framing a model: where the camera looks and from how far so that a box of the model's
// positions fits the window, under the viewer's 90-degree perspective and its fixed turn of the
// model (or another turn). The framing is plain arithmetic (no OpenGL): md2render's --camera fit
// uses FrameBox, the viewer's frame key FrameBoxTurned under its camera's turn (TurnedView);
// DrawVerticesFramed draws under such a framing.
#pragma once

#include <cstdint>

#include "model/animation.h"
#include "model/model.h"

// The camera looks at target (in model coordinates) from distance units in front of it, along
// the same direction as the fixed view.
struct CameraFraming {
    Vec3 target;
    double distance;
};

// The framing that fits the box in a width x height window (sizes below 1 count as 1) as the
// fixed view turns the model: every corner of the box lies within 90 % of the window's half
// width and half height, and at least 0.2 units beyond the near plane's distance. An empty box
// (min above max on an axis) gives the fixed view: target the origin, distance 1.
CameraFraming FrameBox(const PositionBox& box, int32_t width, int32_t height);

// The same for any turn of the model: modelToEye is the 3 x 3 rotation (rows first) that takes
// a model direction to the eye's (x right, y up, z towards the viewer). The fixed view's is
// kFixedViewTurn.
CameraFraming FrameBoxTurned(const PositionBox& box, const double modelToEye[9], int32_t width,
                             int32_t height);
extern const double kFixedViewTurn[9];

// The turn of the viewer's camera: the fixed view's turn, then yawDegrees about the eye's y
// axis, then pitchDegrees about its x axis, as ApplyViewerCamera multiplies them (each by
// glRotatef's rule: counter-clockwise looking down the axis). Rows first, into modelToEye.
void TurnedView(double yawDegrees, double pitchDegrees, double modelToEye[9]);

// The model drawn as DrawModelInView draws it (same texture, culling and turn), from the given
// vertices, with the camera placed by framing instead of one unit in front of the origin.
void DrawVerticesFramed(const Model* model, unsigned int texture, const ModelVertex* vertices,
                        const CameraFraming& framing);
