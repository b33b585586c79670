// The window's OpenGL rendering context; see app/win32/context.h.
#include "app/win32/context.h"

#include <windows.h>

#include "app/app_state.h"
#include "app/win32/report.h"

namespace {

// A double-buffered RGBA window format with 32 colour bits and a 24-bit depth buffer; every
// other count, shift and mask is 0 and the layer is the main plane.
PIXELFORMATDESCRIPTOR PixelFormatRequest() {
    PIXELFORMATDESCRIPTOR request = {};
    request.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 32;
    request.cDepthBits = 24;
    return request;
}

}  // namespace

int SetupContext() {
    const PIXELFORMATDESCRIPTOR request = PixelFormatRequest();

    // Not tested: ChoosePixelFormat is the first step that can report a failure.
    app.hDC = GetDC(app.hWnd);

    const int format = ChoosePixelFormat(app.hDC, &request);
    if (format == 0) {
        ReportFailure("ChoosePixelFormat Failed.");
        return 0;
    }
    if (SetPixelFormat(app.hDC, format, &request) == 0) {
        ReportFailure("SetPixelFormat Failed.");
        return 0;
    }
    // Stored before the test, so that ReleaseContext deletes whatever was created.
    app.hRC = wglCreateContext(app.hDC);
    if (app.hRC == nullptr) {
        ReportFailure("wglCreateContext Failed.");
        return 0;
    }
    if (wglMakeCurrent(app.hDC, app.hRC) == 0) {
        ReportFailure("wglMakeCurrent Failed.");
        return 0;
    }
    return 1;
}

void ReleaseContext() {
    // Unconditional: after a failed set-up hRC may be null, and after a window close the window
    // is already gone; those calls then fail harmlessly.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(app.hRC);
    ReleaseDC(app.hWnd, app.hDC);
}
