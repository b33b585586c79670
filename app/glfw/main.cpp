// The Linux viewer: the scene of the Windows program behind a GLFW window titled "OpenGL" with a
// 640 by 480 client area and an OpenGL 2.1 compatibility context. Start-up, loop and shutdown
// follow the Windows shell: the frame-rate timing starts when the window exists, the projection
// follows every framebuffer-size change, the loop never waits (swap interval 0) and measures the
// rate over every 21 presented frames with the shared frame-rate code, and Escape or closing the
// window ends it with status 0. A failed window or context set-up prints the failed step to
// stderr and ends with status 1.
#include <cstdio>

#include <GLFW/glfw3.h>

#include "app/app_state.h"
#include "app/frame_rate.h"
#include "app/view.h"
#include "scene/scene.h"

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

// Escape ends the program, held down (repeats) or not; other keys do nothing.
void OnKey(GLFWwindow* window, int key, int, int action, int) {
    if (key == GLFW_KEY_ESCAPE && action != GLFW_RELEASE) glfwSetWindowShouldClose(window, 1);
}

int64_t ReadCounter() { return static_cast<int64_t>(glfwGetTimerValue()); }

void StartFrameRateTiming() {
    app.timerFrequency = static_cast<int64_t>(glfwGetTimerFrequency());
    app.lastTime = ReadCounter();
}

// On the pass that presents the 21st frame the rate is measured; the counter is read again after
// the formatting, so the measurement's own cost lies outside every measurement.
void DrawFrame(GLFWwindow* window) {
    DrawScene();
    glfwSwapBuffers(window);
    if (CountPresentedFrame(&app)) {
        EndMeasurement(&app, ReadCounter());
        app.lastTime = ReadCounter();
    }
}

GLFWwindow* CreateMainWindow() {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    return glfwCreateWindow(app.width, app.height, "OpenGL", nullptr, nullptr);
}

}  // namespace

int main() {
    glfwSetErrorCallback(RememberGlfwError);
    if (!glfwInit()) return ReportFailure("glfwInit");

    GLFWwindow* window = CreateMainWindow();
    if (!window) {
        glfwTerminate();
        return ReportFailure("glfwCreateWindow");
    }
    StartFrameRateTiming();
    glfwSetFramebufferSizeCallback(window, OnFramebufferSize);
    glfwSetWindowIconifyCallback(window, OnIconify);
    glfwSetKeyCallback(window, OnKey);

    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    ApplyClientSize(width, height);
    // As on Windows, a failed scene start-up would skip the loop; InitScene reports none today.
    const bool started = InitScene() != 0;

    while (started && !glfwWindowShouldClose(window)) {
        glfwPollEvents();
        if (glfwWindowShouldClose(window)) break;
        DrawFrame(window);
    }

    glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
