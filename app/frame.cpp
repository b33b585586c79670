// The frame shared by both shells; see frame.h.
#include "app/frame.h"

#include "app/app_state.h"
#include "app/frame_rate.h"
#include "app/viewer.h"
#include "scene/scene.h"
#include "scene/viewer_scene.h"

void DrawFrame(PresentFunction present, void* context, ReadCounterFunction readCounter) {
    if (app.viewer.active) {
        AdvanceViewer(readCounter(), app.timerFrequency);
        DrawViewerScene();
    } else {
        DrawScene();
    }
    present(context);
    if (CountPresentedFrame(&app)) {
        EndMeasurement(&app, readCounter());
        app.lastTime = readCounter();
    }
}
