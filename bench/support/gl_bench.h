// The start of a benchmark program that draws off screen: Google Benchmark reads its arguments,
// an off-screen OpenGL context is made, and the projection is set for its sides as the viewer
// sets it. The caller owns the context (DestroyOffscreenGL at the end). Each function says on
// stderr why it failed, after the program's name, and returns 0; main then returns 1.
#pragma once

#include "tools/offscreen/offscreen_gl.h"

// Initialises Google Benchmark from the command line, makes a width x height context in *gl
// and sizes the view to it. Returns 1, or 0 on an unknown argument or when there is no context.
int StartGLBenchmark(const char* program, int* argc, char** argv, int width, int height,
                     OffscreenGL* gl);

// Makes folder the working folder (the viewer reads its default assets from there); 1 or 0.
int EnterFolder(const char* program, const char* folder);
