// The viewer's frame beside the specified one: the model in the viewer's pose under its camera
// (optionally as wireframe), then the scene's two text lines with the viewer's status line above
// them and, while a file could not be used, the reason line above that, wrapped to the window's
// width; the table of keys over the picture while it is asked for. Drawn from a ViewerDrawing
// (what the viewer's record shows, app/viewer.h makes it) with the rendering context current;
// the font and size come from AppState.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "model/model.h"
#include "scene/camera.h"
#include "scene/figure.h"

// Text rows, in pixels from the bottom of the window: the scene's own two lines take 0 and 16.
const int statusLineY = 32;
const int reasonLineY = 48;

// The viewer's start-up beside InitScene: builds the font, uploads font.tga (the working
// directory's, else the program folder's) and sets the fixed OpenGL state. The model and skin
// are the viewer's to load.
void InitViewerScene();

// Uploads the image at path (a file, or ARCHIVE:PATH for a member of an archive) as a texture;
// returns its name, or 0 with a one-line reason in reason (size bytes). The context is not
// used: these two are ViewerPlatform's functions.
unsigned int UploadSkin(const char* path, char* reason, size_t size, void* context);

// As UploadSkin, for an image's bytes in memory (ViewerPlatform's uploadSkinBytes).
unsigned int UploadSkinBytes(const unsigned char* bytes, size_t count, char* reason, size_t size,
                             void* context);

// Releases a texture that UploadSkin made.
void ReleaseTexture(unsigned int texture, void* context);

// The lines a text of `text` takes at most `columns` characters a line: its own line breaks,
// and long lines cut at the last space that fits (or at `columns` when none does).
std::vector<std::string> WrapText(const char* text, size_t columns);

// What one frame of the viewer shows. The pointers stay the caller's.
struct ViewerDrawing {
    const Model* model;
    unsigned int texture;         // 0 draws untextured
    const ModelVertex* vertices;  // the pose; null draws no model
    ViewerCamera camera;
    int32_t wireframe;
    const char* statusLine;
    const char* reasonLine;  // empty for none
    const char* helpText;    // null while the table of keys is not shown
    FigurePart companion;    // a player's weapon drawn with the model; its model null for none
};

// One frame of the viewer.
void DrawViewerScene(const ViewerDrawing& drawing, const AppState& state);
