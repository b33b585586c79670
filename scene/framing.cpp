// Framing: the camera distance that fits a box in the window, and the drawing under it.
#include "scene/framing.h"

#include <GL/gl.h>

#include <cmath>

#include "model/draw.h"

namespace {

// The viewer's perspective: 90 degrees vertically, so a half-angle of 45.
const double kHalfFieldOfViewRadians = 0.78539816339744830962;

}  // namespace

CameraFraming FrameBox(const PositionBox& box, int32_t width, int32_t height) {
    if (!(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z))
        return CameraFraming{{0, 0, 0}, 1.0};
    const double w = width > 0 ? double(width) : 1.0;
    const double h = height > 0 ? double(height) : 1.0;
    const double dx = double(box.max.x) - double(box.min.x);
    const double dy = double(box.max.y) - double(box.min.y);
    const double dz = double(box.max.z) - double(box.min.z);
    const double radius = 0.5 * std::sqrt(dx * dx + dy * dy + dz * dz);
    // The narrower of the two half-angles decides: a window taller than wide fits the sphere
    // across its width.
    const double horizontal = std::atan(std::tan(kHalfFieldOfViewRadians) * (w / h));
    const double half = horizontal < kHalfFieldOfViewRadians ? horizontal : kHalfFieldOfViewRadians;
    CameraFraming framing;
    framing.target = Vec3{float(0.5 * (double(box.min.x) + double(box.max.x))),
                          float(0.5 * (double(box.min.y) + double(box.max.y))),
                          float(0.5 * (double(box.min.z) + double(box.max.z)))};
    // A model of no size (one point) still gets a camera in front of it.
    framing.distance = radius > 0 ? radius / std::sin(half) : 1.0;
    return framing;
}

void DrawVerticesFramed(const Model* model, unsigned int texture, const ModelVertex* vertices,
                        const CameraFraming& framing) {
    glCullFace(GL_FRONT);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    glPushMatrix();
    glTranslatef(0, 0, float(-framing.distance));
    glRotatef(-90, 1, 0, 0);
    glRotatef(-45, 0, 0, 1);
    glTranslatef(-framing.target.x, -framing.target.y, -framing.target.z);
    DrawModelVertices(model, vertices);
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);
    glCullFace(GL_BACK);
}
