// The Windows shell's entry point: start-up, the idle loop with the frame-rate measurement, and
// shutdown, in the order they run. Everything runs on this one thread; WndProc runs nested inside
// the window functions called here, so app needs no lock.
//
// Exit status: the code carried by WM_QUIT (0 after Escape or a close). A start-up that stops
// early returns 1: a failed class registration or window creation (after its own box, with
// nothing to release yet), a failed SetupContext (which has shown its box) or a failed
// InitScene (no box of its own); the last two still release the context and destroy the window.
#include <windows.h>

#include "app/app_state.h"
#include "app/frame_rate.h"
#include "app/view.h"
#include "app/win32/context.h"
#include "app/win32/report.h"
#include "app/win32/window_proc.h"
#include "scene/scene.h"

namespace {

const char* const windowName = "OpenGL";  // the class name and the window title
const DWORD windowStyle = WS_OVERLAPPEDWINDOW;
const int startupFailedStatus = 1;

ATOM RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSA windowClass = {};
    // CS_OWNDC: the device context taken once by SetupContext serves every buffer swap.
    windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WndProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = windowName;
    return RegisterClassA(&windowClass);
}

// WndProc's WM_CREATE runs inside CreateWindowExA and starts the first measurement.
HWND CreateMainWindow(HINSTANCE instance) {
    // The outer size of a window whose client area is width by height (640 by 480: no size
    // message has arrived yet).
    RECT rect = {0, 0, app.width, app.height};
    AdjustWindowRect(&rect, windowStyle, FALSE);

    return CreateWindowExA(0, windowName, windowName, windowStyle | WS_CLIPSIBLINGS,
                           CW_USEDEFAULT, CW_USEDEFAULT, rect.right - rect.left,
                           rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
}

int64_t ReadCounter() {
    LARGE_INTEGER reading;
    QueryPerformanceCounter(&reading);
    return reading.QuadPart;
}

// On the idle pass that presents the 21st frame the rate is measured; the counter is read again
// after the formatting, so the measurement's own cost lies outside every measurement.
void DrawFrame() {
    DrawScene();
    SwapBuffers(app.hDC);
    if (CountPresentedFrame(&app)) {
        EndMeasurement(&app, ReadCounter());
        app.lastTime = ReadCounter();
    }
}

// One message per pass, a frame only when the queue is empty; never waits, sleeps or yields.
// Returns the code carried by WM_QUIT.
int RunLoop() {
    MSG message = {};
    while (app.quit == 0) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                app.quit = 1;
            } else {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        } else {
            DrawFrame();
        }
    }
    return static_cast<int>(message.wParam);
}

}  // namespace

// The command line and the requested show state are not read; the window is shown with SW_SHOW.
//
// Floating-point arithmetic is evaluated in double precision (a 53-bit significand). On x86-64
// the compiler uses SSE2, where every double operation rounds to 53 bits whatever the x87
// control word holds, so nothing is set here at start-up. SSE2 does not widen float operations
// by itself: arithmetic on float values is written with its operands cast to double.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (RegisterWindowClass(instance) == 0) {
        ReportFailure("RegisterClassA Failed.");
        return startupFailedStatus;
    }
    app.hWnd = CreateMainWindow(instance);
    if (app.hWnd == nullptr) {
        ReportFailure("CreateWindowExA Failed.");
        return startupFailedStatus;
    }
    ShowWindow(app.hWnd, SW_SHOW);
    SetForegroundWindow(app.hWnd);

    if (SetupContext() == 0) app.quit = 1;
    // Size messages before this had no context to act on; this sets the first frame's projection
    // for the size they stored (640 by 480 if none came).
    if (app.quit == 0) ResizeView(app.width, app.height);
    if (app.quit == 0 && InitScene() == 0) app.quit = 1;

    int status = startupFailedStatus;
    if (app.quit == 0) status = RunLoop();

    // After a close the window is already gone; these calls then find no window.
    ReleaseContext();
    DestroyWindow(app.hWnd);
    return status;
}
