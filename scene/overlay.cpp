// The screen-space overlay mode. BeginOverlay saves the blend factors into AppState and every
// attribute group and both matrices on OpenGL's stacks, then sets a pixel projection for the
// given size; EndOverlay pops the three stacks and puts the blend factors back. Nothing is
// checked: a size of 0 makes gluOrtho2D's request fail with GL_INVALID_VALUE, which leaves the
// identity projection for that overlay and is shown on the frame's error line.
#include "scene/overlay.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "app/app_state.h"

namespace {

// Every attribute group of OpenGL 1.1, GL_CURRENT_BIT through GL_SCISSOR_BIT. Some headers
// define GL_ALL_ATTRIB_BITS as all 32 bits, others as this; the value is spelled out so that
// every platform pushes the same groups.
constexpr GLbitfield kAllAttribGroups = 0x000FFFFF;

}  // namespace

void BeginOverlay(int width, int height) {
    glGetIntegerv(GL_BLEND_SRC, &app.savedBlendSrc);
    glGetIntegerv(GL_BLEND_DST, &app.savedBlendDst);
    glPushAttrib(kAllAttribGroups);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0.0, double(width), 0.0, double(height));
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

// The projection is popped under GL_PROJECTION before the attribute pop, which then returns the
// matrix mode to the GL_MODELVIEW that the next frame's model transform expects.
void EndOverlay() {
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
    glBlendFunc(GLenum(app.savedBlendSrc), GLenum(app.savedBlendDst));
}
