// The scene: start-up (font, images, model, fixed OpenGL state) and the drawing of one frame.
// Both run with the rendering context current, on the shell's one thread.
#pragma once

// Builds the font, uploads "font.tga" and "base.tga", loads "tris.md2" and sets the fixed
// OpenGL state. Returns 1 in every case.
int InitScene();

// Draws one frame into the back buffer: the model, then the error line and the frame-rate line.
void DrawScene();
