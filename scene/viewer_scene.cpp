// The viewer's frame; see viewer_scene.h. Like DrawScene, nothing is checked: a model that is not
// loaded or a pose that is null draws nothing, and the text is drawn all the same.
#include "scene/viewer_scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>

#include "font/font.h"
#include "model/draw.h"
#include "scene/asset_path.h"
#include "scene/overlay.h"
#include "scene/scene.h"
#include "tga/tga.h"

void InitViewerScene() {
    char font[sizeof app.programFolder + 16];
    app.fontBase = Font_Build();
    app.fontTexture = TGA_UploadImage(DefaultAssetPath("font.tga", font, sizeof font));
    SetSceneState();
}

unsigned int UploadSkin(const char* path, char* reason, size_t size) {
    const unsigned int texture = TGA_UploadSkin(path);
    if (texture == 0) std::snprintf(reason, size, "%s", TGA_LastError());
    return texture;
}

void ReleaseTexture(unsigned int texture) { glDeleteTextures(1, &texture); }

void ApplyViewerCamera(const ViewerCamera& camera) {
    // The fixed view's transform with the camera's moves around it: at the defaults every extra
    // rotation is by 0 degrees and the last translation by 0, which leave the matrix as it was.
    glTranslatef(float(camera.panX), float(camera.panY), float(-camera.distance));
    glRotatef(float(camera.pitch), 1, 0, 0);
    glRotatef(float(camera.yaw), 0, 1, 0);
    ApplyModelOrientation();
    glTranslatef(-camera.target.x, -camera.target.y, -camera.target.z);
}

void DrawModelUnderCamera(const Model* model, unsigned int texture, const ModelVertex* vertices,
                          const ViewerCamera& camera) {
    BeginModelDraw(texture);
    ApplyViewerCamera(camera);
    DrawModelVertices(model, vertices);
    EndModelDraw();
}

void DrawViewerScene() {
    const ViewerPicture& viewer = app.viewer;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (viewer.wireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    DrawModelUnderCamera(&app.model, app.modelTexture, viewer.vertices, viewer.camera);
    if (viewer.wireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    BeginOverlay(app.width, app.height);
    glColor3f(1, 1, 1);
    const GLubyte* description = gluErrorString(glGetError());
    Font_Print(0, 16, app.fontBase, app.fontTexture, "%s",
               description ? reinterpret_cast<const char*>(description) : "unknown error");
    Font_Print(0, 0, app.fontBase, app.fontTexture, "%s", app.fpsText);
    Font_Print(0, statusLineY, app.fontBase, app.fontTexture, "%s", viewer.statusLine);
    if (viewer.reasonLine[0] != '\0')
        Font_Print(0, reasonLineY, app.fontBase, app.fontTexture, "%s", viewer.reasonLine);
    EndOverlay();
}
