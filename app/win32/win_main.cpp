// The Windows shell's entry point: start-up, the idle loop with the frame-rate measurement, and
// shutdown, in the order they run. Everything runs on this one thread; WndProc runs nested inside
// the window functions called here, so app needs no lock.
//
// Exit status: the code carried by WM_QUIT (0 after Escape or a close). A start-up that stops
// early returns 1: a failed class registration or window creation (after its own box, with
// nothing to release yet), a failed SetupContext (which has shown its box) or a failed
// InitScene (no box of its own); the last two still release the context and destroy the window.
//
// The command line is read as UTF-16 (GetCommandLineW) and handed to the shared viewer as UTF-8:
// without arguments the specified program runs; `md2view [MODEL] [--skin IMAGE]` starts the
// interactive viewer with the model's file name (archive:path for an archive's member) as the
// title. --help and --version show their text in a box and end with 0; bad usage shows the
// message and the usage in a box and ends with 2 (a windowed program has no console). The
// window accepts dropped files (WndProc).
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/command_line.h"
#include "app/frame.h"
#include "app/view.h"
#include "app/viewer.h"
#include "app/viewer_archive.h"
#include "app/win32/context.h"
#include "app/win32/report.h"
#include "app/win32/text.h"
#include "app/win32/window_proc.h"
#include "base/program_folder.h"
#include "scene/scene.h"
#include "scene/viewer_scene.h"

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

    return CreateWindowExA(0, windowName, windowName, windowStyle | WS_CLIPSIBLINGS, CW_USEDEFAULT,
                           CW_USEDEFAULT, rect.right - rect.left, rect.bottom - rect.top, nullptr,
                           nullptr, instance, nullptr);
}

int64_t ReadCounter() {
    LARGE_INTEGER reading;
    QueryPerformanceCounter(&reading);
    return reading.QuadPart;
}

void Present(void*) { SwapBuffers(app.hDC); }

// The program's arguments in UTF-8, the program itself first.
std::vector<std::string> ReadArguments() {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

// The folder of the running program, ending in a separator, into app.programFolder; left empty
// when it cannot be read.
void StoreProgramFolder() {
    wchar_t path[MAX_PATH * 4];
    const DWORD capacity = DWORD(sizeof path / sizeof path[0]);
    const DWORD length = GetModuleFileNameW(nullptr, path, capacity);
    // A path that fills the buffer was cut (and is then not terminated): no folder.
    if (length == 0 || length >= capacity) return;
    const std::string program = Utf8(path);
    // The whole path was read, so it is given a buffer it does not fill.
    FolderOfProgramPath(program.c_str(), long(program.size()), program.size() + 2,
                        app.programFolder, sizeof app.programFolder);
}

void ShowText(const char* text, UINT icon) {
    MessageBoxW(nullptr, Wide(text).c_str(), L"md2view", MB_OK | icon);
}

// The interactive viewer swaps with the display's refresh where the driver offers the
// extension; the specified program's loop never waits.
void SwapWithTheDisplay() {
    typedef BOOL(WINAPI * SwapIntervalFunction)(int);
    const SwapIntervalFunction swapInterval = reinterpret_cast<SwapIntervalFunction>(
        reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT")));
    if (swapInterval) swapInterval(1);
}

void SetTitle(const char* title, void*) { SetWindowTextW(app.hWnd, Wide(title).c_str()); }

// One message per pass, a frame only when the queue is empty; the specified program never waits,
// sleeps or yields. A paused viewer has nothing new to draw: after its frame it waits for the
// next message.
// Returns the code carried by WM_QUIT.
int RunLoop(Viewer* viewer) {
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
            DrawFrame(viewer, Present, nullptr, ReadCounter);
            // The frame shows the paused state; the next comes after the next message.
            if (ViewerIsIdle(*viewer)) WaitMessage();
        }
    }
    return static_cast<int>(message.wParam);
}

}  // namespace

// The command line is read with GetCommandLineW, not from lpCmdLine (which is in the ANSI code
// page); the requested show state is not read: the window is shown with SW_SHOW.
//
// Floating-point arithmetic is evaluated in double precision (a 53-bit significand). On x86-64
// the compiler uses SSE2, where every double operation rounds to 53 bits whatever the x87
// control word holds, so nothing is set here at start-up. SSE2 does not widen float operations
// by itself: arithmetic on float values is written with its operands cast to double.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    const std::vector<std::string> arguments = ReadArguments();
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    ViewerOptions options;
    char message[2048];
    switch (ParseCommandLine(int(argv.size()), argv.data(), &options, message, sizeof message)) {
    case CommandLineOutcome::help:
    case CommandLineOutcome::version: ShowText(message, MB_ICONINFORMATION); return 0;
    case CommandLineOutcome::badUsage: ShowText(message, MB_ICONERROR); return badUsageStatus;
    case CommandLineOutcome::run: break;
    }
    const bool withArguments = argv.size() > 1;
    StoreProgramFolder();
    Viewer viewer;  // the interactive viewer's record, for the whole run
    viewer.platform =
        ViewerPlatform{UploadSkin, ReleaseTexture, SetTitle, nullptr, nullptr, UploadSkinBytes};
    SetWindowViewer(&viewer);

    if (RegisterWindowClass(instance) == 0) {
        ReportFailure("RegisterClassA Failed.");
        return startupFailedStatus;
    }
    app.hWnd = CreateMainWindow(instance);
    if (app.hWnd == nullptr) {
        ReportFailure("CreateWindowExA Failed.");
        return startupFailedStatus;
    }
    if (options.model) SetWindowTextW(app.hWnd, Wide(ViewerTitle(options.model).c_str()).c_str());
    DragAcceptFiles(app.hWnd, TRUE);
    ShowWindow(app.hWnd, SW_SHOW);
    SetForegroundWindow(app.hWnd);

    if (SetupContext() == 0) app.quit = 1;
    // Size messages before this had no context to act on; this sets the first frame's projection
    // for the size they stored (640 by 480 if none came).
    if (app.quit == 0) ResizeView(app.width, app.height);
    if (app.quit == 0 && StartProgram(&viewer, &options, withArguments) == 0) app.quit = 1;
    if (app.quit == 0 && withArguments) SwapWithTheDisplay();

    int status = startupFailedStatus;
    if (app.quit == 0) status = RunLoop(&viewer);

    // After a close the window is already gone; these calls then find no window.
    ReleaseContext();
    DestroyWindow(app.hWnd);
    SetWindowViewer(nullptr);
    return status;
}
