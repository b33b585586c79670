// ResizeView on a real context: the viewport, the projection matrix against the perspective
// matrix worked out here in double, and the model-view matrix left current with the identity.
// Before each call the test leaves other matrices and another matrix mode current, so that
// every value read back was set by ResizeView.
#include <algorithm>
#include <array>
#include <cmath>

#include <EGL/egl.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "app/view.h"
#include "tests/support/gl_test.h"

namespace {

using Matrix = std::array<double, 16>;  // column-major, as OpenGL stores it

const Matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The perspective projection for a vertical field of view in degrees: f = cot(fov / 2) divided
// by the aspect across, f down, depth mapped from [-near, -far] to [-1, 1].
Matrix Perspective(double fovDegrees, double aspect, double zNear, double zFar) {
    const double pi = 3.14159265358979323846;
    const double f = 1.0 / std::tan(fovDegrees / 2.0 * pi / 180.0);
    Matrix m = {};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (zFar + zNear) / (zNear - zFar);
    m[11] = -1.0;
    m[14] = 2.0 * zFar * zNear / (zNear - zFar);
    return m;
}

Matrix Read(GLenum which) {
    Matrix m;
    glGetDoublev(which, m.data());
    return m;
}

void ExpectMatrixNear(const Matrix& actual, const Matrix& expected) {
    for (int i = 0; i < 16; ++i) {
        // The matrix is kept in single precision.
        const double tolerance = 1e-6 * std::max(1.0, std::fabs(expected[i]));
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
    }
}

// Leaves a translated projection, a scaled model-view, another viewport and the texture matrix
// mode current, none of which ResizeView may leave behind.
void DisturbState() {
    glViewport(3, 5, 7, 11);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glTranslated(1.0, 2.0, 3.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScaled(2.0, 3.0, 4.0);
    glMatrixMode(GL_TEXTURE);
}

class ResizeViewTest : public GLTest {};

TEST_F(ResizeViewTest, SetsViewportAndProjectionForTheClientSize) {
    const double nearDistance = 0.10000000149011612;
    struct Case {
        int width, height;
        int viewport[4];
        bool perspective;  // false: GLU refuses an aspect of 0 and the identity stays loaded
        double aspect;
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}, true, 640.0 / 480.0},  // not 640 / 480 == 1
        {800, 600, {0, 0, 800, 600}, true, 800.0 / 600.0},
        {300, 900, {0, 0, 300, 900}, true, 300.0 / 900.0},
        // A height of 0 is taken as 1, for the viewport and the aspect.
        {640, 0, {0, 0, 640, 1}, true, 640.0},
        {1, 0, {0, 0, 1, 1}, true, 1.0},
        // A width of 0 is passed on: an aspect of 0, which gluPerspective ignores.
        {0, 0, {0, 0, 0, 1}, false, 0.0},
        {0, 480, {0, 0, 0, 480}, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " by " << c.height);
        DisturbState();

        ResizeView(c.width, c.height);

        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(viewport[i], c.viewport[i]) << "viewport " << i;

        const Matrix expected =
            c.perspective ? Perspective(90.0, c.aspect, nearDistance, 400.0) : identity;
        ExpectMatrixNear(Read(GL_PROJECTION_MATRIX), expected);

        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        ExpectMatrixNear(Read(GL_MODELVIEW_MATRIX), identity);
    }
}

// Size messages arrive before the context exists; ResizeView then relies on OpenGL calls without
// a current context doing nothing. Once a context is current again, nothing has changed.
TEST_F(ResizeViewTest, DoesNothingWithoutACurrentContext) {
    ResizeView(640, 480);
    const Matrix projection = Read(GL_PROJECTION_MATRIX);
    glMatrixMode(GL_TEXTURE);

    ASSERT_EQ(eglMakeCurrent(gl_.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT),
              EGL_TRUE);
    ResizeView(100, 0);
    ASSERT_EQ(eglMakeCurrent(gl_.display, gl_.surface, gl_.surface, gl_.context), EGL_TRUE);

    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    ExpectMatrixNear(Read(GL_PROJECTION_MATRIX), projection);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_TEXTURE);
}

}  // namespace
