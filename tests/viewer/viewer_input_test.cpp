// The viewer without OpenGL: the drags it makes of the shells' pointer events, and what it does
// with models, skins, folders and archives through a recording platform whose "upload" accepts
// a file (or an archive's member) that begins with "ok". Each test runs in a temporary folder of
// its own; models are written there by the MD2 writer, archives by the tests' archive writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/command_line.h"
#include "app/viewer.h"
#include "app/viewer_archive.h"
#include "tests/viewer/viewer_driver.h"
#include "bench/gltf/figure_model.h"
#include "model/reader.h"
#include "source/archive_path.h"
#include "tests/model/fixtures.h"
#include "tests/source/archive_bytes.h"
#include "tests/support/scratch_folder.h"

namespace {

// Pointer events as the shells send them, and the drags the viewer makes of them.
TEST(PointerDrags, Table) {
    struct Event {
        bool buttonsOnly;
        double x, y;
        int32_t buttons;
    };
    const struct {
        const char* name;
        std::vector<Event> events;
        std::vector<std::string> drags;
    } cases[] = {
        {"left drag",
         {{false, 100, 100, 0}, {false, 100, 100, 1}, {false, 110, 95, 1}},
         {"turn 10 -5"}},
        {"right drag", {{false, 100, 100, 2}, {false, 97, 104, 2}}, {"pan -3 4"}},
        {"middle drag", {{false, 10, 10, 4}, {false, 12, 10, 4}}, {"pan 2 0"}},
        {"the left button wins over the right",
         {{false, 0, 0, 3}, {false, 1, 0, 3}},
         {"turn 1 0"}},
        {"a drag goes on from the last move",
         {{false, 0, 0, 1}, {false, 5, 5, 1}, {false, 6, 7, 1}},
         {"turn 5 5", "turn 1 2"}},
        {"a move without a button", {{false, 0, 0, 0}, {false, 300, 300, 0}}, {}},
        {"the press's own move is no drag", {{false, 0, 0, 0}, {false, 3, 3, 1}}, {}},
        {"nor the release's", {{false, 0, 0, 1}, {false, 4, 5, 0}}, {}},
        {"a move back to where the press was", {{false, 7, 7, 1}, {false, 7, 7, 1}}, {}},
        {"no position known yet", {{false, 50, 50, 1}}, {}},
        {"a press brings its own position (the Windows shell sends no bare moves)",
         {{false, 100, 100, 1}, {false, 110, 95, 1}},
         {"turn 10 -5"}},
        // Press, moves and release handled in one poll, the button events carrying no
        // position: the drag starts from the last move before the press.
        {"press, moves and release in one poll",
         {{false, 100, 100, 0},
          {true, 0, 0, 1},
          {false, 130, 100, 1},
          {false, 150, 90, 1},
          {true, 0, 0, 0},
          {false, 160, 90, 0}},
         {"turn 30 0", "turn 20 -10"}},
        {"a second button during a drag",
         {{false, 0, 0, 1}, {true, 0, 0, 3}, {false, 2, 0, 3}, {true, 0, 0, 2}, {false, 4, 0, 2}},
         {"turn 2 0", "pan 2 0"}},
    };
    for (const auto& c : cases) {
        ViewerPointer pointer;
        std::vector<std::string> drags;
        for (const Event& e : c.events) {
            ViewerInput drag;
            const ViewerInput event =
                e.buttonsOnly ? ButtonsInput(e.buttons) : PointerInput(e.x, e.y, e.buttons);
            if (!DragOfPointer(&pointer, event, &drag)) continue;
            char text[64];
            std::snprintf(text, sizeof text, "%s %g %g",
                          drag.kind == ViewerInputKind::turn ? "turn" : "pan", drag.dx, drag.dy);
            drags.push_back(text);
        }
        EXPECT_EQ(drags, c.drags) << c.name;
    }
}

// Pointer moves over the window are no input: the specified program stays itself.
TEST(PointerDrags, AMoveWithoutAButtonLeavesTheViewerInactive) {
    Viewer viewer;
    HandleViewerInput(&viewer, PointerInput(5, 5, 0));
    HandleViewerInput(&viewer, PointerInput(50, 50, 0));
    EXPECT_EQ(viewer.active, 0);
    HandleViewerInput(&viewer, PointerInput(50, 50, 1));
    EXPECT_EQ(viewer.active, 0);
    HandleViewerInput(&viewer, PointerInput(52, 50, 1));
    EXPECT_EQ(viewer.active, 1);
    EXPECT_EQ(viewer.camera.yaw, 1);
    FreeViewer(&viewer);
}

struct Recorder {
    std::vector<std::string> uploads;
    std::vector<std::string> titles;
    std::vector<std::string> reports;
    unsigned int nextTexture = 1;
};

// A file, or an archive's member (ARCHIVE:PATH), as the scene's upload reads them.
unsigned int RecordUpload(const char* path, char* reason, size_t size, void* context) {
    Recorder* r = static_cast<Recorder*>(context);
    r->uploads.push_back(path);
    std::vector<unsigned char> bytes;
    std::string why;
    if (ReadNamedBytes(path, 1024, &bytes, &why) && bytes.size() >= 2 &&
        std::memcmp(bytes.data(), "ok", 2) == 0)
        return r->nextTexture++;
    std::snprintf(reason, size, "not an image I know");
    return 0;
}

void RecordTitle(const char* title, void* context) {
    static_cast<Recorder*>(context)->titles.push_back(title);
}

void RecordReport(const char* line, void* context) {
    static_cast<Recorder*>(context)->reports.push_back(line);
}

class ViewerInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EnterScratchFolder("viewer_input_test", &folder_));
        app = AppState{};
        viewer_.platform =
            ViewerPlatform{RecordUpload, nullptr, RecordTitle, RecordReport, &recorder_};
    }
    void TearDown() override {
        FreeViewer(&viewer_);
        FreeModel(&app.model);
        LeaveScratchFolder(&folder_);
    }

    static void Write(const char* name, const char* text) {
        std::ofstream(name, std::ios::binary) << text;
    }

    void Start(const char* model) { StartViewerShown(&viewer_, model); }
    void Press(ViewerKey key, bool repeated = false) { PressKeyShown(&viewer_, key, repeated); }
    // The skin the status line names ("base.tga"), or "(none)".
    std::string SkinShown() const {
        const std::string part = StatusPartFrom(viewer_, "skin", "");
        return part.empty() ? "(none)" : part.substr(5);
    }

    ScratchFolder folder_;
    Recorder recorder_;
    Viewer viewer_;
};

// S steps through the skins that decode: the search's own first, then the other images of the
// folder in name order, passing over one that is refused; Shift+S goes back.
TEST_F(ViewerInputTest, SkinKeysStepThroughTheSkinsThatDecode) {
    ASSERT_FALSE(WriteFixture(".", "walker.md2", WriteMd2(PyramidModel())).empty());
    Write("base.tga", "ok");
    Write("a.pcx", "ok");
    Write("b.png", "refused");
    Write("c.tga", "ok");
    Write("notes.txt", "ok but no image by name");
    Start("walker.md2");
    EXPECT_EQ(SkinShown(), "base.tga");
    const struct {
        ViewerKey key;
        const char* skin;
    } steps[] = {
        {ViewerKey::nextSkin, "a.pcx"},     {ViewerKey::nextSkin, "c.tga"},
        {ViewerKey::nextSkin, "base.tga"},  {ViewerKey::previousSkin, "c.tga"},
        {ViewerKey::previousSkin, "a.pcx"},
    };
    for (const auto& step : steps) {
        Press(step.key);
        EXPECT_EQ(SkinShown(), step.skin);
        EXPECT_STREQ(viewer_.reasonLine, "") << "a skin that decodes clears the line";
    }
    // The search hands its files on as it found them (here with the scratch folder's path).
    auto tried = [this](const char* name) {
        return std::any_of(recorder_.uploads.begin(), recorder_.uploads.end(),
                           [name](const std::string& path) {
                               return std::string(FileNameOfPath(path.c_str())) == name;
                           });
    };
    EXPECT_TRUE(tried("b.png")) << "b.png was tried";
    EXPECT_FALSE(tried("notes.txt")) << "only images are stepped through";
}

// A model that finds no skin says what was looked for, on the reason line and to the report.
TEST_F(ViewerInputTest, NoSkinSaysWhatWasTried) {
    ASSERT_FALSE(WriteFixture(".", "bare.md2", WriteMd2(PyramidModel())).empty());
    Write("skin.pcx", "refused");
    Start("bare.md2");
    const std::string reason = viewer_.reasonLine;
    EXPECT_EQ(reason.rfind("no skin: tried ", 0), 0u) << reason;
    // The model's own name is tried with each image extension, and the line names each.
    for (const char* name : {"models/pyramid/skin.pcx", "bare.pcx", "bare.tga", "bare.png",
                             "bare.jpg", "base.tga", "skin.pcx"})
        EXPECT_NE(reason.find(name), std::string::npos) << name << " in " << reason;
    EXPECT_EQ(SkinShown(), "none");
    ASSERT_FALSE(recorder_.reports.empty());
    EXPECT_EQ(recorder_.reports.back(), reason);
    // S finds nothing else that decodes: the refused skin.pcx is not offered again, so the
    // model stays untextured, nothing more is uploaded and the line still says what was tried.
    const size_t uploads = recorder_.uploads.size();
    Press(ViewerKey::nextSkin);
    EXPECT_EQ(SkinShown(), "none");
    EXPECT_EQ(recorder_.uploads.size(), uploads);
    EXPECT_EQ(std::string(viewer_.reasonLine), reason);
}

// Drops: a model retitles the window; a file that is neither a model nor an image says so.
TEST_F(ViewerInputTest, DropsRetitleAndNameWhatIsNeither) {
    ASSERT_FALSE(WriteFixture(".", "walker.md2", WriteMd2(PyramidModel())).empty());
    ASSERT_FALSE(WriteFixture(".", "other.md2", WriteMd2(PyramidModel())).empty());
    Write("notes.txt", "just words");
    Start("walker.md2");
    EXPECT_TRUE(recorder_.titles.empty()) << "the shell titles the first model itself";
    const char* other[] = {"other.md2"};
    HandleViewerInput(&viewer_, DropInput(other, 1));
    EXPECT_EQ(recorder_.titles, std::vector<std::string>({"other.md2"}));
    const char* notes[] = {"notes.txt"};
    HandleViewerInput(&viewer_, DropInput(notes, 1));
    EXPECT_STREQ(viewer_.reasonLine, "notes.txt: not a model or an image");
    EXPECT_EQ(recorder_.titles.size(), 1u);
}

// ] and [ (N, P) open the next and previous model of the folder in name order, wrapping; a
// refused one is named and passed on from.
TEST_F(ViewerInputTest, NextAndPreviousModelOfTheFolder) {
    for (const char* name : {"b.md2", "d.md2", "a.md2"})
        ASSERT_FALSE(WriteFixture(".", name, WriteMd2(PyramidModel())).empty());
    Write("c.md2", "not a model");
    Write("e.txt", "not a model either");
    Start("b.md2");
    const struct {
        ViewerKey key;
        const char* shown;
        const char* reasonStart;
    } steps[] = {
        {ViewerKey::nextModel, "b.md2", "c.md2: "},
        {ViewerKey::nextModel, "d.md2", ""},
        {ViewerKey::nextModel, "a.md2", ""},
        {ViewerKey::previousModel, "d.md2", ""},
        {ViewerKey::previousModel, "d.md2", "c.md2: "},
        {ViewerKey::previousModel, "b.md2", ""},
    };
    for (const auto& step : steps) {
        Press(step.key);
        EXPECT_EQ(recorder_.titles.empty() ? std::string("b.md2") : recorder_.titles.back(),
                  step.shown);
        EXPECT_EQ(std::string(viewer_.reasonLine).rfind(step.reasonStart, 0), 0u)
            << viewer_.reasonLine;
        EXPECT_EQ(viewer_.model.header.frameTotal, PyramidModel().frames.size());
    }
}

// The model the specified start-up loaded, taken over by the first input, keeps its path and
// its skin's: the status line names base.tga only when it did load, and ] and [ step through
// the models beside tris.md2.
TEST_F(ViewerInputTest, TakenOverModelKeepsItsPathAndSkin) {
    for (const char* name : {"tris.md2", "b.md2", "u.md2"})
        ASSERT_FALSE(WriteFixture(".", name, WriteMd2(PyramidModel())).empty());
    Write("base.tga", "ok");
    const struct {
        const char* what;
        unsigned int startTexture;  // what the start-up's upload of base.tga gave
        const char* skin;
    } cases[] = {{"base.tga loaded", 7, "base.tga"}, {"base.tga refused", 0, "none"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreeViewer(&viewer_);
        viewer_ = Viewer{};
        viewer_.platform =
            ViewerPlatform{RecordUpload, nullptr, RecordTitle, RecordReport, &recorder_};
        recorder_.titles.clear();
        FreeModel(&app.model);
        ASSERT_EQ(LoadModel("tris.md2", &app.model), 1);
        app.modelTexture = c.startTexture;
        Press(ViewerKey::stepForward);
        EXPECT_EQ(viewer_.modelPath, "tris.md2");
        EXPECT_EQ(SkinShown(), c.skin);
        Press(ViewerKey::nextModel);
        EXPECT_EQ(viewer_.modelPath, "u.md2");
        Press(ViewerKey::previousModel);
        Press(ViewerKey::previousModel);
        EXPECT_EQ(viewer_.modelPath, "b.md2");
        EXPECT_EQ(recorder_.titles, (std::vector<std::string>{"u.md2", "tris.md2", "b.md2"}));
    }
}

// A model of many frames is opened with only its first animation prepared, the one the first
// picture frames and shows; every other frame is prepared when it is first shown, and each
// shown keyframe is the one the whole preparation gives, bit for bit. prepareWhole prepares
// every frame on open.
TEST_F(ViewerInputTest, FramesArePreparedWhenFirstShown) {
    const std::vector<uint8_t> bytes = WriteMd2(FigureModel());
    ASSERT_FALSE(WriteFixture(".", "figure.md2", bytes).empty());
    Model whole = {};
    ASSERT_EQ(LoadModel("figure.md2", &whole), 1);
    Start("figure.md2");
    ASSERT_GT(viewer_.playback.animations.size(), 2u);
    const int32_t first = viewer_.playback.animations[0].frameCount;
    EXPECT_EQ(viewer_.preparation.pendingCount, whole.header.frameTotal - first);
    const size_t frameBytes = sizeof(ModelVertex) * size_t(whole.header.vertexCount);
    for (int32_t f = 0; f < first; ++f)
        EXPECT_EQ(
            std::memcmp(viewer_.model.frames[f].vertices, whole.frames[f].vertices, frameBytes), 0)
            << "frame " << f;
    Press(ViewerKey::playPause);
    for (size_t a = 1; a < viewer_.playback.animations.size(); ++a) {
        Press(ViewerKey::nextAnimation);
        Press(ViewerKey::stepForward);
        const ModelAnimation& shown = viewer_.playback.animations[a];
        const int32_t f = viewer_.pose.frameFrom;
        ASSERT_EQ(f, shown.frameCount > 1 ? shown.firstFrame + 1 : shown.firstFrame);
        ASSERT_EQ(std::memcmp(viewer_.vertices, whole.frames[f].vertices, frameBytes), 0)
            << shown.name << ", frame " << f;
    }
    // F frames the animation shown: all its frames are measured prepared.
    Press(ViewerKey::frameModel);
    const ModelAnimation& last = viewer_.playback.animations.back();
    for (int32_t f = last.firstFrame; f < last.firstFrame + last.frameCount; ++f)
        EXPECT_EQ(viewer_.preparation.pending.empty() ? 0 : viewer_.preparation.pending[size_t(f)],
                  0);

    FreeViewer(&viewer_);
    viewer_ = Viewer{};
    viewer_.prepareWhole = 1;
    Start("figure.md2");
    EXPECT_EQ(FramesPending(viewer_.preparation), 0);
    for (int32_t f = 0; f < whole.header.frameTotal; ++f)
        ASSERT_EQ(
            std::memcmp(viewer_.model.frames[f].vertices, whole.frames[f].vertices, frameBytes), 0)
            << "frame " << f;
    FreeModel(&whole);
}

// A model whose positions reach beyond the range of a float is refused as the reader refuses
// it, and the model shown stays.
TEST_F(ViewerInputTest, AnExtentBeyondFloatsIsRefused) {
    ASSERT_FALSE(WriteFixture(".", "walker.md2", WriteMd2(PyramidModel())).empty());
    Md2Description huge = PyramidModel();
    for (Md2FrameDescription& frame : huge.frames) frame.scale[0] = 3e38f;
    const std::vector<uint8_t> bytes = WriteMd2(huge);
    ASSERT_FALSE(WriteFixture(".", "huge.md2", bytes).empty());
    Model model = {};
    ModelReport report = {};
    ASSERT_EQ(LoadModelFromFile("huge.md2", nullptr, &model, &report), 0);
    ASSERT_EQ(report.refusal, ModelRefusal::extentNotFinite) << report.reason;
    Start("walker.md2");
    const ModelFrame* shown = viewer_.model.frames;
    const char* const paths[] = {"huge.md2"};
    HandleViewerInput(&viewer_, DropInput(paths, 1));
    EXPECT_EQ(std::string(viewer_.reasonLine), std::string("huge.md2: ") + report.reason);
    EXPECT_EQ(viewer_.model.frames, shown);
}

// H and F1 toggle the help; held down it does not flip again. A named model is framed at once
// and R returns to the fixed view. A paused viewer is idle, a playing one is not.
TEST_F(ViewerInputTest, HelpFramingAndIdle) {
    ASSERT_FALSE(WriteFixture(".", "walker.md2", WriteMd2(PyramidModel())).empty());
    Start("walker.md2");
    EXPECT_EQ(viewer_.camera.moved, 1);
    Press(ViewerKey::resetView);
    EXPECT_EQ(viewer_.camera.moved, 0);
    EXPECT_EQ(viewer_.camera.distance, 1);
    EXPECT_EQ(viewer_.showHelp, 0);
    Press(ViewerKey::help);
    EXPECT_EQ(viewer_.showHelp, 1);
    Press(ViewerKey::help, true);
    EXPECT_EQ(viewer_.showHelp, 1);
    Press(ViewerKey::help);
    EXPECT_EQ(viewer_.showHelp, 0);
    EXPECT_EQ(ViewerIsIdle(viewer_), 0) << "playing";
    Press(ViewerKey::playPause);
    EXPECT_EQ(ViewerIsIdle(viewer_), 1) << "paused";
}

// The pyramid's bytes storing the skin name, for an archive's member.
std::string ModelStoring(const char* skin) {
    Md2Description d = PyramidModel();
    SkinName name{};
    std::strncpy(name.name, skin, sizeof name.name - 1);
    d.skins = {name};
    const std::vector<uint8_t> bytes = WriteMd2(d);
    return std::string(bytes.begin(), bytes.end());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Title(const Viewer& viewer) { return ViewerTitle(viewer.modelPath); }

// A model named ARCHIVE:PATH: read from the pak, titled archive:path as given, skinned by the
// name it stores, found in the same archive (the upload gets the member's name).
TEST_F(ViewerInputTest, ArchiveMemberIsReadTitledAndSkinnedFromItsArchive) {
    WriteBytes("x.pak", MakePak({{"models/a/tris.md2", ModelStoring("models/a/skin.pcx")},
                                 {"models/a/skin.pcx", "ok"},
                                 {"models/a/zz.tga", "ok"}}));
    Start("x.pak:Models/A/tris.md2");
    EXPECT_STREQ(viewer_.reasonLine, "");
    EXPECT_EQ(Title(viewer_), "x.pak:Models/A/tris.md2") << "as given, in the archive's case";
    EXPECT_EQ(viewer_.model.header.frameTotal, PyramidModel().frames.size());
    EXPECT_EQ(SkinShown(), "skin.pcx");
    ASSERT_FALSE(recorder_.uploads.empty());
    EXPECT_EQ(recorder_.uploads.back(), "x.pak:models/a/skin.pcx");
    // S goes on to the other image of the member's folder, and back.
    Press(ViewerKey::nextSkin);
    EXPECT_EQ(SkinShown(), "zz.tga");
    EXPECT_EQ(recorder_.uploads.back(), "x.pak:models/a/zz.tga");
    Press(ViewerKey::nextSkin);
    EXPECT_EQ(SkinShown(), "skin.pcx");
}

// What cannot be opened names the archive and the source layer's or the reader's reason, and
// nothing is shown.
TEST_F(ViewerInputTest, ArchiveMemberThatCannotBeUsedSaysWhy) {
    WriteBytes("x.pak", MakePak({{"models/a/tris.md2", "IDP2 but nothing more"}}));
    WriteBytes("junk.pk3", "not a zip at all");
    const struct {
        const char* name;
        const char* reasonStart;
    } cases[] = {
        {"x.pak:models/b/tris.md2", "x.pak: no entry models/b/tris.md2"},
        {"x.pak:models/a/tris.md2", "x.pak:models/a/tris.md2: "},
        {"absent.pak:models/a/tris.md2", "absent.pak: "},
        {"junk.pk3:models/a/tris.md2", "junk.pk3: "},
    };
    for (const auto& c : cases) {
        Viewer viewer;
        viewer.platform = viewer_.platform;
        ViewerOptions options;
        options.model = c.name;
        StartViewer(&viewer, &options);
        const std::string reason = viewer.reasonLine;
        EXPECT_EQ(reason.rfind(c.reasonStart, 0), 0u) << c.name << ": " << reason;
        // A start that ends in ": " is followed by the reason in the layer's own words.
        if (std::string(c.reasonStart).back() == ' ')
            EXPECT_GT(reason.size(), std::strlen(c.reasonStart)) << c.name << ": " << reason;
        else
            EXPECT_EQ(reason, c.reasonStart);
        EXPECT_EQ(viewer.model.header.frameTotal, 0) << c.name;
        FreeViewer(&viewer);
    }
}

// ] and [ (N, P) step through the archive's models in path order (case folded, whatever the
// directory's order), wrapping; a member that is refused is named and passed on from, and what
// is not a model is left out.
TEST_F(ViewerInputTest, NextAndPreviousModelOfTheArchive) {
    const std::string model = ModelStoring("skin.pcx");
    WriteBytes("x.pak", MakePak({{"models/c.MD2", model},
                                 {"models/bad.md2", "not a model"},
                                 {"Models/A/tris.md2", model},
                                 {"models/readme.txt", "words"},
                                 {"models/b/tris.md2", model}}));
    ASSERT_FALSE(WriteFixture(".", "beside.md2", WriteMd2(PyramidModel())).empty());
    Start("x.pak:models/b/tris.md2");
    const struct {
        ViewerKey key;
        const char* title;
        const char* reasonStart;
    } steps[] = {
        {ViewerKey::nextModel, "x.pak:models/b/tris.md2", "x.pak:models/bad.md2: "},
        {ViewerKey::nextModel, "x.pak:models/c.MD2", ""},
        {ViewerKey::nextModel, "x.pak:Models/A/tris.md2", ""},
        {ViewerKey::nextModel, "x.pak:models/b/tris.md2", ""},
        {ViewerKey::previousModel, "x.pak:Models/A/tris.md2", ""},
        {ViewerKey::previousModel, "x.pak:models/c.MD2", ""},
        {ViewerKey::previousModel, "x.pak:models/c.MD2", "x.pak:models/bad.md2: "},
        {ViewerKey::previousModel, "x.pak:models/b/tris.md2", ""},
    };
    for (const auto& step : steps) {
        Press(step.key);
        EXPECT_EQ(recorder_.titles.empty() ? std::string("x.pak:models/b/tris.md2")
                                           : recorder_.titles.back(),
                  step.title);
        EXPECT_EQ(std::string(viewer_.reasonLine).rfind(step.reasonStart, 0), 0u)
            << viewer_.reasonLine;
        EXPECT_EQ(viewer_.model.header.frameTotal, PyramidModel().frames.size());
    }
}

// A dropped archive opens its first model in path order; one that is refused or holds no model
// keeps the model shown and says why. An image dropped with an archive is its model's skin.
TEST_F(ViewerInputTest, DroppedArchives) {
    const std::string model = ModelStoring("none.pcx");
    WriteBytes("models.pk3", MakeZip({{"models/z/tris.md2", model, 1},
                                      {"models/m/tris.md2", model, 0},
                                      {"models/m/skin.pcx", "ok", 0}}));
    WriteBytes("empty.pak", MakePak({{"maps/base1.bsp", "a map"}}));
    WriteBytes("broken.ZIP", "PK not really");
    Write("painted.tga", "ok");
    ASSERT_FALSE(WriteFixture(".", "walker.md2", WriteMd2(PyramidModel())).empty());
    Start("walker.md2");
    const struct {
        std::vector<const char*> drop;
        const char* title;  // the window's title after the drop
        const char* reasonStart;
        const char* skin;
    } cases[] = {
        {{"models.pk3"}, "models.pk3:models/m/tris.md2", "", "skin.pcx"},
        {{"empty.pak"}, "models.pk3:models/m/tris.md2", "empty.pak: no model inside", "skin.pcx"},
        {{"broken.ZIP"}, "models.pk3:models/m/tris.md2", "broken.ZIP: ", "skin.pcx"},
        {{"painted.tga", "models.pk3"}, "models.pk3:models/m/tris.md2", "", "painted.tga"},
        {{"walker.md2"}, "walker.md2", "", "none"},
    };
    for (const auto& c : cases) {
        HandleViewerInput(&viewer_, DropInput(c.drop.data(), int32_t(c.drop.size())));
        AdvanceViewer(&viewer_, 0, 1000);
        ASSERT_FALSE(recorder_.titles.empty());
        EXPECT_EQ(recorder_.titles.back(), c.title) << c.drop[0];
        const std::string reason = viewer_.reasonLine;
        EXPECT_EQ(reason.rfind(c.reasonStart, 0), 0u) << c.drop[0] << ": " << reason;
        EXPECT_EQ(SkinShown(), c.skin) << c.drop[0];
        EXPECT_EQ(viewer_.model.header.frameTotal, PyramidModel().frames.size());
    }
    // ] goes on through the dropped archive.
    HandleViewerInput(&viewer_, DropInput(std::vector<const char*>{"models.pk3"}.data(), 1));
    Press(ViewerKey::nextModel);
    EXPECT_EQ(recorder_.titles.back(), "models.pk3:models/z/tris.md2");
}

// In a game folder the skin search looks through its layers: a loose file over the pak, for a
// member of the pak and for a loose model alike; S steps through the folder's images of every
// layer. Uploads are given names the source layer reads: a loose file's path or
// ARCHIVE:MEMBER with the archive's path.
TEST_F(ViewerInputTest, GameFolderSkinsComeThroughItsLayers) {
    WriteBytes("game/pak0.pak", MakePak({{"models/m/tris.md2", ModelStoring("models/m/skin.pcx")},
                                         {"models/m/skin.pcx", "refused: the loose one wins"},
                                         {"models/m/alt.pcx", "ok"},
                                         {"models/l/skin.pcx", "ok"}}));
    WriteBytes("game/models/m/skin.pcx", "ok");
    WriteBytes("game/models/l/tris.md2", ModelStoring("models/l/skin.pcx"));
    auto endsWith = [](const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() &&
               text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    Start("game/pak0.pak:models/m/tris.md2");
    EXPECT_EQ(SkinShown(), "skin.pcx");
    ASSERT_FALSE(recorder_.uploads.empty());
    EXPECT_TRUE(endsWith(recorder_.uploads.back(), "game/models/m/skin.pcx"))
        << recorder_.uploads.back();
    Press(ViewerKey::nextSkin);
    EXPECT_EQ(SkinShown(), "alt.pcx");
    EXPECT_TRUE(endsWith(recorder_.uploads.back(), "game/pak0.pak:models/m/alt.pcx"))
        << recorder_.uploads.back();

    Viewer loose;
    loose.platform = viewer_.platform;
    ViewerOptions options;
    options.model = "game/models/l/tris.md2";
    StartViewer(&loose, &options);
    AdvanceViewer(&loose, 0, 1000);
    EXPECT_STREQ(loose.reasonLine, "");
    EXPECT_TRUE(endsWith(recorder_.uploads.back(), "game/pak0.pak:models/l/skin.pcx"))
        << recorder_.uploads.back();
    EXPECT_EQ(loose.skinIndex, 0);
    FreeViewer(&loose);
}

}  // namespace
