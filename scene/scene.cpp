// Stand-in for the scene until its start-up and frame drawing are written: start-up always
// succeeds and a frame is only cleared. Runs with the shell's rendering context current.
#include "scene/scene.h"

#include <GL/gl.h>

int InitScene() {
    return 1;
}

void DrawScene() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
