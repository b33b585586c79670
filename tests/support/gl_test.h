// A GoogleTest fixture with a current off-screen OpenGL context of 640 by 480 pixels, fresh for
// every test, so that no state leaks from one test into the next.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "tools/offscreen/offscreen_gl.h"

class GLTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* reason = "";
        ASSERT_EQ(CreateOffscreenGL(640, 480, &gl_, &reason), 1) << reason;
    }
    void TearDown() override { DestroyOffscreenGL(&gl_); }

    OffscreenGL gl_{};
};
