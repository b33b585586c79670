// The viewer's portable part driven by its abstract inputs, as both shells drive it, on the
// off-screen context: playback (keys and the clock), the camera, wireframe, loading with the
// reason line, drops, and the default files from the program's folder. Each test runs in a
// temporary folder of its own; models are written there by the MD2 writer, the default assets
// copied from bin/.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/view.h"
#include "app/viewer.h"
#include "model/reader.h"
#include "scene/asset_path.h"
#include "scene/fit.h"
#include "scene/scene.h"
#include "scene/viewer_scene.h"
#include "tests/model/fixtures.h"
#include "tests/scene/picture.h"
#include "tests/support/gl_test.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

const int64_t ticksPerSecond = 1000;

// The record under test, made afresh for each test with the real texture uploads.
Viewer viewer;

void ResetViewer() {
    FreeViewer(&viewer);
    viewer = Viewer{};
    viewer.platform = ViewerPlatform{UploadSkin, ReleaseTexture, nullptr, nullptr, nullptr};
}

// A pyramid whose apex climbs through five frames: "run1" to "run3" (a loop), then "death1"
// and "death2" (which stop).
Md2Description Walker() {
    Md2Description d = PyramidModel();
    const float scale[3] = {0.5f, 0.5f, 0.5f};
    const float translation[3] = {-1, -2, 0};
    d.frames.clear();
    const char* names[] = {"run1", "run2", "run3", "death1", "death2"};
    for (int f = 0; f < 5; ++f) {
        const uint8_t apex = uint8_t(6 + 2 * f);
        d.frames.push_back(FrameOf(names[f], scale, translation,
                                   {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0, 2, 2, apex}));
    }
    return d;
}

class ViewerTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(EnterScratchFolder("viewer_test", &folder_));
        app = AppState{};
        ResetViewer();
        for (const char* name : {"font.tga", "base.tga", "tris.md2"})
            fs::copy_file(fs::path(ASSET_DIR) / name, name);
        ASSERT_FALSE(WriteFixture(".", "walker.md2", WriteMd2(Walker())).empty());
        ResizeView(640, 480);
        app.width = 640;
        app.height = 480;
    }

    void TearDown() override {
        ResetViewer();
        FreeModel(&app.model);
        app = AppState{};
        LeaveScratchFolder(&folder_);
        GLTest::TearDown();
    }

    static void Start(const char* model, const char* skin = nullptr) {
        ViewerOptions options;
        options.model = model;
        options.skin = skin;
        InitViewerScene();
        ASSERT_EQ(StartViewer(&viewer, &options), 1);
        AdvanceViewer(&viewer, 0, ticksPerSecond);
    }

    // Moves the clock to `seconds` after the start.
    static void At(double seconds) {
        AdvanceViewer(&viewer, int64_t(std::llround(seconds * ticksPerSecond)), ticksPerSecond);
    }

    static void Press(ViewerKey key) { HandleViewerInput(&viewer, KeyInput(key)); }

    static void Drop(std::vector<const char*> paths) {
        HandleViewerInput(&viewer, DropInput(paths.data(), int32_t(paths.size())));
    }

    static Picture Draw() {
        DrawViewerScene(DrawingOfViewer(viewer), app);
        return ReadFramebuffer(640, 480);
    }

    ScratchFolder folder_;
};

// A script of inputs and clock readings, each followed by the status line it must give.
TEST_F(ViewerTest, PlaybackKeysAndClock) {
    struct Step {
        const char* what;
        void (*act)();
        const char* status;
    };
    const Step steps[] = {
        {"start, playing", [] { At(0); }, "run  1/3  run1  10 fps"},
        {"a tenth of a second is one keyframe", [] { At(0.1); }, "run  2/3  run2  10 fps"},
        {"the loop blends from the last back to the first", [] { At(0.25); },
         "run  3/3  run3  10 fps"},
        {"and wraps", [] { At(0.31); }, "run  1/3  run1  10 fps"},
        {"Space pauses",
         [] {
             Press(ViewerKey::playPause);
             At(0.32);
         },
         "run  1/3  run1  10 fps  paused"},
        {"a paused clock stands", [] { At(30); }, "run  1/3  run1  10 fps  paused"},
        {"Right steps out of the blend to the next keyframe",
         [] {
             Press(ViewerKey::stepForward);
             At(31);
         },
         "run  2/3  run2  10 fps  paused"},
        {"Left steps back",
         [] {
             Press(ViewerKey::stepBack);
             At(31);
         },
         "run  1/3  run1  10 fps  paused"},
        {"Left from the first wraps to the last",
         [] {
             Press(ViewerKey::stepBack);
             At(31);
         },
         "run  3/3  run3  10 fps  paused"},
        {"Right from the last wraps to the first",
         [] {
             Press(ViewerKey::stepForward);
             At(31);
         },
         "run  1/3  run1  10 fps  paused"},
        {"+ doubles the rate",
         [] {
             Press(ViewerKey::faster);
             At(31);
         },
         "run  1/3  run1  20 fps  paused"},
        {"- halves it twice",
         [] {
             Press(ViewerKey::slower);
             Press(ViewerKey::slower);
             At(31);
         },
         "run  1/3  run1  5 fps  paused"},
        {"Down chooses the next animation, from its first frame",
         [] {
             Press(ViewerKey::nextAnimation);
             At(31);
         },
         "death  1/2  death1  5 fps  paused"},
        {"a death animation stops on its last frame",
         [] {
             Press(ViewerKey::playPause);
             At(41);
         },
         "death  2/2  death2  5 fps  stopped"},
        {"Right there stays on it",
         [] {
             Press(ViewerKey::stepForward);
             At(41);
         },
         "death  2/2  death2  5 fps  paused"},
        {"Home goes to the first frame",
         [] {
             Press(ViewerKey::firstFrame);
             At(41);
         },
         "death  1/2  death1  5 fps  paused"},
        {"Down from the last animation wraps to the first",
         [] {
             Press(ViewerKey::nextAnimation);
             At(41);
         },
         "run  1/3  run1  5 fps  paused"},
        {"Up from the first wraps to the last",
         [] {
             Press(ViewerKey::previousAnimation);
             At(41);
         },
         "death  1/2  death1  5 fps  paused"},
        {"Space held down does not play and pause again and again",
         [] {
             HandleViewerInput(&viewer, KeyInput(ViewerKey::playPause, true));
             At(41);
         },
         "death  1/2  death1  5 fps  paused"},
        {"Right held down steps on",
         [] {
             HandleViewerInput(&viewer, KeyInput(ViewerKey::stepForward, true));
             At(41);
         },
         "death  2/2  death2  5 fps  paused"},
    };
    Start("walker.md2");
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(std::string(viewer.statusLine), std::string(step.status) + "  skin base.tga")
            << step.what;
    }
}

TEST_F(ViewerTest, RateStaysWithinItsLimits) {
    Start("walker.md2");
    for (int i = 0; i < 20; ++i) Press(ViewerKey::faster);
    EXPECT_EQ(viewer.playback.rate, fastestRate);
    for (int i = 0; i < 40; ++i) Press(ViewerKey::slower);
    EXPECT_EQ(viewer.playback.rate, slowestRate);
}

// The pose drawn is the keyframe's own vertices on a keyframe and a blend in the scratch
// between them; the scratch stays the one allocated for the model.
TEST_F(ViewerTest, PoseBetweenKeyframes) {
    Start("walker.md2");
    EXPECT_EQ(viewer.vertices, viewer.model.frames[0].vertices);
    const ModelVertex* scratch = viewer.scratch.vertices;
    ASSERT_NE(scratch, nullptr);
    At(0.05);
    EXPECT_EQ(viewer.vertices, scratch);
    const float from = viewer.model.frames[0].vertices[4].position.z;
    const float to = viewer.model.frames[1].vertices[4].position.z;
    EXPECT_NEAR(viewer.vertices[4].position.z, 0.5 * (from + to), 1e-5);
    At(0.25);  // halfway from the last keyframe back to the first
    EXPECT_NEAR(viewer.vertices[4].position.z,
                0.5 * (viewer.model.frames[2].vertices[4].position.z + from), 1e-5);
    EXPECT_EQ(viewer.scratch.vertices, scratch);
}

// A slow frame moves the clock by the whole time it took; a counter that goes back moves it not.
TEST_F(ViewerTest, ClockTakesEveryElapsedTick) {
    Start("walker.md2");
    At(0.17);
    EXPECT_NEAR(viewer.playback.position, 1.7, 1e-9);
    AdvanceViewer(&viewer, 100, ticksPerSecond);  // earlier than the last reading
    EXPECT_NEAR(viewer.playback.position, 1.7, 1e-9);
}

// The camera transform of model coordinates, as a matrix.
std::vector<double> CameraMatrix(const ViewerCamera& camera) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    ApplyViewerCamera(camera);
    std::vector<double> matrix(16);
    glGetDoublev(GL_MODELVIEW_MATRIX, matrix.data());
    glPopMatrix();
    return matrix;
}

// Where a model point lands in the 640 by 480 window under the camera.
std::vector<double> Project(const ViewerCamera& camera, const Vec3& point) {
    const std::vector<double> model = CameraMatrix(camera);
    double projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    const GLint viewport[4] = {0, 0, 640, 480};
    double x = 0, y = 0, z = 0;
    gluProject(point.x, point.y, point.z, model.data(), projection, viewport, &x, &y, &z);
    return {x, y, z};
}

// Where every vertex of every frame of the animation lands under the camera: each must be inside
// the window and in front of the near plane; returns the extent they take, {left, right, bottom,
// top}.
std::vector<double> ExpectAnimationInside(const Model& model, const ModelAnimation& animation,
                                          const ViewerCamera& camera, const std::string& what) {
    std::vector<double> extent = {HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
    int outside = 0;
    for (int32_t f = animation.firstFrame; f < animation.firstFrame + animation.frameCount; ++f) {
        for (int32_t k = 0; k < model.header.vertexCount; ++k) {
            const std::vector<double> at = Project(camera, model.frames[f].vertices[k].position);
            if (!(at[0] >= 0 && at[0] <= 640 && at[1] >= 0 && at[1] <= 480 && at[2] > 0 &&
                  at[2] < 1) &&
                outside++ == 0)
                ADD_FAILURE() << what << ": frame " << f << " vertex " << k << " lands at "
                              << at[0] << ", " << at[1] << " depth " << at[2];
            extent = {std::fmin(extent[0], at[0]), std::fmax(extent[1], at[0]),
                      std::fmin(extent[2], at[1]), std::fmax(extent[3], at[1])};
        }
    }
    return extent;
}

TEST_F(ViewerTest, CameraInputs) {
    Start("tris.md2");
    Press(
        ViewerKey::resetView);  // the opened model is framed; the moves start from the fixed view
    const ViewerCamera fixed = ViewerCamera{};
    const ModelAnimation& animation = viewer.playback.animations[0];
    const PositionBox box = AnimationBox(&viewer.model, animation);
    const Vec3 centre = {0.5f * (box.min.x + box.max.x), 0.5f * (box.min.y + box.max.y),
                         0.5f * (box.min.z + box.max.z)};
    const std::vector<double> centreBefore = Project(fixed, centre);

    // The first drag turns about the centre without moving the picture first.
    HandleViewerInput(&viewer, MotionInput(ViewerInputKind::pan, 0, 0));
    const std::vector<double> centreAfter = Project(viewer.camera, centre);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(centreAfter[size_t(i)], centreBefore[size_t(i)], 1e-3);
    // Turning keeps the centre where it is.
    HandleViewerInput(&viewer, MotionInput(ViewerInputKind::turn, 40, -30));
    EXPECT_EQ(viewer.camera.yaw, 20);
    EXPECT_EQ(viewer.camera.pitch, -15);
    const std::vector<double> centreTurned = Project(viewer.camera, centre);
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(centreTurned[size_t(i)], centreBefore[size_t(i)], 1e-3);

    // A right drag moves it with the pointer (window y grows upwards, the pointer's downwards).
    HandleViewerInput(&viewer, MotionInput(ViewerInputKind::pan, 10, 20));
    const std::vector<double> centreMoved = Project(viewer.camera, centre);
    EXPECT_NEAR(centreMoved[0] - centreTurned[0], 10, 0.01);
    EXPECT_NEAR(centreMoved[1] - centreTurned[1], -20, 0.01);

    // The wheel away from the user brings the camera nearer, towards it farther.
    const double distance = viewer.camera.distance;
    HandleViewerInput(&viewer, MotionInput(ViewerInputKind::wheel, 0, 2));
    EXPECT_NEAR(viewer.camera.distance, distance * 0.64, 1e-12);
    HandleViewerInput(&viewer, MotionInput(ViewerInputKind::wheel, 0, -2));
    EXPECT_NEAR(viewer.camera.distance, distance, 1e-12);
    for (int i = 0; i < 100; ++i)
        HandleViewerInput(&viewer, MotionInput(ViewerInputKind::wheel, 0, 1));
    EXPECT_GT(viewer.camera.distance, 0);
    // Farther without end would reach infinity, and a pan then NaN.
    for (int i = 0; i < 4000; ++i)
        HandleViewerInput(&viewer, MotionInput(ViewerInputKind::wheel, 0, -1));
    HandleViewerInput(&viewer, MotionInput(ViewerInputKind::pan, 0, 3));
    EXPECT_LE(viewer.camera.distance, 200);
    EXPECT_TRUE(std::isfinite(viewer.camera.panX) && std::isfinite(viewer.camera.panY))
        << viewer.camera.panX << ", " << viewer.camera.panY;
    HandleViewerInput(&viewer, MotionInput(ViewerInputKind::wheel, 0, 4000));

    // F fits the animation as the camera is turned now: all of it inside the window, and on the
    // limiting side centred and filling 90 % of it.
    Press(ViewerKey::frameModel);
    const std::vector<double> framed =
        ExpectAnimationInside(viewer.model, animation, viewer.camera, "framed");
    const bool widthLimits = (framed[1] - framed[0]) / 640 > (framed[3] - framed[2]) / 480;
    const double low = widthLimits ? framed[0] : framed[2];
    const double high = widthLimits ? framed[1] : framed[3];
    const double side = widthLimits ? 640 : 480;
    EXPECT_NEAR(0.5 * (low + high), 0.5 * side, 1.0);
    EXPECT_NEAR((high - low) / side, 0.9, 0.01);

    // R returns to the fixed view, exactly.
    Press(ViewerKey::resetView);
    EXPECT_EQ(CameraMatrix(viewer.camera), CameraMatrix(fixed));
    EXPECT_EQ(viewer.camera.moved, 0);
}

// TurnedView is the rotation ApplyViewerCamera multiplies on: its rows against the upper-left
// 3 x 3 of the camera's matrix (column first in OpenGL), at the fixed view and turned.
TEST_F(ViewerTest, TurnedViewIsTheCameraRotation) {
    const double turns[][2] = {{0, 0}, {20, -15}, {90, 0}, {0, 90}, {-135, 60}, {400, -200}};
    for (const auto& turn : turns) {
        ViewerCamera camera;
        camera.yaw = turn[0];
        camera.pitch = turn[1];
        const std::vector<double> matrix = CameraMatrix(camera);
        double modelToEye[9];
        TurnedView(turn[0], turn[1], modelToEye);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                EXPECT_NEAR(modelToEye[3 * row + column], matrix[size_t(4 * column + row)], 1e-6)
                    << "yaw " << turn[0] << " pitch " << turn[1] << " row " << row << " column "
                    << column;
    }
}

// After a turn, F fits the animation in the window as the camera now turns it: every vertex of
// every frame projects inside the window and in front of the near plane. (Framed as the fixed
// view turns it, the sample seen end on from above reaches out of the window.)
TEST_F(ViewerTest, FrameKeyFitsTheTurnedModel) {
    Start("tris.md2");
    const double turns[][2] = {{0, 0}, {90, 0}, {45, 80}, {-30, -70}, {180, 45}};
    for (const auto& turn : turns) {
        Press(ViewerKey::resetView);
        HandleViewerInput(&viewer, MotionInput(ViewerInputKind::turn, 2 * turn[0], 2 * turn[1]));
        ASSERT_EQ(viewer.camera.yaw, turn[0]);
        ASSERT_EQ(viewer.camera.pitch, turn[1]);
        Press(ViewerKey::frameModel);
        ExpectAnimationInside(
            viewer.model, viewer.playback.animations[0], viewer.camera,
            "yaw " + std::to_string(turn[0]) + " pitch " + std::to_string(turn[1]));
    }
}

// Models standing on their origin (every z at or above 0 and taller than wide, as real figures
// are made), opened by path, are framed at once: every vertex of every frame of the first
// animation inside the window, the limiting side filled 80 to 95 %. Generated with a fixed
// seed, of varied proportions, offsets and motion.
TEST_F(ViewerTest, OpenedModelsStandingOnTheirOriginAreFramed) {
    uint32_t seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(range));
    };
    for (int m = 0; m < 12; ++m) {
        Md2Description d = PyramidModel();
        const float across = 0.05f + 0.05f * float(next(20));
        const float scale[3] = {across * (0.3f + 0.1f * float(next(8))),
                                across * (0.3f + 0.1f * float(next(8))),
                                across * (1.5f + 0.25f * float(next(8)))};
        const float translation[3] = {-float(next(30)), -float(next(30)), 0};
        d.frames.clear();
        const int frames = 1 + next(5);
        for (int f = 0; f < frames; ++f) {
            std::vector<uint8_t> p;
            for (int v = 0; v < 5; ++v) {
                p.push_back(uint8_t(next(256)));
                p.push_back(uint8_t(next(256)));
                p.push_back(uint8_t(v == 0 ? 0 : next(256)));
            }
            d.frames.push_back(
                FrameOf(("stand" + std::to_string(f + 1)).c_str(), scale, translation, p));
        }
        const std::string name = "standing" + std::to_string(m) + ".md2";
        ASSERT_FALSE(WriteFixture(".", name.c_str(), WriteMd2(d)).empty());
        ResetViewer();
        Start(name.c_str());
        ASSERT_FALSE(viewer.playback.animations.empty());
        const std::vector<double> extent = ExpectAnimationInside(
            viewer.model, viewer.playback.animations[0], viewer.camera, name);
        const double filled =
            std::fmax((extent[1] - extent[0]) / 640.0, (extent[3] - extent[2]) / 480.0);
        EXPECT_GE(filled, 0.80) << name;
        EXPECT_LE(filled, 0.95) << name;
    }
}

// Under the fixed view's camera the viewer draws the specified picture of frame 0; W draws the
// edges only, and W again the picture once more.
TEST_F(ViewerTest, FixedViewPictureAndWireframe) {
    InitScene();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawModelInView(&app.model, app.modelTexture, 0);
    const Picture specified = ReadFramebuffer(640, 480);
    Press(ViewerKey::stepForward);  // the first input takes over the loaded model
    Press(ViewerKey::stepBack);
    AdvanceViewer(&viewer, 0, ticksPerSecond);
    // Above the text rows the two pictures must be the same, bit for bit.
    const int modelRows = 480 - 64;
    const Picture viewer = Draw();
    const PictureDifference same =
        ComparePictures(CropRows(viewer, 0, modelRows), CropRows(specified, 0, modelRows), 0);
    EXPECT_EQ(same.differing, 0);

    Press(ViewerKey::wireframe);
    const Picture wire = Draw();
    EXPECT_GT(ComparePictures(CropRows(wire, 0, modelRows), CropRows(viewer, 0, modelRows), 16)
                  .differing,
              2000);
    EXPECT_GT(CountLitPixels(CropRows(wire, 0, modelRows), 40), 1000);
    Press(ViewerKey::wireframe);
    EXPECT_EQ(ComparePictures(Draw(), viewer, 0).differing, 0);
}

TEST_F(ViewerTest, FirstInputTakesOverTheSpecifiedStartPaused) {
    InitScene();
    EXPECT_EQ(viewer.active, 0);
    Press(ViewerKey::wireframe);
    EXPECT_EQ(viewer.active, 1);
    AdvanceViewer(&viewer, 0, ticksPerSecond);
    AdvanceViewer(&viewer, 5000, ticksPerSecond);
    EXPECT_EQ(viewer.vertices, viewer.model.frames[0].vertices);
    EXPECT_NE(std::string(viewer.statusLine).find("paused"), std::string::npos);
}

// The specified start-up keeps the header of a tris.md2 it refused, with no arrays: the first
// input must take that for no model.
TEST_F(ViewerTest, FirstInputAfterARefusedDefaultModel) {
    std::vector<uint8_t> truncated = WriteMd2(Walker());
    truncated.resize(200);
    ASSERT_FALSE(WriteFixture(".", "tris.md2", truncated).empty());
    InitScene();
    ASSERT_EQ(app.model.frames, nullptr);
    Press(ViewerKey::stepForward);
    AdvanceViewer(&viewer, 0, ticksPerSecond);
    EXPECT_STREQ(viewer.statusLine, "no model");
    Draw();
    Drop({"walker.md2"});
    AdvanceViewer(&viewer, 0, ticksPerSecond);
    EXPECT_EQ(viewer.model.header.frameTotal, 5);
}

std::vector<uint8_t> Bytes(const char* text) {
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

// Loads and drops: what is shown afterwards and what the reason line says.
TEST_F(ViewerTest, LoadingAndTheReasonLine) {
    ASSERT_FALSE(WriteFixture(".", "garbage.md2", Bytes("not a model at all")).empty());
    ASSERT_FALSE(WriteFixture(".", "notes.txt", Bytes("not an image either")).empty());
    std::vector<uint8_t> truncated = WriteMd2(Walker());
    truncated.resize(100);
    ASSERT_FALSE(WriteFixture(".", "cut.md2", truncated).empty());
    // A model under another name is known by its magic.
    ASSERT_FALSE(WriteFixture(".", "walker.bin", WriteMd2(Walker())).empty());

    Start("walker.md2");
    EXPECT_STREQ(viewer.reasonLine, "");
    EXPECT_NE(viewer.skinTexture, 0u) << "base.tga beside the model is its skin";
    const ModelFrame* walkerFrames = viewer.model.frames;
    const unsigned int walkerSkin = viewer.skinTexture;

    Drop({"garbage.md2"});
    AdvanceViewer(&viewer, 0, ticksPerSecond);
    EXPECT_EQ(std::string(viewer.reasonLine).rfind("garbage.md2: ", 0), 0u) << viewer.reasonLine;
    EXPECT_GT(std::strlen(viewer.reasonLine), std::strlen("garbage.md2: "));
    EXPECT_EQ(viewer.model.frames, walkerFrames) << "the previous model stays";
    EXPECT_EQ(viewer.skinTexture, walkerSkin);
    EXPECT_EQ(std::string(viewer.statusLine).rfind("run  ", 0), 0u);

    Drop({"cut.md2"});
    EXPECT_EQ(std::string(viewer.reasonLine).rfind("cut.md2: ", 0), 0u);
    EXPECT_EQ(viewer.model.frames, walkerFrames);

    // An image dropped with a refused model is not put on the model still shown, and the
    // model's refusal stays.
    Drop({"cut.md2", "base.tga"});
    EXPECT_EQ(std::string(viewer.reasonLine).rfind("cut.md2: ", 0), 0u) << viewer.reasonLine;
    EXPECT_EQ(viewer.skinTexture, walkerSkin);

    Drop({"notes.txt"});
    EXPECT_EQ(std::string(viewer.reasonLine).rfind("notes.txt: ", 0), 0u);
    EXPECT_GT(std::strlen(viewer.reasonLine), std::strlen("notes.txt: "));
    EXPECT_EQ(viewer.skinTexture, walkerSkin);

    Drop({"tris.md2"});
    AdvanceViewer(&viewer, 0, ticksPerSecond);
    EXPECT_STREQ(viewer.reasonLine, "") << "a successful load clears the line";
    EXPECT_NE(viewer.model.frames, walkerFrames);
    EXPECT_EQ(viewer.model.header.frameTotal, 8);

    Drop({"walker.bin"});
    EXPECT_EQ(viewer.model.header.frameTotal, 5);

    // A pipe and a folder are refused by name, without waiting for a writer.
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    fs::create_directory("folder");
    for (const char* odd : {"pipe", "folder", "pipe.md2"}) {
        if (std::strcmp(odd, "pipe.md2") == 0) {
            ASSERT_EQ(mkfifo(odd, 0600), 0);
        }
        Drop({odd});
        EXPECT_EQ(std::string(viewer.reasonLine).rfind(std::string(odd) + ": ", 0), 0u)
            << viewer.reasonLine;
    }
    EXPECT_EQ(viewer.model.header.frameTotal, 5);

    // Dropped together, the image is the skin of the model.
    Drop({"font.tga", "tris.md2"});
    EXPECT_EQ(viewer.model.header.frameTotal, 8);
    EXPECT_STREQ(viewer.reasonLine, "");
}

TEST_F(ViewerTest, StartWithAModelThatCannotBeUsed) {
    Start("missing.md2");
    EXPECT_EQ(std::string(viewer.reasonLine).rfind("missing.md2: cannot open", 0), 0u)
        << viewer.reasonLine;
    EXPECT_STREQ(viewer.statusLine, "no model");
    EXPECT_EQ(viewer.vertices, nullptr);
    // Every input still works on nothing.
    for (ViewerKey key : {ViewerKey::playPause, ViewerKey::stepForward, ViewerKey::stepBack,
                          ViewerKey::nextAnimation, ViewerKey::previousAnimation,
                          ViewerKey::frameModel, ViewerKey::firstFrame})
        Press(key);
    HandleViewerInput(&viewer, MotionInput(ViewerInputKind::turn, 5, 5));
    At(1);
    Draw();
    EXPECT_STREQ(viewer.statusLine, "no model");
    Drop({"walker.md2"});
    At(1);
    EXPECT_STREQ(viewer.reasonLine, "");
    EXPECT_EQ(std::string(viewer.statusLine).rfind("run  1/3", 0), 0u);
}

TEST_F(ViewerTest, SkinGivenOnTheCommandLine) {
    const struct {
        const char* skin;
        const char* reasonStart;
    } cases[] = {
        {"font.tga", ""},
        {"absent.tga", "absent.tga: "},
        {"walker.md2", "walker.md2: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skin);
        ResetViewer();
        Start("walker.md2", c.skin);
        EXPECT_EQ(std::string(viewer.reasonLine).rfind(c.reasonStart, 0), 0u) << viewer.reasonLine;
        EXPECT_EQ(viewer.reasonLine[0] == '\0', c.reasonStart[0] == '\0');
        EXPECT_NE(viewer.skinTexture, 0u) << "a skin that cannot be used gives way to base.tga";
    }
}

TEST_F(ViewerTest, ReasonAndStatusLinesAreDrawnAboveTheTwoLines) {
    Start("walker.md2");
    const Picture clean = Draw();
    Drop({"notes-that-do-not-exist.tga"});
    const Picture withReason = Draw();
    // The reason occupies the fourth text row from the bottom, and nothing else changes.
    const int row = 480 - 64;
    EXPECT_EQ(CountLitPixels(CropRows(clean, row, 16), 100), 0);
    EXPECT_GT(CountLitPixels(CropRows(withReason, row, 16), 100), 100);
    EXPECT_GT(CountLitPixels(CropRows(clean, row + 16, 16), 100), 100) << "the status line";
    EXPECT_EQ(ComparePictures(CropRows(clean, row + 16, 64 - 16 - 16),
                              CropRows(withReason, row + 16, 64 - 16 - 16), 0)
                  .differing,
              0);
}

TEST_F(ViewerTest, DefaultFilesFromTheProgramFolder) {
    fs::create_directory("program");
    fs::create_directory("elsewhere");
    fs::copy_file("font.tga", "program/font.tga");
    char buffer[sizeof app.programFolder + 16];
    const struct {
        const char* folder;
        const char* workingDirectory;
        const char* name;
        std::string expected;
    } cases[] = {
        {"", ".", "font.tga", "font.tga"},
        {"program/", ".", "font.tga", "font.tga"},
        {"../program/", "elsewhere", "font.tga", "../program/font.tga"},
        {"../program/", "elsewhere", "base.tga", "base.tga"},
        {"", "elsewhere", "font.tga", "font.tga"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " from " + c.workingDirectory);
        std::snprintf(app.programFolder, sizeof app.programFolder, "%s", c.folder);
        fs::current_path(folder_.path / c.workingDirectory);
        EXPECT_EQ(DefaultAssetPath(c.name, buffer, sizeof buffer), c.expected);
        fs::current_path(folder_.path);
    }
}

}  // namespace

namespace {

// The reason line's text broken to a width: at the last space that fits, else at the width.
TEST(WrapText, Table) {
    const struct {
        const char* text;
        size_t columns;
        std::vector<std::string> lines;
    } cases[] = {
        {"short", 10, {"short"}},
        {"no skin: tried a.pcx, b.tga", 12, {"no skin:", "tried a.pcx,", "b.tga"}},
        {"abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
        {"one\ntwo three", 5, {"one", "two", "three"}},
        {"exactly ten", 11, {"exactly ten"}},
        {"", 5, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(WrapText(c.text, c.columns), c.lines) << c.text;
}

// A reason longer than the window is wide takes more rows, upwards from the reason line's.
TEST_F(ViewerTest, ALongReasonWrapsToTheWindowsWidth) {
    Start("walker.md2");
    Press(ViewerKey::playPause);
    At(0);
    const Picture clean = Draw();
    const std::string longName(120, 'x');
    const std::string missing = longName + ".tga";
    Drop({missing.c_str()});
    At(0);
    const Picture picture = Draw();
    const int row = 480 - 64;  // the reason line's row, counted from the top
    for (int above : {16, 32}) {
        EXPECT_GT(ComparePictures(CropRows(clean, row - above, 16),
                                  CropRows(picture, row - above, 16), 0)
                      .differing,
                  50)
            << "a part of the reason " << above << " pixels higher";
    }
    EXPECT_EQ(ComparePictures(CropRows(clean, row - 64, 16), CropRows(picture, row - 64, 16), 0)
                  .differing,
              0)
        << "126 characters take three rows of 71, no more";
}

// A status line longer than the window is wide takes more rows upwards from its own, and the
// reason line stands above them (a skin with a long name, then a file that is not there).
TEST_F(ViewerTest, ALongStatusLineWrapsBelowTheReason) {
    Start("walker.md2");
    Press(ViewerKey::playPause);
    At(0);
    const Picture clean = Draw();
    const std::string skin = std::string(60, 's') + ".tga";
    fs::copy_file("base.tga", skin);
    Drop({skin.c_str()});
    Drop({"not-there.tga"});
    At(0);
    ASSERT_GT(std::strlen(viewer.statusLine), 71u) << viewer.statusLine;  // two rows of 71
    ASSERT_LT(std::strlen(viewer.reasonLine), 71u) << viewer.reasonLine;
    const Picture picture = Draw();
    const auto differing = [&](int top) {
        return ComparePictures(CropRows(clean, top, 16), CropRows(picture, top, 16), 0).differing;
    };
    const int statusRow = 480 - 48;  // the status line's row, counted from the top
    EXPECT_GT(differing(statusRow), 50) << "the status line's last row";
    EXPECT_GT(differing(statusRow - 16), 50) << "its first row, above";
    EXPECT_GT(differing(statusRow - 32), 50) << "the reason, above both";
    EXPECT_EQ(differing(statusRow - 48), 0) << "and nothing higher";
}

}  // namespace
