// The window procedure of the Windows shell; see app/win32/window_proc.h. It runs nested inside
// the window functions that WinMain calls, on the same thread, never in the middle of a frame.
// It writes timerFrequency, lastTime, width and height of app and keeps nothing of its own:
// keys, pointer positions with their buttons, the wheel and drops go to the shared viewer as
// portable inputs.
#include "app/win32/window_proc.h"

#include <windowsx.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/view.h"
#include "app/viewer.h"
#include "app/win32/text.h"

namespace {

Viewer* viewer = nullptr;  // WinMain's record, handed over with SetWindowViewer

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

// The viewer's key for a virtual key; 0 when the key means nothing to the viewer.
int TranslateKey(WPARAM virtualKey, ViewerKey* viewerKey) {
    if (virtualKey == 'S') {
        *viewerKey =
            (GetKeyState(VK_SHIFT) & 0x8000) ? ViewerKey::previousSkin : ViewerKey::nextSkin;
        return 1;
    }
    struct Entry {
        WPARAM virtualKey;
        ViewerKey viewerKey;
    };
    static const Entry table[] = {
        {VK_SPACE, ViewerKey::playPause},
        {VK_LEFT, ViewerKey::stepBack},
        {VK_RIGHT, ViewerKey::stepForward},
        {VK_UP, ViewerKey::previousAnimation},
        {VK_PRIOR, ViewerKey::previousAnimation},
        {VK_DOWN, ViewerKey::nextAnimation},
        {VK_NEXT, ViewerKey::nextAnimation},
        {VK_OEM_PLUS, ViewerKey::faster},
        {VK_ADD, ViewerKey::faster},
        {VK_OEM_MINUS, ViewerKey::slower},
        {VK_SUBTRACT, ViewerKey::slower},
        {VK_HOME, ViewerKey::firstFrame},
        {'F', ViewerKey::frameModel},
        {'R', ViewerKey::resetView},
        {'W', ViewerKey::wireframe},
        {'H', ViewerKey::help},
        {VK_F1, ViewerKey::help},
        {VK_OEM_6, ViewerKey::nextModel},
        {'N', ViewerKey::nextModel},
        {VK_OEM_4, ViewerKey::previousModel},
        {'P', ViewerKey::previousModel},
        {'V', ViewerKey::nextWeapon},
    };
    for (const Entry& e : table) {
        if (e.virtualKey == virtualKey) {
            *viewerKey = e.viewerKey;
            return 1;
        }
    }
    return 0;
}

// Bit 30 of a key message's lParam says the key was already down: a repeat.
void PressKey(WPARAM virtualKey, LPARAM lParam) {
    ViewerKey viewerKey;
    if (TranslateKey(virtualKey, &viewerKey))
        HandleViewerInput(viewer, KeyInput(viewerKey, (lParam & (LPARAM(1) << 30)) != 0));
}

int32_t ButtonMask(WPARAM buttons) {
    return (buttons & MK_LBUTTON ? kLeftButton : 0) | (buttons & MK_RBUTTON ? kRightButton : 0) |
           (buttons & MK_MBUTTON ? kMiddleButton : 0);
}

// A pointer message with its position and the buttons held after it; the viewer makes the
// drags of them.
void SendPointer(WPARAM buttons, LPARAM lParam) {
    HandleViewerInput(
        viewer, PointerInput(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), ButtonMask(buttons)));
}

// A move without a button held is nothing to the viewer (each press brings its own position).
void MovePointer(WPARAM buttons, LPARAM lParam) {
    if (ButtonMask(buttons) != 0) SendPointer(buttons, lParam);
}

// A drag goes on when the pointer leaves the window: the window keeps the pointer's moves until
// the last button is let go.
void StartDrag(HWND window, WPARAM buttons, LPARAM lParam) {
    SetCapture(window);
    SendPointer(buttons, lParam);
}

void EndDrag(WPARAM buttonsStillDown, LPARAM lParam) {
    if (!(buttonsStillDown & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) ReleaseCapture();
    SendPointer(buttonsStillDown, lParam);
}

void TurnWheel(WPARAM wParam) {
    const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    if (delta != 0)
        HandleViewerInput(viewer, MotionInput(ViewerInputKind::wheel, 0, delta / 120.0));
}

void DropFiles(HDROP drop) {
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    std::vector<std::string> paths;
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(size_t(length) + 1, L'\0');
        DragQueryFileW(drop, i, &path[0], length + 1);
        paths.push_back(Utf8(path.c_str()));
    }
    DragFinish(drop);
    std::vector<const char*> names;
    for (const std::string& path : paths) names.push_back(path.c_str());
    if (!names.empty()) HandleViewerInput(viewer, DropInput(names.data(), int32_t(names.size())));
}

}  // namespace

void SetWindowViewer(Viewer* record) { viewer = record; }

LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) StartFrameTiming();
    if (message == WM_SIZE) StoreClientSize(lParam);
    // Both ways out post the quit message, which the loop takes like any other.
    if (message == WM_CLOSE) PostQuitMessage(0);
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) PostQuitMessage(0);

    // The viewer's inputs.
    if (!viewer) return DefWindowProcA(hWnd, message, wParam, lParam);
    if (message == WM_KEYDOWN && wParam != VK_ESCAPE) PressKey(wParam, lParam);
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN)
        StartDrag(hWnd, wParam, lParam);
    if (message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP)
        EndDrag(wParam, lParam);
    if (message == WM_MOUSEMOVE) MovePointer(wParam, lParam);
    if (message == WM_MOUSEWHEEL) TurnWheel(wParam);
    if (message == WM_DROPFILES) DropFiles(reinterpret_cast<HDROP>(wParam));

    // Also for those above: the default handling lets the creation go on and destroys the
    // window on WM_CLOSE.
    return DefWindowProcA(hWnd, message, wParam, lParam);
}
