// The interactive viewer, shared by both shells and free of platform calls: which model and skin
// are shown, the animation clock and pose, the camera, wireframe, and the status and reason lines
// that the scene draws from AppState's `viewer` record. Each shell only turns its platform's
// events into the abstract inputs below and calls HandleViewerInput; once per frame the shared
// DrawFrame calls AdvanceViewer with the frame-rate clock's reading.
//
// Nothing happens here until the viewer is active: StartViewer (the program got arguments) or
// the first input makes it so; until then the shells run the specified program unchanged. A
// model or skin that cannot be used never stops the viewer: the previous one stays and the
// reason line names the file and the reader's reason until the next successful load.
#pragma once

#include <cstdint>
#include <vector>

#include "app/command_line.h"
#include "model/animation.h"
#include "model/pose.h"

enum class ViewerKey {
    playPause,          // Space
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
};

enum class ViewerInputKind {
    key,
    keyRepeat,  // a key held down: steps and rates repeat, toggles (Space, W) do not flip again
    turn,   // left drag: dx, dy in pixels
    pan,    // right or middle drag: dx, dy in pixels (y grows downwards, as on screen)
    wheel,  // dy in notches, positive away from the user: nearer
    drop,   // paths[0 .. pathCount - 1], UTF-8
};

struct ViewerInput {
    ViewerInputKind kind;
    ViewerKey key;
    double dx;
    double dy;
    const char* const* paths;
    int32_t pathCount;
};

inline ViewerInput KeyInput(ViewerKey key, bool repeated = false) {
    return ViewerInput{repeated ? ViewerInputKind::keyRepeat : ViewerInputKind::key, key, 0, 0,
                       nullptr, 0};
}

inline ViewerInput MotionInput(ViewerInputKind kind, double dx, double dy) {
    return ViewerInput{kind, ViewerKey::playPause, dx, dy, nullptr, 0};
}

inline ViewerInput DropInput(const char* const* paths, int32_t pathCount) {
    return ViewerInput{ViewerInputKind::drop, ViewerKey::playPause, 0, 0, paths, pathCount};
}

// Playback rates, in keyframes per second: the files' keyframes were made for 10 a second.
const double defaultRate = 10;
const double slowestRate = defaultRate / 64;
const double fastestRate = defaultRate * 64;

// The state of playback, for the viewer and its tests. position counts keyframes from the
// current animation's first, with the fraction being the blend towards the next.
struct ViewerPlayback {
    std::vector<ModelAnimation> animations;
    int32_t animation = 0;
    double position = 0;
    int32_t playing = 0;
    double rate = defaultRate;
    int64_t lastReading = 0;
    int32_t hasReading = 0;
    PoseScratch scratch = {nullptr, 0};
    Pose pose = {0, 0, 0.0, 0};
};

extern ViewerPlayback playback;

// Instead of InitScene when the program got arguments: builds the font, uploads font.tga (the
// working directory's, else the program folder's), loads the model (options->model, else the
// default tris.md2) with its skin (options->skin, else the one the model names or the files
// beside it), sets the fixed OpenGL state, and makes the viewer active and playing. Returns 1 in
// every case: a model or skin that cannot be used is named on the reason line.
int StartViewer(const ViewerOptions* options);

// One input; makes the viewer active first when it is not (paused on the shown frame 0).
void HandleViewerInput(const ViewerInput& input);

// Once per frame of an active viewer, with the counter reading and its ticks per second: moves
// the clock on while playing, and sets the pose to draw and the status line.
void AdvanceViewer(int64_t reading, int64_t frequency);

// Frees what the viewer holds beside the model (scratch, animation table) and sets playback and
// app.viewer back to their start; for tests that run the viewer more than once.
void ResetViewer();
