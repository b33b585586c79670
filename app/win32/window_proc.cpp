// The window procedure of the Windows shell; see app/win32/window_proc.h. It runs nested inside
// the window functions that WinMain calls, on the same thread, never in the middle of a frame,
// and keeps no state of its own: it writes timerFrequency, lastTime, width and height of app.
#include "app/win32/window_proc.h"

#include "app/app_state.h"
#include "app/view.h"

namespace {

void StartFrameTiming() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    app.timerFrequency = frequency.QuadPart;

    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    app.lastTime = now.QuadPart;
}

// The two halves of lParam are unsigned 16-bit sizes, so the stored size is never negative. The
// kind of change in wParam (restored, minimised, maximised) does not matter: a minimised window
// reports 0 by 0 and ResizeView copes with that.
void StoreClientSize(LPARAM lParam) {
    app.width = LOWORD(lParam);
    app.height = HIWORD(lParam);
    ResizeView(app.width, app.height);
}

}  // namespace

LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) StartFrameTiming();
    if (message == WM_SIZE) StoreClientSize(lParam);
    // Both ways out post the quit message, which the loop takes like any other.
    if (message == WM_CLOSE) PostQuitMessage(0);
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) PostQuitMessage(0);

    // Also for the four above: the default handling lets the creation go on and destroys the
    // window on WM_CLOSE.
    return DefWindowProcA(hWnd, message, wParam, lParam);
}
