// The interactive viewer, shared by both shells and free of platform calls: which model and skin
// are shown, playback (app/playback.h), the camera, wireframe, the help table, and the status
// and reason lines. All of it lives in one Viewer record that the shell owns and passes by
// pointer; tests make as many as they like. Each shell only turns its platform's events into
// the abstract inputs below; once per frame the shared DrawFrame calls AdvanceViewer with the
// frame-rate clock's reading and draws the record with DrawViewerScene.
//
// Nothing happens here until the viewer is active: StartViewer (the program got arguments) or
// the first input makes it so; until then the shells run the specified program unchanged. A
// model or skin that cannot be used never stops the viewer: the previous one stays and the
// reason line names the file and the reader's reason until the next successful load.
//
// Textures and the window title reach the platform through ViewerPlatform, so that the viewer's
// tests need no OpenGL; the scene's UploadSkin and ReleaseTexture are the real ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/playback.h"
#include "app/viewer_weapon.h"
#include "model/model.h"
#include "model/pose.h"
#include "model/prepare.h"
#include "scene/camera.h"
#include "scene/viewer_scene.h"

enum class ViewerKey {
    playPause,          // Space (on a stopped animation: again from its first frame)
    stepBack,           // Left: the keyframe before, paused
    stepForward,        // Right: the keyframe after, paused
    previousAnimation,  // Up, Page Up
    nextAnimation,      // Down, Page Down
    faster,             // +: double the rate
    slower,             // -: halve it
    firstFrame,         // Home
    frameModel,         // F: fit the current animation in the window
    resetView,          // R: back to the fixed view
    wireframe,          // W: toggles
    nextSkin,           // S: the next skin that decodes
    previousSkin,       // Shift+S
    help,               // H, F1: the table of keys and mouse, toggles
    nextModel,          // ], N: the next model of the folder (or archive), in path order
    previousModel,      // [, P
    nextWeapon,         // V: a player's next weapon, then none (app/viewer_weapon.h)
};

enum class ViewerInputKind {
    key,
    keyRepeat,  // a key held down: steps and rates repeat, toggles (Space, W, H) do not
    turn,       // left drag: dx, dy in pixels
    pan,        // right or middle drag: dx, dy in pixels (y grows downwards, as on screen)
    wheel,      // dy in notches, positive away from the user: nearer
    drop,       // paths[0 .. pathCount - 1], UTF-8
    // What the shells send for the pointer; the viewer makes the drags (turn, pan) of them.
    pointer,  // the pointer is at (dx, dy) in window pixels (y down), `buttons` held after it
    buttons,  // a button went down or up: `buttons` held now, the pointer where it last was
};

// The buttons of a pointer event, as a mask.
const int32_t kLeftButton = 1;
const int32_t kRightButton = 2;
const int32_t kMiddleButton = 4;

struct ViewerInput {
    ViewerInputKind kind;
    ViewerKey key;
    double dx;
    double dy;
    const char* const* paths;
    int32_t pathCount;
    int32_t buttons;
};

inline ViewerInput KeyInput(ViewerKey key, bool repeated = false) {
    return ViewerInput{
        repeated ? ViewerInputKind::keyRepeat : ViewerInputKind::key, key, 0, 0, nullptr, 0, 0};
}

inline ViewerInput MotionInput(ViewerInputKind kind, double dx, double dy) {
    return ViewerInput{kind, ViewerKey::playPause, dx, dy, nullptr, 0, 0};
}

inline ViewerInput DropInput(const char* const* paths, int32_t pathCount) {
    return ViewerInput{ViewerInputKind::drop, ViewerKey::playPause, 0, 0, paths, pathCount, 0};
}

inline ViewerInput PointerInput(double x, double y, int32_t buttons) {
    return ViewerInput{ViewerInputKind::pointer, ViewerKey::playPause, x, y, nullptr, 0, buttons};
}

inline ViewerInput ButtonsInput(int32_t buttons) {
    return ViewerInput{ViewerInputKind::buttons, ViewerKey::playPause, 0, 0, nullptr, 0, buttons};
}

// Where the pointer was and which buttons were held, as the last pointer events said.
struct ViewerPointer {
    double x = 0;
    double y = 0;
    int32_t buttons = 0;
    int32_t known = 0;  // 0 until the first pointer event gave a position
};

// The drag a pointer or buttons event makes, into *drag: a turn while the left button was held
// since the previous event, else a pan while the right or middle one was; the distance is from
// the previous event's position. Returns 0 (no drag) when no button was held across the event,
// the pointer did not move or its position is not yet known. Updates *pointer.
int32_t DragOfPointer(ViewerPointer* pointer, const ViewerInput& event, ViewerInput* drag);

// What the viewer asks of its platform. Any function may be null: no upload gives no texture
// (with the reason "cannot be uploaded"), the others are then not called.
struct ViewerPlatform {
    // The image at path as a texture; its name, or 0 with a one-line reason (size bytes). The
    // path of a skin in the game's data may be an archive's member, ARCHIVE:PATH.
    unsigned int (*uploadSkin)(const char* path, char* reason, size_t size, void* context);
    void (*releaseSkin)(unsigned int texture, void* context);
    // A newly opened model's title (its file name, or archive:path; UTF-8).
    void (*setTitle)(const char* title, void* context);
    // Each new reason line as it is set, for a console (the reason line is drawn regardless).
    void (*report)(const char* line, void* context);
    void* context;
    // As uploadSkin, for an image's bytes in memory (a skin inside an archive); may be null.
    unsigned int (*uploadSkinBytes)(const unsigned char* bytes, size_t count, char* reason,
                                    size_t size, void* context);
};

struct Viewer {
    ViewerPlatform platform = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    int32_t active = 0;
    int32_t wireframe = 0;
    int32_t showHelp = 0;
    int32_t width = 640;  // the window's client size, for framing and the text's wrapping
    int32_t height = 480;
    ViewerCamera camera;
    ViewerPointer pointer;
    Playback playback;
    Model model = {};
    // An opened model's frames are prepared as they are first shown (normals, scaling), the
    // first animation's before the first picture; prepareWhole 1 prepares all on open instead.
    FramePreparation preparation;
    int32_t prepareWhole = 0;
    // UTF-8, a path or ARCHIVE:PATH; empty for the model the specified start loaded.
    std::string modelPath;
    unsigned int skinTexture = 0;        // the texture drawn, 0 for none
    std::vector<std::string> skinPaths;  // the skins S steps through, in order
    int32_t skinIndex = -1;              // which of them is drawn; -1 for none of them
    PoseScratch scratch = {nullptr, 0};
    Pose pose = {0, 0, 0.0, 0};
    const ModelVertex* vertices = nullptr;  // the pose to draw; null draws nothing
    ViewerWeapons weapons;                  // a player's weapons, drawn with the body
    char statusLine[256] = {};              // "run  3/6  run3  10 fps  skin base.tga"
    char reasonLine[1024] = {};             // the file that could not be used, and why
};

// Loads the model (options->model, else the default tris.md2) with its skin (options->skin,
// else the one the model names or the files beside it), frames it when a model was named, and
// makes the viewer active and playing. Returns 1 in every case: a model or skin that cannot be
// used is named on the reason line. The scene's own start-up (font, fixed state) is the caller's.
int StartViewer(Viewer* viewer, const ViewerOptions* options);

// One input. The first one makes the viewer active, taking over the model and skin that the
// specified start-up loaded into app (paused on the shown frame 0); pointer events count only
// when they make a drag (a pointer moved over the window is no input).
void HandleViewerInput(Viewer* viewer, const ViewerInput& input);

// Once per frame of an active viewer, with the counter reading and its ticks per second: moves
// the clock on while playing, and sets the pose to draw and the status line.
void AdvanceViewer(Viewer* viewer, int64_t reading, int64_t frequency);

// 1 while nothing changes without input: the viewer is active and not playing (or stopped at
// the end of an animation that does not loop). The shells then wait for events.
int ViewerIsIdle(const Viewer& viewer);

// What DrawViewerScene draws of the record: its model, skin, pose, camera and lines, and the
// table of keys while H has it shown. Points into the record.
ViewerDrawing DrawingOfViewer(const Viewer& viewer);

// Frees what the record holds (model, scratch; the skin through the platform).
void FreeViewer(Viewer* viewer);
