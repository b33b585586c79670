// The viewer's frame beside the specified one: the model in a given pose under the viewer's
// camera (optionally as wireframe), then the scene's two text lines with the viewer's status line
// above them and, while a file could not be used, the reason line above that. Drawn from
// AppState's `viewer` record, with the rendering context current.
#pragma once

#include <cstddef>

#include "app/app_state.h"
#include "model/model.h"

// Text rows, in pixels from the bottom of the window: the scene's own two lines take 0 and 16.
const int statusLineY = 32;
const int reasonLineY = 48;

// Multiplies the model-view matrix by the camera's transform of model coordinates.
void ApplyViewerCamera(const ViewerCamera& camera);

// The model drawn from vertices (a frame's or a blended pose) with texture, under camera. With
// the fixed view's camera (ViewerCamera's defaults) it gives DrawModelInView's picture.
void DrawModelUnderCamera(const Model* model, unsigned int texture, const ModelVertex* vertices,
                          const ViewerCamera& camera);

// The viewer's start-up beside InitScene: builds the font, uploads font.tga (the working
// directory's, else the program folder's) and sets the fixed OpenGL state. The model and skin
// are the viewer's to load.
void InitViewerScene();

// Uploads the image at path as a texture; returns its name, or 0 with a one-line reason in
// reason (size bytes).
unsigned int UploadSkin(const char* path, char* reason, size_t size);

// Releases a texture that UploadSkin made.
void ReleaseTexture(unsigned int texture);

// One frame of the viewer from app.viewer, app.model and app.modelTexture.
void DrawViewerScene();
