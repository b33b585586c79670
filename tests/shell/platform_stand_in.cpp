// The recording stand-in for the platform, and recorders for the view and the scene that the
// shell calls; see platform_stand_in.h.
#include "tests/shell/platform_stand_in.h"

#include <cstdio>

#include "app/app_state.h"
#include "app/view.h"
#include "app/viewer.h"
#include "scene/scene.h"
#include "scene/viewer_scene.h"

StandIn standIn;

namespace {

std::string Hex(uintptr_t value) {
    char text[32];
    snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string HandleName(const void* handle) {
    struct Named {
        const void* handle;
        const char* name;
    };
    const Named names[] = {
        {nullptr, "null"},         {standInInstance, "instance"}, {standInWindow, "window"},
        {standInDC, "dc"},         {standInContext, "context"},   {standInIcon, "icon"},
        {standInCursor, "cursor"}, {standInBrush, "brush"},
    };
    for (const Named& n : names) {
        if (n.handle == handle) return n.name;
    }
    return Hex(reinterpret_cast<uintptr_t>(handle));
}

std::string MessageName(UINT message) {
    struct Named {
        UINT message;
        const char* name;
    };
    const Named names[] = {
        {WM_CREATE, "WM_CREATE"},         {WM_DESTROY, "WM_DESTROY"},     {WM_SIZE, "WM_SIZE"},
        {WM_PAINT, "WM_PAINT"},           {WM_CLOSE, "WM_CLOSE"},         {WM_QUIT, "WM_QUIT"},
        {WM_KEYDOWN, "WM_KEYDOWN"},       {WM_KEYUP, "WM_KEYUP"},         {WM_CHAR, "WM_CHAR"},
        {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"}, {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
    };
    for (const Named& n : names) {
        if (n.message == message) return n.name;
    }
    return Hex(message);
}

// An atom-style resource name (IDI_..., IDC_...) or a real string.
std::string ResourceName(LPCSTR name) {
    if (name == IDI_WINLOGO) return "IDI_WINLOGO";
    if (name == IDC_ARROW) return "IDC_ARROW";
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
    return name;
}

std::string Text(LPCSTR text) { return text == nullptr ? "null" : text; }

std::string Call(const char* name, const std::vector<std::string>& arguments) {
    std::string call = name;
    call += "(";
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) call += ", ";
        call += arguments[i];
    }
    return call + ")";
}

void Record(const char* name, const std::vector<std::string>& arguments = {}) {
    standIn.trace.push_back(Call(name, arguments));
}

// The platform calling the window procedure of the registered class.
LRESULT Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    standIn.trace.push_back(WindowCall("WndProc", window, message, wParam, lParam));
    if (standIn.windowClass.lpfnWndProc == nullptr) return 0;
    return standIn.windowClass.lpfnWndProc(window, message, wParam, lParam);
}

void DeliverAll(HWND window, const std::vector<StandInPass>& messages) {
    for (const StandInPass& m : messages) Deliver(window, m.message, m.wParam, m.lParam);
}

}  // namespace

StandInPass MessagePass(UINT message, WPARAM wParam, LPARAM lParam) {
    return StandInPass{true, message, wParam, lParam};
}

StandInPass IdlePass() { return StandInPass{false, 0, 0, 0}; }

std::vector<StandInPass> IdlePasses(int count) {
    return std::vector<StandInPass>(static_cast<size_t>(count), IdlePass());
}

std::string WindowCall(const char* name, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Call(name, {HandleName(window), MessageName(message), Hex(wParam),
                       Hex(static_cast<uintptr_t>(lParam))});
}

LRESULT DefaultResultFor(UINT message) { return 0x7000 + static_cast<LRESULT>(message); }

ATOM WINAPI StandInRegisterClassA(const WNDCLASSA* windowClass) {
    Record("RegisterClassA", {Text(windowClass->lpszClassName)});
    standIn.windowClass = *windowClass;
    return standIn.registerClassResult;
}

HICON WINAPI StandInLoadIconA(HINSTANCE instance, LPCSTR name) {
    Record("LoadIconA", {HandleName(instance), ResourceName(name)});
    return standInIcon;
}

HCURSOR WINAPI StandInLoadCursorA(HINSTANCE instance, LPCSTR name) {
    Record("LoadCursorA", {HandleName(instance), ResourceName(name)});
    return standInCursor;
}

HGDIOBJ WINAPI StandInGetStockObject(int object) {
    Record("GetStockObject", {object == WHITE_BRUSH ? "WHITE_BRUSH" : std::to_string(object)});
    return standInBrush;
}

BOOL WINAPI StandInAdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
    Record("AdjustWindowRect",
           {"{" + std::to_string(rect->left) + ", " + std::to_string(rect->top) + ", " +
                std::to_string(rect->right) + ", " + std::to_string(rect->bottom) + "}",
            Hex(style), menu ? "TRUE" : "FALSE"});
    rect->left -= standIn.adjustLeft;
    rect->top -= standIn.adjustTop;
    rect->right += standIn.adjustRight;
    rect->bottom += standIn.adjustBottom;
    return TRUE;
}

HWND WINAPI StandInCreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                                   int x, int y, int width, int height, HWND parent, HMENU menu,
                                   HINSTANCE instance, LPVOID param) {
    auto position = [](int p) { return p == CW_USEDEFAULT ? "CW_USEDEFAULT" : std::to_string(p); };
    Record("CreateWindowExA",
           {Hex(exStyle), Text(className), Text(windowName), Hex(style), position(x), position(y),
            std::to_string(width), std::to_string(height), HandleName(parent), HandleName(menu),
            HandleName(instance), HandleName(param)});
    const HWND window = standIn.createWindowResult;
    if (window != nullptr) {
        Deliver(window, WM_CREATE, 0, 0);
        DeliverAll(window, standIn.creationMessages);
    }
    return window;
}

BOOL WINAPI StandInShowWindow(HWND window, int show) {
    Record("ShowWindow", {HandleName(window), std::to_string(show)});
    DeliverAll(window, standIn.showMessages);
    return FALSE;
}

BOOL WINAPI StandInSetForegroundWindow(HWND window) {
    Record("SetForegroundWindow", {HandleName(window)});
    return TRUE;
}

BOOL WINAPI StandInPeekMessageA(LPMSG message, HWND window, UINT first, UINT last, UINT remove) {
    Record("PeekMessageA", {message == nullptr ? "null" : "&message", HandleName(window),
                            std::to_string(first), std::to_string(last), Hex(remove)});
    standIn.peekCount += 1;
    StandInPass pass = MessagePass(WM_QUIT, endOfScriptCode);
    if (!standIn.passes.empty()) {
        pass = standIn.passes.front();
        standIn.passes.pop_front();
    }
    if (!pass.hasMessage) return FALSE;
    *message = MSG{};
    message->hwnd = pass.message == WM_QUIT ? nullptr : standInWindow;
    message->message = pass.message;
    message->wParam = pass.wParam;
    message->lParam = pass.lParam;
    return TRUE;
}

BOOL WINAPI StandInTranslateMessage(const MSG* message) {
    Record("TranslateMessage", {MessageName(message->message)});
    return FALSE;
}

LRESULT WINAPI StandInDispatchMessageA(const MSG* message) {
    Record("DispatchMessageA", {MessageName(message->message)});
    return Deliver(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL WINAPI StandInDestroyWindow(HWND window) {
    Record("DestroyWindow", {HandleName(window)});
    return TRUE;
}

LRESULT WINAPI StandInDefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    standIn.trace.push_back(WindowCall("DefWindowProcA", window, message, wParam, lParam));
    return DefaultResultFor(message);
}

void WINAPI StandInPostQuitMessage(int code) {
    Record("PostQuitMessage", {std::to_string(code)});
    // Taken before anything else still queued.
    standIn.passes.push_front(MessagePass(WM_QUIT, static_cast<WPARAM>(code)));
}

HDC WINAPI StandInGetDC(HWND window) {
    Record("GetDC", {HandleName(window)});
    return standInDC;
}

int WINAPI StandInReleaseDC(HWND window, HDC dc) {
    Record("ReleaseDC", {HandleName(window), HandleName(dc)});
    return 1;
}

int WINAPI StandInMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    Record("MessageBoxA", {HandleName(owner), Text(text), Text(caption), Hex(type)});
    standIn.messageBoxTexts.push_back(Text(text));
    return IDOK;
}

BOOL WINAPI StandInSwapBuffers(HDC dc) {
    Record("SwapBuffers", {HandleName(dc)});
    return TRUE;
}

int WINAPI StandInChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
    Record("ChoosePixelFormat", {HandleName(dc)});
    standIn.pixelFormatRequests.push_back(*request);
    return standIn.choosePixelFormatResult;
}

BOOL WINAPI StandInSetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request) {
    Record("SetPixelFormat", {HandleName(dc), std::to_string(format)});
    standIn.pixelFormatRequests.push_back(*request);
    return standIn.setPixelFormatResult;
}

HGLRC WINAPI StandInWglCreateContext(HDC dc) {
    Record("wglCreateContext", {HandleName(dc)});
    return standIn.createContextResult;
}

BOOL WINAPI StandInWglMakeCurrent(HDC dc, HGLRC context) {
    Record("wglMakeCurrent", {HandleName(dc), HandleName(context)});
    if (dc == nullptr && context == nullptr) return TRUE;
    return standIn.makeCurrentResult;
}

BOOL WINAPI StandInWglDeleteContext(HGLRC context) {
    Record("wglDeleteContext", {HandleName(context)});
    return context != nullptr;
}

BOOL WINAPI StandInQueryPerformanceCounter(LARGE_INTEGER* count) {
    Record("QueryPerformanceCounter");
    count->QuadPart = 0;
    if (!standIn.counterReadings.empty()) {
        count->QuadPart = standIn.counterReadings.front();
        standIn.counterReadings.pop_front();
    }
    return TRUE;
}

BOOL WINAPI StandInQueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    Record("QueryPerformanceFrequency");
    frequency->QuadPart = standIn.frequency;
    return TRUE;
}

BOOL WINAPI StandInGetMessageA(LPMSG message, HWND, UINT, UINT) {
    Record("GetMessageA");
    *message = MSG{};
    message->message = WM_QUIT;
    return FALSE;
}

BOOL WINAPI StandInWaitMessage() {
    Record("WaitMessage");
    return TRUE;
}

void WINAPI StandInSleep(DWORD milliseconds) { Record("Sleep", {std::to_string(milliseconds)}); }

BOOL WINAPI StandInSwitchToThread() {
    Record("SwitchToThread");
    return FALSE;
}

namespace {

std::string Utf8(const std::wstring& text) {
    std::string converted;
    for (wchar_t c : text) {
        if (c < 0x80) {
            converted += char(c);
        } else if (c < 0x800) {
            converted += char(0xC0 | (c >> 6));
            converted += char(0x80 | (c & 0x3F));
        } else {
            converted += char(0xE0 | (c >> 12));
            converted += char(0x80 | ((c >> 6) & 0x3F));
            converted += char(0x80 | (c & 0x3F));
        }
    }
    return converted;
}

void RecordAddition(const char* name, const std::vector<std::string>& arguments = {}) {
    standIn.additions.push_back(Call(name, arguments));
}

}  // namespace

LPWSTR WINAPI StandInGetCommandLineW() {
    RecordAddition("GetCommandLineW");
    return &standIn.commandLine[0];
}

DWORD WINAPI StandInGetModuleFileNameW(HMODULE module, LPWSTR path, DWORD size) {
    RecordAddition("GetModuleFileNameW", {HandleName(module)});
    const DWORD length = DWORD(standIn.modulePath.size());
    if (size <= length) return size;
    standIn.modulePath.copy(path, length);
    path[length] = L'\0';
    return length;
}

int WINAPI StandInMessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    RecordAddition("MessageBoxW", {HandleName(owner), Utf8(text), Utf8(caption), Hex(type)});
    standIn.messageBoxTexts.push_back(Utf8(text));
    return IDOK;
}

// No extension is offered: the shell must then do without it.
PROC WINAPI StandInWglGetProcAddress(LPCSTR name) {
    RecordAddition("wglGetProcAddress", {name});
    return nullptr;
}

BOOL WINAPI StandInSetWindowTextW(HWND window, LPCWSTR text) {
    RecordAddition("SetWindowTextW", {HandleName(window), Utf8(text)});
    return TRUE;
}

void WINAPI StandInDragAcceptFiles(HWND window, BOOL accept) {
    RecordAddition("DragAcceptFiles", {HandleName(window), accept ? "TRUE" : "FALSE"});
}

UINT WINAPI StandInDragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size) {
    RecordAddition("DragQueryFileW",
                   {HandleName(drop), Hex(index), file ? "&file" : "null", std::to_string(size)});
    if (index == 0xFFFFFFFF) return UINT(standIn.droppedFiles.size());
    if (index >= standIn.droppedFiles.size()) return 0;
    const std::wstring& name = standIn.droppedFiles[index];
    if (!file) return UINT(name.size());
    const size_t copied = name.size() < size ? name.size() : size - 1;
    name.copy(file, copied);
    file[copied] = L'\0';
    return UINT(copied);
}

void WINAPI StandInDragFinish(HDROP drop) { RecordAddition("DragFinish", {HandleName(drop)}); }

HWND WINAPI StandInSetCapture(HWND window) {
    RecordAddition("SetCapture", {HandleName(window)});
    return nullptr;
}

BOOL WINAPI StandInReleaseCapture() {
    RecordAddition("ReleaseCapture");
    return TRUE;
}

void ResizeView(int width, int height) {
    Record("ResizeView", {std::to_string(width), std::to_string(height)});
}

int InitScene() {
    Record("InitScene");
    return standIn.initSceneResult;
}

void DrawScene() { Record("DrawScene"); }

void InitViewerScene() { Record("InitViewerScene"); }

int StartViewer(Viewer* viewer, const ViewerOptions* options) {
    Record("StartViewer", {Text(options->model), Text(options->skin)});
    viewer->active = 1;  // as the viewer does
    return standIn.initSceneResult;
}

void AdvanceViewer(Viewer*, int64_t reading, int64_t frequency) {
    Record("AdvanceViewer", {std::to_string(reading), std::to_string(frequency)});
}

void DrawViewerScene(const ViewerDrawing&, const AppState&) { Record("DrawViewerScene"); }

int ViewerIsIdle(const Viewer& viewer) { return viewer.active && standIn.viewerIdle; }

ViewerDrawing DrawingOfViewer(const Viewer&) { return ViewerDrawing{}; }

unsigned int UploadSkin(const char*, char*, size_t, void*) { return 0; }

unsigned int UploadSkinBytes(const unsigned char*, size_t, char*, size_t, void*) { return 0; }

void ReleaseTexture(unsigned int, void*) {}

void HandleViewerInput(Viewer*, const ViewerInput& input) {
    static const char* const keys[] = {
        "playPause",     "stepBack",  "stepForward", "previousAnimation",
        "nextAnimation", "faster",    "slower",      "firstFrame",
        "frameModel",    "resetView", "wireframe",   "nextSkin",
        "previousSkin",  "help",      "nextModel",   "previousModel"};
    auto number = [](double value) {
        char text[32];
        snprintf(text, sizeof text, "%g", value);
        return std::string(text);
    };
    switch (input.kind) {
    case ViewerInputKind::key:
        Record("HandleViewerInput", {"key", keys[static_cast<int>(input.key)]});
        break;
    case ViewerInputKind::keyRepeat:
        Record("HandleViewerInput", {"keyRepeat", keys[static_cast<int>(input.key)]});
        break;
    case ViewerInputKind::turn:
        Record("HandleViewerInput", {"turn", number(input.dx), number(input.dy)});
        break;
    case ViewerInputKind::pan:
        Record("HandleViewerInput", {"pan", number(input.dx), number(input.dy)});
        break;
    case ViewerInputKind::wheel: Record("HandleViewerInput", {"wheel", number(input.dy)}); break;
    case ViewerInputKind::pointer:
        Record("HandleViewerInput",
               {"pointer", number(input.dx), number(input.dy), number(input.buttons)});
        break;
    case ViewerInputKind::buttons:
        Record("HandleViewerInput", {"buttons", number(input.buttons)});
        break;
    case ViewerInputKind::drop: {
        std::vector<std::string> arguments = {"drop"};
        for (int32_t i = 0; i < input.pathCount; ++i) arguments.push_back(input.paths[i]);
        Record("HandleViewerInput", arguments);
        break;
    }
    }
}
