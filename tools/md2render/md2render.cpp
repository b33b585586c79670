// md2render: draws a model off screen with the viewer's own drawing, light and fixed transform,
// and writes the picture as a PNG. No display is needed (EGL on Mesa's surfaceless platform).
//
//   md2render FILE [--skin IMAGE] [--frame N] [--size WxH] [--sheet] -o OUT.png
//
// --skin takes any image that stb_image reads; without it the model is drawn lit and untextured.
// --sheet lays every frame out in a grid, one cell of the given size per frame, with the frame's
// name under it (printed with the font library and the font.tga beside this program).
// Exit status: 0 written, 1 bad input (the message names the file and the reason), 2 bad usage.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <GL/glu.h>
#include <unistd.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "app/view.h"
#include "font/font.h"
#include "model/reader.h"
#include "scene/overlay.h"
#include "scene/scene.h"
#include "tga/tga.h"
#include "tools/offscreen/offscreen_gl.h"

namespace {

const int usageStatus = 2;
const int badInputStatus = 1;
const int labelHeight = 20;    // the strip under each cell of a sheet that holds the frame name
const int largestSide = 8192;  // of the picture, and of a sheet's cell

struct Options {
    const char* modelPath = nullptr;
    const char* skinPath = nullptr;
    const char* outputPath = nullptr;
    int frame = 0;
    int width = 640;
    int height = 480;
    bool sheet = false;
};

// An RGBA picture with its rows top row first, as PNG stores them.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

const char usageText[] =
    "usage: md2render FILE [--skin IMAGE] [--frame N] [--size WxH] [--sheet] -o OUT.png\n"
    "  Draws frame N (default 0) of the MD2 model FILE as the viewer does, off screen, and\n"
    "  writes a PNG of WxH pixels (default 640x480).\n"
    "  --skin IMAGE  the skin (any image stb_image reads); without it the model is untextured\n"
    "  --sheet       every frame in a grid of WxH cells, each frame's name under its cell\n";

int Usage(const char* problem) {
    if (problem) std::fprintf(stderr, "md2render: %s\n", problem);
    std::fputs(usageText, stderr);
    return usageStatus;
}

bool ParseInt(const char* text, int* value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < -1000000000L || parsed > 1000000000L) return false;
    *value = static_cast<int>(parsed);
    return true;
}

bool ParseSize(const char* text, int* width, int* height) {
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    const std::string first(text, x);
    if (!ParseInt(first.c_str(), width) || !ParseInt(x + 1, height)) return false;
    return *width > 0 && *height > 0 && *width <= largestSide && *height <= largestSide;
}

// Returns 0 when the options are complete, else the usage status (after printing why).
int ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(usageText, stdout);
            std::exit(0);
        } else if (std::strcmp(arg, "--sheet") == 0) {
            options->sheet = true;
        } else if (std::strcmp(arg, "--skin") == 0 && hasValue) {
            options->skinPath = argv[++i];
        } else if (std::strcmp(arg, "-o") == 0 && hasValue) {
            options->outputPath = argv[++i];
        } else if (std::strcmp(arg, "--frame") == 0 && hasValue) {
            if (!ParseInt(argv[++i], &options->frame)) return Usage("--frame takes a number");
        } else if (std::strcmp(arg, "--size") == 0 && hasValue) {
            if (!ParseSize(argv[++i], &options->width, &options->height))
                return Usage("--size takes WxH, each from 1 to 8192");
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return Usage((std::string("unknown or incomplete option ") + arg).c_str());
        } else if (!options->modelPath) {
            options->modelPath = arg;
        } else {
            return Usage("only one model file");
        }
    }
    if (!options->modelPath) return Usage("no model file");
    if (!options->outputPath) return Usage("no output file (-o OUT.png)");
    return 0;
}

// Decodes the skin with stb_image and uploads it bottom row first, as the image library does,
// so that the drawing's negated t lands it the right way up. 0 with *reason on failure.
unsigned int UploadSkin(const char* path, std::string* reason) {
    int width = 0;
    int height = 0;
    int channels = 0;
    // stb_image says only "can't fopen" for a file it cannot open; the system's reason is
    // clearer, and worded as the model reader words it.
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        *reason = std::string("cannot open the file (") + std::strerror(errno) + ")";
        return 0;
    }
    const int known = stbi_info_from_file(file, &width, &height, &channels);
    std::fclose(file);
    if (!known) {
        *reason = std::string("not an image that can be read (") +
                  (stbi_failure_reason() ? stbi_failure_reason() : "unknown format") + ")";
        return 0;
    }
    if (width > largestSide || height > largestSide) {
        *reason = "larger than 8192 pixels on a side";
        return 0;
    }
    stbi_set_flip_vertically_on_load(1);
    unsigned char* pixels = stbi_load(path, &width, &height, &channels, 4);
    if (!pixels) {
        *reason = std::string("the image cannot be decoded (") +
                  (stbi_failure_reason() ? stbi_failure_reason() : "unknown reason") + ")";
        return 0;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    stbi_image_free(pixels);
    return texture;
}

// The folder of this program, where the build puts font.tga beside it.
std::string ProgramFolder() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    path[length] = '\0';
    std::string folder(path);
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? "." : folder.substr(0, slash);
}

// Reads the framebuffer's lower-left width by height pixels into the picture at (left, top),
// turning OpenGL's bottom-first rows into the picture's top-first ones. The picture is opaque, as
// the viewer's window is: the framebuffer's alpha is not part of what is shown.
void CopyFramebuffer(int width, int height, Picture* picture, int left, int top) {
    std::vector<unsigned char> rows(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    for (int y = 0; y < height; ++y) {
        const unsigned char* source = &rows[size_t(height - 1 - y) * size_t(width) * 4];
        unsigned char* target =
            &picture->pixels[(size_t(top + y) * size_t(picture->width) + size_t(left)) * 4];
        std::memcpy(target, source, size_t(width) * 4);
        for (int x = 0; x < width; ++x) target[size_t(x) * 4 + 3] = 255;
    }
}

void DrawFrameInto(const Model* model, unsigned int skin, int frame, int width, int height,
                   Picture* picture, int left, int top) {
    ResizeView(width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawModelInView(model, skin, frame);
    CopyFramebuffer(width, height, picture, left, top);
}

struct Font {
    unsigned int base = 0;
    unsigned int texture = 0;
};

void DrawLabelInto(const Font& font, const char* name, int width, Picture* picture, int left,
                   int top) {
    glViewport(0, 0, width, labelHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    BeginOverlay(width, labelHeight);
    glColor3f(1, 1, 1);
    Font_Print(4, 2, font.base, font.texture, "%s", name);
    EndOverlay();
    CopyFramebuffer(width, labelHeight, picture, left, top);
}

int WritePng(const char* path, const Picture& picture) {
    return stbi_write_png(path, picture.width, picture.height, 4, picture.pixels.data(),
                          picture.width * 4);
}

Picture RenderSheet(const Model& model, unsigned int skin, const Options& options,
                    const Font& font) {
    const int frames = model.header.frameTotal;
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(frames))));
    const int rows = (frames + columns - 1) / columns;
    const int cellHeight = options.height + labelHeight;
    Picture sheet;
    sheet.width = columns * options.width;
    sheet.height = rows * cellHeight;
    sheet.pixels.assign(size_t(sheet.width) * size_t(sheet.height) * 4, 0);
    // The cells past the last frame stay opaque black, as the cells' background is.
    for (size_t i = 3; i < sheet.pixels.size(); i += 4) sheet.pixels[i] = 255;
    for (int frame = 0; frame < frames; ++frame) {
        const int left = (frame % columns) * options.width;
        const int top = (frame / columns) * cellHeight;
        DrawFrameInto(&model, skin, frame, options.width, options.height, &sheet, left, top);
        if (font.texture)
            DrawLabelInto(font, model.frames[frame].name, options.width, &sheet, left,
                          top + options.height);
    }
    return sheet;
}

int Refuse(const char* path, const std::string& reason) {
    std::fprintf(stderr, "md2render: %s: %s\n", path, reason.c_str());
    return badInputStatus;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = ParseOptions(argc, argv, &options)) return status;

    Model model = {};
    ModelReport report = {};
    if (!LoadModelWithReport(options.modelPath, &model, &report))
        return Refuse(options.modelPath, report.reason);
    const int frames = model.header.frameTotal;
    if (frames < 1) return Refuse(options.modelPath, "the model has no frames");
    if (!options.sheet && (options.frame < 0 || options.frame >= frames))
        return Refuse(options.modelPath, "there is no frame " + std::to_string(options.frame) +
                                             " (the model has " + std::to_string(frames) + ")");
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(frames))));
    if (options.sheet && (int64_t(columns) * options.width > largestSide ||
                          int64_t((frames + columns - 1) / columns) *
                                  (options.height + labelHeight) > largestSide))
        return Refuse(options.modelPath, "the sheet would be larger than 8192 pixels on a side;"
                                         " pick a smaller --size");

    OffscreenGL gl;
    const char* glReason = "";
    const int surfaceHeight = options.sheet ? std::max(options.height, labelHeight)
                                            : options.height;
    if (!CreateOffscreenGL(options.width, surfaceHeight, &gl, &glReason)) {
        std::fprintf(stderr, "md2render: no off-screen OpenGL context: %s\n", glReason);
        return badInputStatus;
    }
    SetSceneState();

    unsigned int skin = 0;
    if (options.skinPath) {
        std::string reason;
        skin = UploadSkin(options.skinPath, &reason);
        if (!skin) return Refuse(options.skinPath, reason);
    }

    Picture picture;
    if (options.sheet) {
        Font font;
        font.base = Font_Build();
        const std::string fontPath = ProgramFolder() + "/font.tga";
        font.texture = TGA_UploadImage(fontPath.c_str());
        if (!font.texture)
            std::fprintf(stderr, "md2render: %s cannot be read; the frame names are left out\n",
                         fontPath.c_str());
        picture = RenderSheet(model, skin, options, font);
    } else {
        picture.width = options.width;
        picture.height = options.height;
        picture.pixels.assign(size_t(picture.width) * size_t(picture.height) * 4, 0);
        DrawFrameInto(&model, skin, options.frame, options.width, options.height, &picture, 0, 0);
    }

    errno = 0;
    if (!WritePng(options.outputPath, picture)) {
        std::fprintf(stderr, "md2render: %s: cannot write the file (%s)\n", options.outputPath,
                     errno ? std::strerror(errno) : "the PNG could not be encoded");
        return badInputStatus;
    }
    DestroyOffscreenGL(&gl);
    FreeModel(&model);
    return 0;
}
