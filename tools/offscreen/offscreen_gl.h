// An OpenGL context without a display: EGL on Mesa's surfaceless platform with a pbuffer of the
// requested size as its framebuffer (RGBA 8 bits each, 24-bit depth). Fixed function, GLU,
// feedback mode and glReadPixels all work on it. Used by md2render, the GL tests and the
// benchmarks; Linux only.
#pragma once

struct OffscreenGL {
    void* display;
    void* context;
    void* surface;
    int width;
    int height;
};

// Creates the context and makes it current on the calling thread. Returns 1, or 0 with *reason
// naming the EGL step that failed (a static string).
int CreateOffscreenGL(int width, int height, OffscreenGL* gl, const char** reason);

// Releases the context and its surface; the display stays initialised for the next context.
void DestroyOffscreenGL(OffscreenGL* gl);
