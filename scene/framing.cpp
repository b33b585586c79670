// Framing: the camera distance that fits a box in the window, and the drawing under it.
#include "scene/framing.h"

#include <GL/gl.h>

#include <cmath>

#include "model/draw.h"
#include "scene/scene.h"

namespace {

// The viewer's perspective: 90 degrees vertically, so the tangent of the half-angle is 1.
const double kHalfHeightTangent = 1.0;
// The share of the half width and half height the box may take.
const double kFill = 0.9;
// How far the nearest corner stays in front of the near plane (0.1 units).
const double kNearestDepth = 0.3;

}  // namespace

// The fixed view turns a model point (x, y, z) to eye ((x + y) / sqrt 2, z, (x - y) / sqrt 2):
// -45 degrees about z, then -90 degrees about x.
const double kFixedViewTurn[9] = {
    0.70710678118654752440, 0.70710678118654752440,  0.0,
    0.0,                    0.0,                     1.0,
    0.70710678118654752440, -0.70710678118654752440, 0.0,
};

void TurnedView(double yawDegrees, double pitchDegrees, double modelToEye[9]) {
    const double radiansPerDegree = 3.14159265358979323846 / 180.0;
    const double cy = std::cos(yawDegrees * radiansPerDegree);
    const double sy = std::sin(yawDegrees * radiansPerDegree);
    const double cp = std::cos(pitchDegrees * radiansPerDegree);
    const double sp = std::sin(pitchDegrees * radiansPerDegree);
    // Pitch after yaw: Rx(pitch) Ry(yaw), whose rows turn the fixed view's eye directions.
    const double cameraTurn[9] = {cy, 0, sy, sp * sy, cp, -sp * cy, -cp * sy, sp, cp * cy};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            modelToEye[3 * row + column] = cameraTurn[3 * row] * kFixedViewTurn[column] +
                                           cameraTurn[3 * row + 1] * kFixedViewTurn[3 + column] +
                                           cameraTurn[3 * row + 2] * kFixedViewTurn[6 + column];
}

CameraFraming FrameBoxTurned(const PositionBox& box, const double modelToEye[9], int32_t width,
                             int32_t height) {
    if (!(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z))
        return CameraFraming{{0, 0, 0}, 1.0};
    const double w = width > 0 ? double(width) : 1.0;
    const double h = height > 0 ? double(height) : 1.0;
    const double centre[3] = {0.5 * (double(box.min.x) + double(box.max.x)),
                              0.5 * (double(box.min.y) + double(box.max.y)),
                              0.5 * (double(box.min.z) + double(box.max.z))};
    const double half[3] = {0.5 * (double(box.max.x) - double(box.min.x)),
                            0.5 * (double(box.max.y) - double(box.min.y)),
                            0.5 * (double(box.max.z) - double(box.min.z))};
    const double tangentY = kFill * kHalfHeightTangent;
    const double tangentX = tangentY * (w / h);
    // A corner q (in eye axes, about the target) at depth distance - q.z shows within the
    // window when |q.x| <= (distance - q.z) tan and likewise for y: each corner asks for a
    // distance, and the largest is the one that fits them all.
    double distance = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        const double offset[3] = {corner & 1 ? half[0] : -half[0], corner & 2 ? half[1] : -half[1],
                                  corner & 4 ? half[2] : -half[2]};
        double q[3];
        for (int row = 0; row < 3; ++row)
            q[row] = modelToEye[3 * row] * offset[0] + modelToEye[3 * row + 1] * offset[1] +
                     modelToEye[3 * row + 2] * offset[2];
        const double needs[3] = {q[2] + std::fabs(q[0]) / tangentX,
                                 q[2] + std::fabs(q[1]) / tangentY, q[2] + kNearestDepth};
        for (double need : needs) distance = need > distance ? need : distance;
    }
    CameraFraming framing;
    framing.target = Vec3{float(centre[0]), float(centre[1]), float(centre[2])};
    framing.distance = distance;
    return framing;
}

CameraFraming FrameBox(const PositionBox& box, int32_t width, int32_t height) {
    return FrameBoxTurned(box, kFixedViewTurn, width, height);
}

void DrawVerticesFramed(const Model* model, unsigned int texture, const ModelVertex* vertices,
                        const CameraFraming& framing) {
    BeginModelDraw(texture);
    glTranslatef(0, 0, float(-framing.distance));
    ApplyModelOrientation();
    glTranslatef(-framing.target.x, -framing.target.y, -framing.target.z);
    DrawModelVertices(model, vertices);
    EndModelDraw();
}
