// The window procedure of the window class "OpenGL".
#pragma once

#include <windows.h>

// Starts the frame-rate timing on WM_CREATE, stores the client size and applies the projection
// on WM_SIZE, posts the quit message with code 0 on WM_CLOSE and on Escape in WM_KEYDOWN. Every
// message then goes to DefWindowProcA, whose result is returned.
LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
