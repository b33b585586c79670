// A player's weapons in the viewer, through a recording platform (no OpenGL): the hand-held
// weapon drawn with the body on its pose and in its units, V's order (the hand-held weapon, each
// w_*.md2 in path order, none, around) and the status line's names, a weapon with fewer frames,
// a refused weapon, a weapon found only in the game folder's pak with its skin from there, and a
// model without weapons, on which V does nothing. Each test writes a player folder
// players/male/ into a scratch folder of its own (which the players folder makes a game folder).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/viewer.h"
#include "app/weapon_lookup.h"
#include "tests/viewer/viewer_driver.h"
#include "tests/model/fixtures.h"
#include "tests/source/archive_bytes.h"
#include "tests/support/scratch_folder.h"

namespace {

struct Recorder {
    std::vector<std::string> uploads;  // paths, or "bytes:" and the bytes for memory uploads
    unsigned int nextTexture = 1;
};

// An "image" is a file that begins with "ok".
unsigned int RecordUpload(const char* path, char* reason, size_t size, void* context) {
    Recorder* r = static_cast<Recorder*>(context);
    r->uploads.push_back(path);
    std::ifstream file(path, std::ios::binary);
    char start[2] = {};
    if (file.read(start, 2) && std::memcmp(start, "ok", 2) == 0) return r->nextTexture++;
    std::snprintf(reason, size, "not an image I know");
    return 0;
}

unsigned int RecordBytes(const unsigned char* bytes, size_t count, char*, size_t, void* context) {
    Recorder* r = static_cast<Recorder*>(context);
    r->uploads.push_back("bytes:" + std::string(reinterpret_cast<const char*>(bytes), count));
    return r->nextTexture++;
}

// Frames run1..run4 of a pyramid whose apex climbs, at the given frame scale: the same bytes at
// half the scale are the same shape at half the size. skin is the one name it stores (none when
// empty).
Md2Description Runner(int frames, float scale, const char* skin) {
    Md2Description d = PyramidModel();
    const float scales[3] = {scale, scale, scale};
    const float translation[3] = {-2 * scale, -4 * scale, 0};
    d.frames.clear();
    for (int f = 0; f < frames; ++f) {
        const std::string name = "run" + std::to_string(f + 1);
        const uint8_t apex = uint8_t(6 + 2 * f);
        d.frames.push_back(FrameOf(name.c_str(), scales, translation,
                                   {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0, 2, 2, apex}));
    }
    d.skins.clear();
    if (skin[0] != '\0') {
        SkinName name = {};
        std::snprintf(name.name, sizeof name.name, "%s", skin);
        d.skins.push_back(name);
    }
    return d;
}

// A 1 x 1 uncompressed true-colour TGA: a skin the image library takes, as the game's data is
// searched by decoding (the recording platform takes any bytes it is given).
std::string TinyTga(uint8_t blue) {
    std::string tga(18, '\0');
    tga[2] = 2;   // uncompressed true colour
    tga[12] = 1;  // width
    tga[14] = 1;  // height
    tga[16] = 24;
    return tga + std::string{char(blue), 0, 0};
}

std::string Bytes(const Md2Description& d) {
    const std::vector<uint8_t> bytes = WriteMd2(d);
    return std::string(bytes.begin(), bytes.end());
}

class ViewerWeaponTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EnterScratchFolder("viewer_weapon_test", &folder_));
        app = AppState{};
        viewer_.platform =
            ViewerPlatform{RecordUpload, nullptr, nullptr, nullptr, &recorder_, RecordBytes};
        std::filesystem::create_directories("players/male");
    }
    void TearDown() override {
        FreeViewer(&viewer_);
        LeaveScratchFolder(&folder_);
    }

    static void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }

    // The body: four frames at scale 0.5, skin players/male/body.pcx.
    static void WriteBody() {
        Write("players/male/tris.md2", Bytes(Runner(4, 0.5f, "players/male/body.pcx")));
        Write("players/male/body.pcx", "ok");
    }

    void Start(const char* model) { StartViewerShown(&viewer_, model); }
    void Press(ViewerKey key) { PressKeyShown(&viewer_, key); }
    // The status line from its weapon on ("weapon weapon.md2"), or "(no weapon)".
    std::string WeaponShown() const { return StatusPartFrom(viewer_, "weapon", "(no weapon)"); }

    ScratchFolder folder_;
    Recorder recorder_;
    Viewer viewer_;
};

// V: the hand-held weapon first, then each w_*.md2 in path order whatever its case, then none,
// then around; the status line names each; the drawing carries the weapon while one is shown.
TEST_F(ViewerWeaponTest, VStepsThroughTheWeaponsThenNone) {
    WriteBody();
    Write("players/male/weapon.md2", Bytes(Runner(4, 0.5f, "players/male/weapon.pcx")));
    Write("players/male/weapon.pcx", TinyTga(7));
    Write("players/male/w_railgun.md2", Bytes(Runner(1, 0.5f, "")));
    Write("players/male/W_Blaster.md2", Bytes(Runner(4, 0.5f, "")));
    Write("players/male/w_notes.txt", "not a model");
    Start("players/male/tris.md2");
    const char* const shown[] = {
        "weapon weapon.md2", "weapon W_Blaster.md2", "weapon w_railgun.md2 (1 frame, the body 4)",
        "weapon none",       "weapon weapon.md2",
    };
    for (size_t i = 0; i < sizeof shown / sizeof shown[0]; ++i) {
        if (i > 0) Press(ViewerKey::nextWeapon);
        EXPECT_EQ(WeaponShown(), shown[i]) << "after " << i << " presses";
        const ViewerDrawing drawing = DrawingOfViewer(viewer_);
        const bool none = std::string(shown[i]) == "weapon none";
        EXPECT_EQ(drawing.companion.model == nullptr, none) << shown[i];
        EXPECT_EQ(drawing.companion.vertices == nullptr, none) << shown[i];
        EXPECT_STREQ(viewer_.reasonLine, "") << shown[i];
    }
    // The hand-held weapon's skin came by the same search as the body's (through the game
    // folder's view, which the players folder makes of the scratch folder).
    bool weaponSkin = false;
    for (const std::string& upload : recorder_.uploads)
        weaponSkin = weaponSkin || upload == "bytes:" + TinyTga(7);
    EXPECT_TRUE(weaponSkin);
    EXPECT_NE(DrawingOfViewer(viewer_).companion.texture, 0u);
}

// The weapon plays the body's frame and interpolated pose, in the body's units: a weapon of the
// body's bytes at half its frame scale is loaded to 2 units on its own, and brought back to half
// the body's size, vertex for vertex, between keyframes too.
TEST_F(ViewerWeaponTest, TheWeaponTakesTheBodysPoseAndUnits) {
    WriteBody();
    Write("players/male/weapon.md2", Bytes(Runner(4, 0.25f, "")));
    Start("players/male/tris.md2");
    for (const int64_t ms : {0, 50, 130, 250, 390}) {
        AdvanceViewer(&viewer_, ms, 1000);
        const ViewerDrawing drawing = DrawingOfViewer(viewer_);
        ASSERT_NE(drawing.vertices, nullptr);
        ASSERT_NE(drawing.companion.vertices, nullptr);
        for (int32_t v = 0; v < viewer_.model.header.vertexCount; ++v) {
            const Vec3& body = drawing.vertices[v].position;
            const Vec3& weapon = drawing.companion.vertices[v].position;
            EXPECT_NEAR(weapon.x, 0.5f * body.x, 1e-5) << ms << " ms, vertex " << v;
            EXPECT_NEAR(weapon.y, 0.5f * body.y, 1e-5) << ms << " ms, vertex " << v;
            EXPECT_NEAR(weapon.z, 0.5f * body.z, 1e-5) << ms << " ms, vertex " << v;
        }
    }
    EXPECT_GT(viewer_.pose.frameFrom, 0) << "the clock moved the pose on";
}

// A weapon with fewer frames is drawn on the frames it has and left out on the others.
TEST_F(ViewerWeaponTest, AShorterWeaponIsDrawnOnItsOwnFrames) {
    WriteBody();
    Write("players/male/weapon.md2", Bytes(Runner(2, 0.5f, "")));
    Start("players/male/tris.md2");
    EXPECT_EQ(WeaponShown(), "weapon weapon.md2 (2 frames, the body 4)");
    Press(ViewerKey::playPause);
    const struct {
        int steps;
        bool drawn;
    } cases[] = {{0, true}, {1, true}, {1, false}, {1, false}};
    for (const auto& c : cases) {
        for (int i = 0; i < c.steps; ++i) Press(ViewerKey::stepForward);
        EXPECT_EQ(DrawingOfViewer(viewer_).companion.vertices != nullptr, c.drawn)
            << "keyframe " << viewer_.pose.frameFrom;
    }
}

// The opening frame and F fit body and weapon together: a weapon reaching far beside the body
// needs a camera farther off than the body alone (in the model's units: the fit's scale is a
// power of two that may differ).
TEST_F(ViewerWeaponTest, FramingHoldsTheWeapon) {
    WriteBody();
    Md2Description far = Runner(4, 0.5f, "");
    for (Md2FrameDescription& frame : far.frames) frame.translation[0] = 40;
    Write("players/male/weapon.md2", Bytes(far));
    Start("players/male/tris.md2");
    auto distance = [this] { return viewer_.camera.distance / viewer_.camera.scale; };
    const double withWeapon = distance();
    Press(ViewerKey::nextWeapon);
    EXPECT_EQ(WeaponShown(), "weapon none");
    Press(ViewerKey::frameModel);
    EXPECT_LT(distance(), withWeapon * 0.5);
    Press(ViewerKey::nextWeapon);
    Press(ViewerKey::frameModel);
    EXPECT_DOUBLE_EQ(distance(), withWeapon);
}

// A weapon that cannot be read is named on the reason line; the body stays and V goes on.
TEST_F(ViewerWeaponTest, ARefusedWeaponIsNamed) {
    WriteBody();
    Write("players/male/weapon.md2", "IDP2 but nothing more");
    Write("players/male/w_good.md2", Bytes(Runner(4, 0.5f, "")));
    Start("players/male/tris.md2");
    EXPECT_EQ(WeaponShown(), "weapon weapon.md2 (refused)");
    EXPECT_EQ(std::string(viewer_.reasonLine).rfind("weapon.md2: ", 0), 0u) << viewer_.reasonLine;
    EXPECT_EQ(DrawingOfViewer(viewer_).companion.model, nullptr);
    EXPECT_NE(DrawingOfViewer(viewer_).vertices, nullptr) << "the body is drawn";
    Press(ViewerKey::nextWeapon);
    EXPECT_EQ(WeaponShown(), "weapon w_good.md2");
    EXPECT_NE(DrawingOfViewer(viewer_).companion.vertices, nullptr);
}

// A loose body whose weapon and its skin ship only in the game folder's pak: found through the
// layers, its skin uploaded from the pak's bytes.
TEST_F(ViewerWeaponTest, AWeaponOnlyInThePak) {
    WriteBody();
    Write("pak0.pak",
          MakePak({{"players/male/weapon.md2", Bytes(Runner(4, 0.5f, "players/male/gun.pcx"))},
                   {"players/male/gun.pcx", TinyTga(9)},
                   {"players/male/w_sword.md2", Bytes(Runner(4, 0.5f, ""))}}));
    const PlayerWeapons found = FindPlayerWeapons("players/male/tris.md2");
    EXPECT_EQ(std::filesystem::path(found.handHeld.substr(0, found.handHeld.find(':')))
                  .filename()
                  .string(),
              "pak0.pak")
        << found.handHeld;
    Start("players/male/tris.md2");
    EXPECT_EQ(WeaponShown(), "weapon weapon.md2");
    EXPECT_NE(DrawingOfViewer(viewer_).companion.vertices, nullptr);
    EXPECT_NE(DrawingOfViewer(viewer_).companion.texture, 0u);
    ASSERT_FALSE(recorder_.uploads.empty());
    EXPECT_EQ(recorder_.uploads.back(), "bytes:" + TinyTga(9));
    Press(ViewerKey::nextWeapon);
    EXPECT_EQ(WeaponShown(), "weapon w_sword.md2");
}

// No weapons: a tris.md2 alone in its folder, a folder of visible weapons whose body is not a
// tris.md2, and a player folder with visible weapons only (shown without one until V).
TEST_F(ViewerWeaponTest, ModelsWithoutWeapons) {
    WriteBody();
    Start("players/male/tris.md2");
    const std::string status = viewer_.statusLine;
    EXPECT_EQ(WeaponShown(), "(no weapon)");
    Press(ViewerKey::nextWeapon);
    EXPECT_EQ(std::string(viewer_.statusLine), status) << "V does nothing";
    EXPECT_EQ(DrawingOfViewer(viewer_).companion.model, nullptr);

    Write("players/male/other.md2", Bytes(Runner(4, 0.5f, "")));
    Write("players/male/weapon.md2", Bytes(Runner(4, 0.5f, "")));
    const char* paths[] = {"players/male/other.md2"};
    HandleViewerInput(&viewer_, DropInput(paths, 1));
    AdvanceViewer(&viewer_, 0, 1000);
    EXPECT_EQ(WeaponShown(), "(no weapon)") << "only a tris.md2 is a player's body";

    std::filesystem::remove("players/male/weapon.md2");
    Write("players/male/w_axe.md2", Bytes(Runner(4, 0.5f, "")));
    const char* body[] = {"players/male/tris.md2"};
    HandleViewerInput(&viewer_, DropInput(body, 1));
    AdvanceViewer(&viewer_, 0, 1000);
    EXPECT_EQ(WeaponShown(), "weapon none");
    Press(ViewerKey::nextWeapon);
    EXPECT_EQ(WeaponShown(), "weapon w_axe.md2");
}

}  // namespace
