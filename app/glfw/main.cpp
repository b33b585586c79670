// The Linux viewer: the scene of the Windows program behind a GLFW window titled "OpenGL" with a
// 640 by 480 client area and an OpenGL 2.1 compatibility context. Start-up, loop and shutdown
// follow the Windows shell: the frame-rate timing starts when the window exists, the projection
// follows every framebuffer-size change, the loop never waits (swap interval 0) and measures the
// rate over every 21 presented frames with the shared frame code, and Escape or closing the
// window ends it with status 0. A failed window or context set-up prints the failed step to
// stderr and ends with status 1, as does a failed scene start-up.
//
// `md2view [MODEL] [--skin IMAGE]` starts the interactive viewer (app/viewer.h) with the model's
// file name (or archive:path for an archive's member) as the title (a model opened later
// retitles the window); this file only turns GLFW's keys, pointer, wheel and drops into the
// viewer's inputs, and waits for events while the viewer is paused. --help and --version print to stdout and end with 0; bad usage prints to
// stderr and ends with 2.
#include <climits>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include <GLFW/glfw3.h>

#include "app/app_state.h"
#include "app/command_line.h"
#include "app/frame.h"
#include "app/view.h"
#include "app/viewer.h"
#include "app/viewer_archive.h"
#include "base/program_folder.h"
#include "base/text.h"
#include "scene/scene.h"
#include "scene/viewer_scene.h"

namespace {

const int startupFailedStatus = 1;
char glfwErrorText[512];

void RememberGlfwError(int, const char* description) {
    std::snprintf(glfwErrorText, sizeof glfwErrorText, "%s", description);
}

int ReportFailure(const char* step) {
    std::fprintf(stderr, "md2view: %s failed%s%s\n", step, glfwErrorText[0] ? ": " : "",
                 glfwErrorText);
    return startupFailedStatus;
}

void ApplyClientSize(int width, int height) {
    app.width = width;
    app.height = height;
    ResizeView(width, height);
}

void OnFramebufferSize(GLFWwindow*, int width, int height) { ApplyClientSize(width, height); }

// X11 keeps the size of an iconified window; a minimised Windows client reports 0 by 0 and the
// viewer goes on drawing for that size, so the Linux port does the same.
void OnIconify(GLFWwindow* window, int iconified) {
    int width = 0;
    int height = 0;
    if (!iconified) glfwGetFramebufferSize(window, &width, &height);
    ApplyClientSize(width, height);
}

// The viewer's key for a GLFW key; 0 when the key means nothing to the viewer. `=` is the key
// that carries `+` on most layouts.
int TranslateKey(int key, int mods, ViewerKey* viewerKey) {
    if (key == GLFW_KEY_S) {
        *viewerKey = (mods & GLFW_MOD_SHIFT) ? ViewerKey::previousSkin : ViewerKey::nextSkin;
        return 1;
    }
    struct Entry {
        int key;
        ViewerKey viewerKey;
    };
    static const Entry table[] = {
        {GLFW_KEY_SPACE, ViewerKey::playPause},
        {GLFW_KEY_LEFT, ViewerKey::stepBack},
        {GLFW_KEY_RIGHT, ViewerKey::stepForward},
        {GLFW_KEY_UP, ViewerKey::previousAnimation},
        {GLFW_KEY_PAGE_UP, ViewerKey::previousAnimation},
        {GLFW_KEY_DOWN, ViewerKey::nextAnimation},
        {GLFW_KEY_PAGE_DOWN, ViewerKey::nextAnimation},
        {GLFW_KEY_EQUAL, ViewerKey::faster},
        {GLFW_KEY_KP_ADD, ViewerKey::faster},
        {GLFW_KEY_MINUS, ViewerKey::slower},
        {GLFW_KEY_KP_SUBTRACT, ViewerKey::slower},
        {GLFW_KEY_HOME, ViewerKey::firstFrame},
        {GLFW_KEY_F, ViewerKey::frameModel},
        {GLFW_KEY_R, ViewerKey::resetView},
        {GLFW_KEY_W, ViewerKey::wireframe},
        {GLFW_KEY_H, ViewerKey::help},
        {GLFW_KEY_F1, ViewerKey::help},
        {GLFW_KEY_RIGHT_BRACKET, ViewerKey::nextModel},
        {GLFW_KEY_N, ViewerKey::nextModel},
        {GLFW_KEY_LEFT_BRACKET, ViewerKey::previousModel},
        {GLFW_KEY_P, ViewerKey::previousModel},
        {GLFW_KEY_V, ViewerKey::nextWeapon},
    };
    for (const Entry& e : table) {
        if (e.key == key) {
            *viewerKey = e.viewerKey;
            return 1;
        }
    }
    return 0;
}

// Escape ends the program, held down (repeats) or not; the viewer's keys act when pressed or
// repeated (the viewer tells which repeat); other keys do nothing.
// The viewer record of main, which the window carries as its user pointer.
Viewer* ViewerOf(GLFWwindow* window) {
    return static_cast<Viewer*>(glfwGetWindowUserPointer(window));
}

void OnKey(GLFWwindow* window, int key, int, int action, int mods) {
    if (action == GLFW_RELEASE) return;
    if (key == GLFW_KEY_ESCAPE) {
        glfwSetWindowShouldClose(window, 1);
        return;
    }
    ViewerKey viewerKey;
    if (TranslateKey(key, mods, &viewerKey))
        HandleViewerInput(ViewerOf(window), KeyInput(viewerKey, action == GLFW_REPEAT));
}

// The buttons held, as GLFW has them after the events handled so far in this poll.
int32_t ButtonMask(GLFWwindow* window) {
    return (glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS ? kLeftButton : 0) |
           (glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_RIGHT) == GLFW_PRESS ? kRightButton : 0) |
           (glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_MIDDLE) == GLFW_PRESS ? kMiddleButton
                                                                               : 0);
}

void OnCursorPosition(GLFWwindow* window, double x, double y) {
    HandleViewerInput(ViewerOf(window), PointerInput(x, y, ButtonMask(window)));
}

// The position is not asked for here: on X11 that asks the server, which may already be past
// moves still waiting in this poll; the drag starts from the last move event's position.
void OnMouseButton(GLFWwindow* window, int, int, int) {
    HandleViewerInput(ViewerOf(window), ButtonsInput(ButtonMask(window)));
}

void OnScroll(GLFWwindow* window, double, double notches) {
    if (notches != 0)
        HandleViewerInput(ViewerOf(window), MotionInput(ViewerInputKind::wheel, 0, notches));
}

void OnDrop(GLFWwindow* window, int count, const char** paths) {
    HandleViewerInput(ViewerOf(window), DropInput(paths, count));
}

void SetTitle(const char* title, void* window) {
    glfwSetWindowTitle(static_cast<GLFWwindow*>(window), title);
}

// Every reason the viewer gives is also written to the console.
// File names in the line come from outside: control bytes are escaped as the tools escape them.
void ReportReason(const char* line, void*) {
    std::fprintf(stderr, "md2view: %s\n", TerminalText(line).c_str());
}

int64_t ReadCounter() { return static_cast<int64_t>(glfwGetTimerValue()); }

void Present(void* window) { glfwSwapBuffers(static_cast<GLFWwindow*>(window)); }

void StartFrameRateTiming() {
    app.timerFrequency = static_cast<int64_t>(glfwGetTimerFrequency());
    app.lastTime = ReadCounter();
}

// The folder of the running program, ending in '/', into app.programFolder; left empty when it
// cannot be read.
void StoreProgramFolder() { ProgramFolder(app.programFolder, sizeof app.programFolder); }

GLFWwindow* CreateMainWindow(const char* title) {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    return glfwCreateWindow(app.width, app.height, title, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    ViewerOptions options;
    char message[2048];
    switch (ParseCommandLine(argc, argv, &options, message, sizeof message)) {
    case CommandLineOutcome::help:
    case CommandLineOutcome::version:
        std::fputs(message, stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;  // a full stdout fails
    case CommandLineOutcome::badUsage: std::fputs(message, stderr); return badUsageStatus;
    case CommandLineOutcome::run: break;
    }
    const bool withArguments = argc > 1;
    StoreProgramFolder();

    glfwSetErrorCallback(RememberGlfwError);
    if (!glfwInit()) return ReportFailure("glfwInit");

    GLFWwindow* window =
        CreateMainWindow(options.model ? ViewerTitle(options.model).c_str() : "OpenGL");
    if (!window) {
        glfwTerminate();
        return ReportFailure("glfwCreateWindow");
    }
    StartFrameRateTiming();
    Viewer viewer;  // the interactive viewer's record, for the whole run
    glfwSetWindowUserPointer(window, &viewer);
    glfwSetFramebufferSizeCallback(window, OnFramebufferSize);
    glfwSetWindowIconifyCallback(window, OnIconify);
    glfwSetKeyCallback(window, OnKey);
    glfwSetCursorPosCallback(window, OnCursorPosition);
    glfwSetMouseButtonCallback(window, OnMouseButton);
    glfwSetScrollCallback(window, OnScroll);
    glfwSetDropCallback(window, OnDrop);

    glfwMakeContextCurrent(window);
    // The specified program never waits; the viewer swaps with the display's refresh.
    glfwSwapInterval(withArguments ? 1 : 0);
    viewer.platform = ViewerPlatform{UploadSkin, ReleaseTexture, SetTitle, ReportReason, window,
                                     UploadSkinBytes};
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    ApplyClientSize(width, height);
    const bool started = StartProgram(&viewer, &options, withArguments) != 0;

    while (started && !glfwWindowShouldClose(window)) {
        // A paused viewer has nothing new to draw until an event comes; the specified program
        // (never active as a viewer before its first input) never waits.
        if (ViewerIsIdle(viewer)) {
            glfwWaitEvents();
        } else {
            glfwPollEvents();
        }
        if (glfwWindowShouldClose(window)) break;
        DrawFrame(&viewer, Present, window, ReadCounter);
    }
    FreeViewer(&viewer);

    glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(window);
    glfwTerminate();
    return started ? 0 : startupFailedStatus;
}
