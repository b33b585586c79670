// Font_Print on an off-screen context in the state the viewer's overlay calls it in: pixel
// projection with the origin at the lower left, blending on, lighting and depth test off,
// texturing off and no texture bound, back faces culled, white. Each frame is compared pixel
// by pixel with the frame worked out from the glyph image itself, so glyphs must land in their
// place, the right way up, and nothing may be drawn anywhere else.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "font/font.h"
#include "font/font_layout.h"
#include "tests/support/gl_test.h"
#include "tga/tga.h"
#include "tga/tga_decode.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct PrintedLine {
    int x, y;
    std::string text;
};

class FontPrint : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (HasFatalFailure()) return;
        base_ = Font_Build();
        ASSERT_NE(base_, 0u);
        texture_ = TGA_UploadImage(FONT_TGA_PATH);
        ASSERT_NE(texture_, 0u);
        const char* reason = "";
        ASSERT_EQ(ReadTgaFile(FONT_TGA_PATH, &glyphs_, &reason), 1) << reason;
        EnterOverlayState();
    }
    void TearDown() override {
        FreeTgaImage(&glyphs_);
        GLTest::TearDown();
    }

    // The scene's state for the rest of the frame, then what the overlay sets on top of it.
    static void EnterOverlayState() {
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(90.0, double(kWidth) / kHeight, 0.1, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_BLEND);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        gluOrtho2D(0, kWidth, 0, kHeight);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glColor3f(1, 1, 1);
    }

    int GlyphAlpha(unsigned char code, int x, int y) const {
        const int row = (kGlyphGridSide - 1 - code / kGlyphGridSide) * kGlyphCellSide + y;
        const int column = (code % kGlyphGridSide) * kGlyphCellSide + x;
        return glyphs_.pixels[(static_cast<size_t>(row) * glyphs_.width + column) * 4 + 3];
    }

    // The grey level of every pixel, bottom row first, after white glyph cells of 16 x 16 have
    // been blended over black, one per character, the pen moving on by the advance.
    std::vector<double> ExpectedFrame(const std::vector<PrintedLine>& lines) const {
        std::vector<double> frame(static_cast<size_t>(kWidth) * kHeight, 0.0);
        for (const PrintedLine& line : lines) {
            for (size_t i = 0; i < line.text.size(); ++i) {
                const int left = line.x + static_cast<int>(i) * kGlyphAdvance;
                for (int y = 0; y < kGlyphCellSide; ++y)
                    for (int x = 0; x < kGlyphCellSide; ++x) {
                        const int px = left + x, py = line.y + y;
                        if (px < 0 || px >= kWidth || py < 0 || py >= kHeight) continue;
                        const double a =
                            GlyphAlpha(static_cast<unsigned char>(line.text[i]), x, y) / 255.0;
                        double& dst = frame[static_cast<size_t>(py) * kWidth + px];
                        dst = a * 255.0 + (1.0 - a) * dst;
                    }
            }
        }
        return frame;
    }

    // Compares the frame drawn with the expected one: grey (the text is white) and within one
    // step of the expected level everywhere. Also makes sure there was text to see.
    static void ExpectFrame(const std::vector<double>& expected, int inkedAtLeast) {
        std::vector<unsigned char> drawn(static_cast<size_t>(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
        int inked = 0, wrong = 0;
        for (int py = 0; py < kHeight; ++py)
            for (int px = 0; px < kWidth; ++px) {
                const size_t i = static_cast<size_t>(py) * kWidth + px;
                const unsigned char* p = &drawn[i * 4];
                if (expected[i] >= 128) ++inked;
                const bool grey = p[0] == p[1] && p[1] == p[2];
                if (grey && std::abs(p[0] - expected[i]) <= 1.0) continue;
                if (++wrong <= 5)
                    ADD_FAILURE() << "pixel " << px << ", " << py << " is (" << int(p[0]) << ", "
                                  << int(p[1]) << ", " << int(p[2]) << "), expected grey "
                                  << expected[i];
            }
        EXPECT_EQ(wrong, 0) << "pixels that differ";
        EXPECT_GE(inked, inkedAtLeast) << "pixels of text expected";
    }

    unsigned int base_ = 0;
    unsigned int texture_ = 0;
    TgaImage glyphs_{};
};

TEST_F(FontPrint, DrawsItsGlyphsAtTheLineAndNothingElsewhere) {
    const std::vector<PrintedLine> lines = {
        {0, 16, "no error"},
        {0, 0, "FPS: 1234.5"},
        {123, 301, "invalid operation"},
        {37, 450, "{[(|_@#$%&)]}"},
        {600, 100, "cut off at the right"},
        {-20, 200, "cut off at the left"},
    };
    for (const PrintedLine& line : lines)
        Font_Print(line.x, line.y, base_, texture_, "%s", line.text.c_str());
    ExpectFrame(ExpectedFrame(lines), 300);
}

TEST_F(FontPrint, FormatsItsArguments) {
    Font_Print(0, 16, base_, texture_, "%s", "no error");
    Font_Print(0, 0, base_, texture_, "FPS: %0.1f", 1234.5);
    Font_Print(50, 100, base_, texture_, "%d|%c|%5.2f", -42, 'Z', 3.14159);
    Font_Print(50, 200, base_, texture_, "plain 100%%");
    ExpectFrame(ExpectedFrame({{0, 16, "no error"},
                               {0, 0, "FPS: 1234.5"},
                               {50, 100, "-42|Z| 3.14"},
                               {50, 200, "plain 100%"}}),
                100);
}

// A line keeps at most 255 characters. Started left of the screen behind spaces, which draw
// nothing, the 255th character shows at x = 20 and the 256th does not show at all.
TEST_F(FontPrint, CutsAnOverlongLine) {
    const int last = kFontLineCapacity - 1;
    Font_Print(20 - (last - 1) * kGlyphAdvance, 100, base_, texture_, "%*sX", last - 1, "");
    Font_Print(20 - last * kGlyphAdvance, 200, base_, texture_, "%*sX", last, "");
    const std::string veryLong(10000, 'W');
    Font_Print(0, 300, base_, texture_, "%s", veryLong.c_str());
    ExpectFrame(ExpectedFrame({{20, 100, "X"}, {0, 300, std::string(last, 'W')}}), 200);
}

// A font of 0 (not built) or a glyph texture of 0 (the image could not be read) draws nothing,
// rather than the glyph cells as untextured white quads.
TEST_F(FontPrint, WithoutAFontOrAGlyphImageDrawsNothing) {
    Font_Print(0, 0, 0, texture_, "%s", "no error");
    Font_Print(0, 100, base_, 0, "%s", "no error");
    ExpectFrame(ExpectedFrame({}), 0);
}

TEST_F(FontPrint, LeavesMatrixModeStacksAndStateAsFound) {
    struct Snapshot {
        GLint matrixMode, modelviewDepth, projectionDepth, attribDepth, listBase, binding;
        GLint blendSrc, blendDst;
        GLboolean texturing, blending, culling;
        GLfloat modelview[16], projection[16];
    };
    auto take = [] {
        Snapshot s{};
        glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelviewDepth);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projectionDepth);
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &s.attribDepth);
        glGetIntegerv(GL_LIST_BASE, &s.listBase);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.binding);
        glGetIntegerv(GL_BLEND_SRC, &s.blendSrc);
        glGetIntegerv(GL_BLEND_DST, &s.blendDst);
        s.texturing = glIsEnabled(GL_TEXTURE_2D);
        s.blending = glIsEnabled(GL_BLEND);
        s.culling = glIsEnabled(GL_CULL_FACE);
        glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
        glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
        return s;
    };
    glTranslatef(3, 4, 0);  // a model-view matrix other than the identity must survive too
    const Snapshot before = take();
    Font_Print(10, 10, base_, texture_, "FPS: %0.1f", 1234.5);
    const Snapshot after = take();

    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(after.matrixMode, GL_MODELVIEW);
    EXPECT_EQ(after.modelviewDepth, before.modelviewDepth);
    EXPECT_EQ(after.projectionDepth, before.projectionDepth);
    EXPECT_EQ(after.attribDepth, before.attribDepth);
    EXPECT_EQ(after.listBase, before.listBase);
    EXPECT_EQ(after.binding, before.binding);
    EXPECT_EQ(after.blendSrc, before.blendSrc);
    EXPECT_EQ(after.blendDst, before.blendDst);
    EXPECT_EQ(after.texturing, before.texturing);
    EXPECT_EQ(after.blending, before.blending);
    EXPECT_EQ(after.culling, before.culling);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(after.modelview[i], before.modelview[i]) << "model-view element " << i;
        EXPECT_EQ(after.projection[i], before.projection[i]) << "projection element " << i;
    }
    // The translation moved the line too: it was drawn at (13, 14).
    ExpectFrame(ExpectedFrame({{13, 14, "FPS: 1234.5"}}), 40);
}

}  // namespace
