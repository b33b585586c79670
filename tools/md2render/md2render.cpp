// md2render: draws a model off screen with the viewer's own drawing, light and fixed transform,
// and writes the picture as a PNG. No display is needed (EGL on Mesa's surfaceless platform).
//
//   md2render FILE [--skin IMAGE | --no-skin] [--frame N] [--size WxH] [--sheet] -o OUT.png
//
// --skin takes a TGA, PCX, PNG, JPEG or BMP image, read by the image library; without it the skin
// is found as the viewer finds it (model/skin_search.h), and when none is found or none decodes
// the model is drawn lit and untextured, as it is with --no-skin.
// --sheet lays every frame out in a grid, one cell of the given size per frame, with the frame's
// name under it (printed with the font library and the font.tga beside this program).
// Exit status: 0 written, 1 bad input or a failed write (the message names the file and the
// reason), 2 bad usage. The picture is written to a temporary file beside OUT.png and renamed
// over it only when every byte is written and the file is closed, so a failed write leaves no
// partial picture and an existing OUT.png as it was. The model and the off-screen context are
// released on every path.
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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "app/view.h"
#include "font/font.h"
#include "model/reader.h"
#include "model/skin_search.h"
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
    bool noSkin = false;
};

// An RGBA picture with its rows top row first, as PNG stores them.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

const char usageText[] =
    "usage: md2render FILE [--skin IMAGE | --no-skin] [--frame N] [--size WxH] [--sheet] -o OUT.png\n"
    "  Draws frame N (default 0) of the MD2 model FILE as the viewer does, off screen, and\n"
    "  writes a PNG of WxH pixels (default 640x480).\n"
    "  --skin IMAGE  the skin (TGA, PCX, PNG, JPEG or BMP); without it the skin the model names,\n"
    "                or one beside it, is found as the viewer finds it\n"
    "  --no-skin     the model lit and untextured\n"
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
        } else if (std::strcmp(arg, "--no-skin") == 0) {
            options->noSkin = true;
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
    if (options->skinPath && options->noSkin) return Usage("--skin and --no-skin together");
    if (!options->modelPath) return Usage("no model file");
    if (!options->outputPath) return Usage("no output file (-o OUT.png)");
    return 0;
}

// Whether an input names a regular file, asked without blocking: opening a FIFO for reading
// waits for a writer, so the file is opened with O_NONBLOCK and examined through its descriptor.
// 0 with *reason, worded as the model reader words it, for anything else.
int IsRegularFile(const char* path, std::string* reason) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::string("cannot open the file (") + std::strerror(errno) + ")";
        return 0;
    }
    struct stat status = {};
    const int known = fstat(fd, &status) == 0;
    close(fd);
    if (!known) {
        *reason = std::string("cannot examine the file (") + std::strerror(errno) + ")";
        return 0;
    }
    if (S_ISDIR(status.st_mode)) {
        *reason = "is a folder";
        return 0;
    }
    if (!S_ISREG(status.st_mode)) {
        *reason = "is not a regular file";
        return 0;
    }
    return 1;
}

// Uploads the skin through the image library, which tells TGA, PCX, PNG, JPEG and BMP apart by
// their content, refuses every other format, and uploads bottom row first so that the drawing's
// negated t lands it the right way up. 0 with *reason on failure.
unsigned int UploadSkin(const char* path, std::string* reason) {
    // The library says only "the file cannot be opened"; the system's reason is clearer.
    if (!IsRegularFile(path, reason)) return 0;
    const unsigned int texture = TGA_UploadSkin(path);
    if (!texture) *reason = std::string("not an image that can be used (") + TGA_LastError() + ")";
    return texture;
}

// The decode function of the skin search: uploads the candidate into the current context; the
// texture name goes to *context.
int UploadSkinCandidate(const char* path, void* context, std::string* reason) {
    const unsigned int texture = UploadSkin(path, reason);
    *static_cast<unsigned int*>(context) = texture;
    return texture != 0;
}

// The skin the viewer would draw the model with: the first candidate of the search that
// uploads, or 0 (untextured) when there is none. Candidates that fail are passed over quietly;
// md2info tells which were tried and why they failed.
unsigned int FindAndUploadSkin(const Model& model, const char* modelPath) {
    std::vector<SkinCandidate> candidates =
        FindSkinCandidates(modelPath, nullptr, model.skins, model.header.skinCount);
    unsigned int texture = 0;
    if (ChooseSkin(&candidates, UploadSkinCandidate, &texture) < 0) return 0;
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

// Writes every byte, going on after a short write or an interrupted call. 0 with errno set.
int WriteAll(int fd, const unsigned char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return 0;
        }
        bytes += written;
        size -= size_t(written);
    }
    return 1;
}

std::string SystemReason(const char* what, int error) {
    return std::string(what) + " (" + std::strerror(error) + ")";
}

// The temporary file a picture is written into, beside its target, with the first failure of
// a write into it.
struct OutputFile {
    std::string temporary;
    int fd = -1;
    int error = 0;
};

// Refuses anything but a regular file at path (renaming over /dev/full or a named pipe would
// replace it rather than write to it), then makes the temporary file in the same folder, so the
// final rename cannot cross file systems. 0 with *reason.
int OpenOutput(const char* path, OutputFile* out, std::string* reason) {
    struct stat existing = {};
    if (stat(path, &existing) == 0 && !S_ISREG(existing.st_mode)) {
        *reason = S_ISDIR(existing.st_mode) ? "cannot write the file (it is a folder)"
                                            : "cannot write the file (it is not a regular file)";
        return 0;
    }
    out->temporary = std::string(path) + ".partial-XXXXXX";
    out->fd = mkstemp(&out->temporary[0]);
    if (out->fd < 0) {
        *reason = SystemReason("cannot write the file", errno);
        return 0;
    }
    // mkstemp makes the file private (0600); a picture gets the mode a newly created file gets.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(out->fd, 0666 & ~mask) != 0) out->error = errno;
    return 1;
}

// stb_image_write hands the encoded PNG over in one or more pieces; after a failed write the
// rest is dropped.
void WritePiece(void* context, void* data, int size) {
    auto* out = static_cast<OutputFile*>(context);
    if (out->error == 0 && !WriteAll(out->fd, static_cast<const unsigned char*>(data),
                                     size_t(size)))
        out->error = errno;
}

// Closes the temporary file and renames it over path when everything was written; otherwise
// removes it and leaves path as it was. close is checked too, since it reports what a file
// system defers (a quota, a full disk on a network file system). 0 with *reason.
int FinishOutput(const char* path, OutputFile* out, int encoded, std::string* reason) {
    if (close(out->fd) != 0 && out->error == 0) out->error = errno;
    out->fd = -1;
    int written = encoded && out->error == 0;
    if (written && rename(out->temporary.c_str(), path) != 0) {
        out->error = errno;
        written = 0;
    }
    if (!written) {
        unlink(out->temporary.c_str());
        *reason = out->error ? SystemReason("cannot write the file", out->error)
                             : "cannot write the file (the PNG could not be encoded)";
    }
    return written;
}

// Encodes the picture as a PNG straight into a temporary file beside path, renamed over path
// only when every byte is written and the file is closed. On failure no partial file is left,
// path is as it was, and 0 is returned with *reason.
int WritePng(const char* path, const Picture& picture, std::string* reason) {
    OutputFile out;
    if (!OpenOutput(path, &out, reason)) return 0;
    const int encoded = stbi_write_png_to_func(WritePiece, &out, picture.width, picture.height,
                                               4, picture.pixels.data(), picture.width * 4);
    return FinishOutput(path, &out, encoded, reason);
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

// The font for a sheet's frame names: the font.tga beside this program, uploaded by the image
// library. When it cannot be used the names are left out, and the message says why, with the
// decoder's reason.
Font LoadSheetFont() {
    Font font;
    font.base = Font_Build();
    const std::string path = ProgramFolder() + "/font.tga";
    std::string reason;
    if (IsRegularFile(path.c_str(), &reason)) {
        font.texture = TGA_UploadImage(path.c_str());
        if (!font.texture) reason = TGA_LastError();
    }
    if (!font.texture)
        std::fprintf(stderr, "md2render: %s: %s; the frame names are left out\n", path.c_str(),
                     reason.c_str());
    return font;
}

// Checks what the options ask of this model. 0 with *reason when the frame or the sheet
// cannot be drawn.
int CheckRequest(const Model& model, const Options& options, std::string* reason) {
    const int frames = model.header.frameTotal;
    if (frames < 1) {
        *reason = "the model has no frames";
        return 0;
    }
    if (!options.sheet && (options.frame < 0 || options.frame >= frames)) {
        *reason = "there is no frame " + std::to_string(options.frame) + " (the model has " +
                  std::to_string(frames) + ")";
        return 0;
    }
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(frames))));
    if (options.sheet && (int64_t(columns) * options.width > largestSide ||
                          int64_t((frames + columns - 1) / columns) *
                                  (options.height + labelHeight) > largestSide)) {
        *reason = "the sheet would be larger than 8192 pixels on a side; pick a smaller --size";
        return 0;
    }
    return 1;
}

// Draws what the options ask into *picture in the current context. Returns the exit status.
int DrawPicture(const Model& model, const Options& options, Picture* picture) {
    SetSceneState();
    unsigned int skin = 0;
    if (options.skinPath) {
        std::string reason;
        skin = UploadSkin(options.skinPath, &reason);
        if (!skin) return Refuse(options.skinPath, reason);
    } else if (!options.noSkin) {
        skin = FindAndUploadSkin(model, options.modelPath);
    }
    if (options.sheet) {
        *picture = RenderSheet(model, skin, options, LoadSheetFont());
    } else {
        picture->width = options.width;
        picture->height = options.height;
        picture->pixels.assign(size_t(picture->width) * size_t(picture->height) * 4, 0);
        DrawFrameInto(&model, skin, options.frame, options.width, options.height, picture, 0, 0);
    }
    return 0;
}

// Draws the model off screen and writes the picture. Returns the exit status; the context is
// released on every path, and the model stays the caller's.
int RenderModel(const Model& model, const Options& options) {
    std::string reason;
    if (!CheckRequest(model, options, &reason)) return Refuse(options.modelPath, reason);

    OffscreenGL gl;
    const char* glReason = "";
    const int surfaceHeight = options.sheet ? std::max(options.height, labelHeight)
                                            : options.height;
    if (!CreateOffscreenGL(options.width, surfaceHeight, &gl, &glReason)) {
        std::fprintf(stderr, "md2render: no off-screen OpenGL context: %s\n", glReason);
        return badInputStatus;
    }
    Picture picture;
    const int status = DrawPicture(model, options, &picture);
    DestroyOffscreenGL(&gl);
    if (status != 0) return status;

    if (!WritePng(options.outputPath, picture, &reason)) return Refuse(options.outputPath, reason);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = ParseOptions(argc, argv, &options)) return status;

    Model model = {};
    ModelReport report = {};
    if (!LoadModelWithReport(options.modelPath, &model, &report)) {
        // FreeModel empties whatever a refused load left in the record.
        FreeModel(&model);
        return Refuse(options.modelPath, report.reason);
    }
    const int status = RenderModel(model, options);
    FreeModel(&model);
    return status;
}
