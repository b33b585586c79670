/* A window that takes dropped files and prints each one's path on stderr, one a line: the
 * target on which the harness's drop (XDND, which Wine's X11 driver turns into WM_DROPFILES)
 * is checked under Wine. Escape ends it with 0. Nothing here fails but the window's creation,
 * which ends it with 1. */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>

static void PrintDroppedFiles(HDROP drop) {
    char path[MAX_PATH];
    UINT count = DragQueryFileA(drop, 0xFFFFFFFF, NULL, 0);
    for (UINT i = 0; i < count; ++i) {
        if (DragQueryFileA(drop, i, path, MAX_PATH)) fprintf(stderr, "dropped %s\n", path);
    }
    fflush(stderr);
    DragFinish(drop);
}

static LRESULT CALLBACK DropTargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DROPFILES) {
        PrintDroppedFiles((HDROP)wParam);
        return 0;
    }
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    (void)previous;
    (void)commandLine;
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = DropTargetProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "DropTarget";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(WS_EX_ACCEPTFILES, "DropTarget", "drop target",
                                  WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, NULL, NULL, instance, NULL);
    if (!window) return 1;
    ShowWindow(window, show);
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
