// AppState: the one process-wide state of the viewer, owned by the application shell and alive
// for the whole run. The shell, the scene and the overlay read and write its fields; everything
// runs on one thread, so nothing is locked.
//
// No platform header is included here: the three Win32 handles are declared through the handle
// structs that <windows.h> itself uses, so the scene can share this record without seeing Win32.
#pragma once

#include <cstdint>

#include "model/model.h"

struct HWND__;
struct HDC__;
struct HGLRC__;

// The camera of the viewer's turning, moving and framing. The model is turned as in the fixed view,
// then by yaw (degrees about the eye's vertical) and pitch (about its horizontal), about the point
// `target` of the model, which sits `distance` in front of the eye and `pan` beside it. The
// values below are the fixed view itself.
struct ViewerCamera {
    Vec3 target = {0, 0, 0};  // model coordinates
    double distance = 1;
    double panX = 0;
    double panY = 0;
    double yaw = 0;
    double pitch = 0;
    int32_t moved = 0;        // 0 while the camera is the fixed view (R puts it back)
};

// What the viewer draws beside the specified program: set up by app/viewer, drawn by the scene.
// Nothing here is used while `active` is 0, which it stays when the program runs without
// arguments and gets no input but Escape.
struct ViewerPicture {
    int32_t active = 0;
    int32_t wireframe = 0;
    ViewerCamera camera;
    const ModelVertex* vertices = nullptr;  // the pose to draw; null draws nothing
    char statusLine[160] = {};              // "run  3/6  run3  10 fps"
    char reasonLine[480] = {};              // the file that could not be used, and why
};

struct AppState {
    HWND__* hWnd = nullptr;        // the window
    HDC__* hDC = nullptr;          // the window's device context
    HGLRC__* hRC = nullptr;        // the OpenGL rendering context
    int32_t quit = 0;              // set once, never cleared; the loop runs while it is 0
    int32_t frameCount = 0;        // frames presented since the current measurement began
    char fpsText[256] = {};        // the frame-rate line, empty until the first measurement
    int64_t timerFrequency = 0;    // performance-counter ticks per second
    int64_t lastTime = 0;          // counter reading at the start of the current measurement
    int32_t width = 640;           // client size in pixels
    int32_t height = 480;
    uint32_t fontBase = 0;         // from Font_Build
    uint32_t fontTexture = 0;      // from TGA_UploadImage("font.tga")
    uint32_t modelTexture = 0;     // from TGA_UploadImage("base.tga")
    Model model = {};
    int32_t savedBlendSrc = 0;     // blend factors saved by BeginOverlay
    int32_t savedBlendDst = 0;
    char programFolder[1024] = {};  // UTF-8, ending in a separator; default files missing from
                                    // the working directory are taken from here
    ViewerPicture viewer;
};

extern AppState app;
