// The start-up failure box of the Windows shell; see app/win32/report.h.
#include "app/win32/report.h"

#include <windows.h>

#include "app/app_state.h"

void ReportFailure(const char* text) {
    // The result tells only which button closed the box; there is just the one.
    MessageBoxA(app.hWnd, text, "ERROR", MB_OK);
}
