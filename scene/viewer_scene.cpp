// The viewer's frame; see viewer_scene.h. Like DrawScene, nothing is checked: a model that is not
// loaded or a pose that is null draws nothing, and the text is drawn all the same.
#include "scene/viewer_scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstring>

#include "font/font.h"
#include "font/font_layout.h"
#include "scene/asset_path.h"
#include "scene/overlay.h"
#include "scene/scene.h"
#include "source/archive.h"
#include "source/archive_path.h"
#include "tga/tga.h"

namespace {

const int lineHeight = 16;

void PrintLine(const AppState& state, int y, const std::string& text) {
    Font_Print(0, y, state.fontBase, state.fontTexture, "%s", text.c_str());
}

}  // namespace

void InitViewerScene() {
    char font[sizeof app.programFolder + 16];
    app.fontBase = Font_Build();
    app.fontTexture = TGA_UploadImage(DefaultAssetPath("font.tga", font, sizeof font));
    SetSceneState();
}

// A member of an archive (ARCHIVE:PATH, not itself a file) is read through the source layer and
// decoded from its bytes; the reason then names the archive when the bytes cannot be had.
unsigned int UploadSkin(const char* path, char* reason, size_t size, void*) {
    std::string archive;
    std::string member;
    if (!IsPlainFile(path) && SplitArchivePath(path, &archive, &member)) {
        std::vector<unsigned char> bytes;
        std::string why;
        if (!ReadNamedBytes(path, kArchiveEntryMaxBytes, &bytes, &why)) {
            std::snprintf(reason, size, "%s", why.c_str());
            return 0;
        }
        const unsigned int texture = TGA_UploadSkinMemory(bytes.data(), bytes.size());
        if (texture == 0) std::snprintf(reason, size, "%s", TGA_LastError());
        return texture;
    }
    const unsigned int texture = TGA_UploadSkin(path);
    if (texture == 0) std::snprintf(reason, size, "%s", TGA_LastError());
    return texture;
}

unsigned int UploadSkinBytes(const unsigned char* bytes, size_t count, char* reason, size_t size,
                             void*) {
    const unsigned int texture = TGA_UploadSkinMemory(bytes, count);
    if (texture == 0) std::snprintf(reason, size, "%s", TGA_LastError());
    return texture;
}

void ReleaseTexture(unsigned int texture, void*) { glDeleteTextures(1, &texture); }

std::vector<std::string> WrapText(const char* text, size_t columns) {
    if (columns == 0) columns = 1;
    std::vector<std::string> lines;
    const char* p = text;
    while (*p) {
        const char* end = std::strchr(p, '\n');
        std::string line = end ? std::string(p, end) : std::string(p);
        p = end ? end + 1 : p + line.size();
        while (line.size() > columns) {
            size_t cut = line.rfind(' ', columns);
            if (cut == std::string::npos || cut == 0) cut = columns;
            lines.push_back(line.substr(0, cut));
            line.erase(0, cut);
            if (!line.empty() && line[0] == ' ') line.erase(0, 1);
        }
        lines.push_back(line);
    }
    return lines;
}

void DrawViewerScene(const ViewerDrawing& viewer, const AppState& state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (viewer.wireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    DrawFigureUnderCamera(FigurePart{viewer.model, viewer.texture, viewer.vertices},
                          viewer.companion, viewer.camera);
    if (viewer.wireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    BeginOverlay(state.width, state.height);
    glColor3f(1, 1, 1);
    const GLubyte* description = gluErrorString(glGetError());
    Font_Print(0, 16, state.fontBase, state.fontTexture, "%s",
               description ? reinterpret_cast<const char*>(description) : "unknown error");
    Font_Print(0, 0, state.fontBase, state.fontTexture, "%s", state.fpsText);
    const size_t columns = state.width > kGlyphAdvance ? size_t(state.width / kGlyphAdvance) : 1;
    // A status line wider than the window takes more rows, upwards from its own, and the reason
    // line goes above them: the first row highest, the last on the line's own row.
    const std::vector<std::string> status = std::strlen(viewer.statusLine) <= columns
                                                ? std::vector<std::string>{viewer.statusLine}
                                                : WrapText(viewer.statusLine, columns);
    for (size_t i = 0; i < status.size(); ++i)
        PrintLine(state, statusLineY + int(status.size() - 1 - i) * lineHeight, status[i]);
    if (viewer.reasonLine[0] != '\0') {
        const int reasonY = reasonLineY + int(status.size() - 1) * lineHeight;
        const std::vector<std::string> rows = WrapText(viewer.reasonLine, columns);
        for (size_t i = 0; i < rows.size(); ++i)
            PrintLine(state, reasonY + int(rows.size() - 1 - i) * lineHeight, rows[i]);
    }
    if (viewer.helpText) {
        const std::vector<std::string> rows = WrapText(viewer.helpText, columns);
        for (size_t i = 0; i < rows.size(); ++i)
            PrintLine(state, state.height - int(i + 1) * lineHeight, rows[i]);
    }
    EndOverlay();
}
