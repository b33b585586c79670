// md2render: draws a model off screen with the viewer's own drawing, light and fixed transform,
// and writes the picture as a PNG. No display is needed (EGL on Mesa's surfaceless platform).
//
//   md2render FILE [--skin IMAGE] [--frame N|NAME] [--anim NAME] [--fps N] [--size WxH]
//             [--sheet] [--camera fit] -o OUT.png|OUT.webp|OUT.gif
//   md2render FILE --list
//
// --skin takes any image that stb_image reads; without it the model is drawn lit and untextured.
// --sheet lays every frame out in a grid, one cell of the given size per frame, with the frame's
// name under it (printed with the font library and the font.tga beside this program); without
// --size the cells are as large as 640x480 allows with the sheet within 8192 pixels a side.
// --anim NAME picks one of the animations grouped from the frame names (--list prints them):
// into a .webp or .gif it is written animated, one loop interpolated at --fps frames a second
// (the animated files are written through animated.h), into a .png as the sheet of its keyframes.
// --camera fit looks at the middle of the animation's box from where it fills the picture.
// Exit status: 0 written, 1 bad input (the message names the file and the reason), 2 bad usage.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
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
#include "model/animation.h"
#include "model/pose.h"
#include "model/reader.h"
#include "scene/framing.h"
#include "scene/overlay.h"
#include "scene/scene.h"
#include "tga/tga.h"
#include "tools/md2info/animations.h"
#include "tools/md2render/animated.h"
#include "tools/offscreen/offscreen_gl.h"

namespace {

const int usageStatus = 2;
const int badInputStatus = 1;
const int labelHeight = 20;    // the strip under each cell of a sheet that holds the frame name
const int largestSide = 8192;  // of the picture, and of a sheet's cell

const double keyframesPerSecond = 10.0;  // the rate MD2 animations are made for
const int largestFps = 100;               // GIF cannot show a frame for less than 1/100 s

struct Options {
    const char* modelPath = nullptr;
    const char* skinPath = nullptr;
    const char* outputPath = nullptr;
    int frame = 0;
    const char* frameName = nullptr;  // --frame given a name rather than a number
    const char* animationName = nullptr;
    int fps = 30;
    int width = 640;
    int height = 480;
    bool sizeGiven = false;
    bool sheet = false;
    bool list = false;
    bool cameraFit = false;
};

enum OutputKind { kOutputPng, kOutputWebP, kOutputGif };

// An RGBA picture with its rows top row first, as PNG stores them.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

const char usageText[] =
    "usage: md2render FILE [--skin IMAGE] [--frame N|NAME] [--anim NAME] [--fps N]\n"
    "                 [--size WxH] [--sheet] [--camera fit] -o OUT.png|OUT.webp|OUT.gif\n"
    "       md2render FILE --list\n"
    "  Draws frame N (default 0) of the MD2 model FILE as the viewer does, off screen, and\n"
    "  writes a PNG of WxH pixels (default 640x480).\n"
    "  --skin IMAGE  the skin (any image stb_image reads); without it the model is untextured\n"
    "  --frame NAME  the frame of that name\n"
    "  --anim NAME   an animation (see --list): into OUT.webp or OUT.gif one loop of it,\n"
    "                interpolated at --fps N frames a second (default 30, up to 100); into\n"
    "                OUT.png the sheet of its keyframes\n"
    "  --list        prints the animations grouped from the frame names, and nothing else\n"
    "  --sheet       every frame in a grid of WxH cells, each frame's name under its cell;\n"
    "                without --size the cells fit the sheet within 8192 pixels a side\n"
    "  --camera fit  frames the animation's box in the picture instead of the fixed view\n";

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
        } else if (std::strcmp(arg, "--list") == 0) {
            options->list = true;
        } else if (std::strcmp(arg, "--frame") == 0 && hasValue) {
            const char* value = argv[++i];
            options->frameName = nullptr;
            if (!ParseInt(value, &options->frame)) {
                if (value[0] == '\0') return Usage("--frame takes a number or a frame name");
                options->frameName = value;
            }
        } else if (std::strcmp(arg, "--anim") == 0 && hasValue) {
            options->animationName = argv[++i];
        } else if (std::strcmp(arg, "--fps") == 0 && hasValue) {
            if (!ParseInt(argv[++i], &options->fps) || options->fps < 1 ||
                options->fps > largestFps)
                return Usage("--fps takes a number from 1 to 100");
        } else if (std::strcmp(arg, "--camera") == 0 && hasValue) {
            if (std::strcmp(argv[++i], "fit") != 0) return Usage("--camera takes fit");
            options->cameraFit = true;
        } else if (std::strcmp(arg, "--size") == 0 && hasValue) {
            if (!ParseSize(argv[++i], &options->width, &options->height))
                return Usage("--size takes WxH, each from 1 to 8192");
            options->sizeGiven = true;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return Usage((std::string("unknown or incomplete option ") + arg).c_str());
        } else if (!options->modelPath) {
            options->modelPath = arg;
        } else {
            return Usage("only one model file");
        }
    }
    if (!options->modelPath) return Usage("no model file");
    if (options->list) return 0;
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

// Where the camera stands: the viewer's fixed view, or a framing of a box (--camera fit).
struct View {
    bool framed = false;
    CameraFraming framing{{0, 0, 0}, 1.0};
};

// A keyframe: in the fixed view exactly as the viewer draws it.
void DrawFrameInto(const Model* model, unsigned int skin, int frame, const View& view, int width,
                   int height, Picture* picture, int left, int top) {
    ResizeView(width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (view.framed)
        DrawVerticesFramed(model, skin, model->frames[frame].vertices, view.framing);
    else
        DrawModelInView(model, skin, frame);
    CopyFramebuffer(width, height, picture, left, top);
}

// A pose: the fixed view is the framing of distance 1 at the origin, the same transform.
void DrawVerticesInto(const Model* model, unsigned int skin, const ModelVertex* vertices,
                      const View& view, int width, int height, Picture* picture) {
    ResizeView(width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawVerticesFramed(model, skin, vertices, view.framing);
    CopyFramebuffer(width, height, picture, 0, 0);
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

int SheetColumns(int cells) {
    return static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cells))));
}

// The largest cell of the default size's shape (640x480, never larger) that keeps a sheet of
// the given number of cells within largestSide pixels a side; false when even one pixel's cell
// would not fit.
bool FitSheetCells(int cells, int* width, int* height) {
    const int columns = SheetColumns(cells);
    const int rows = (cells + columns - 1) / columns;
    const double across = double(largestSide) / (double(columns) * 640.0);
    const double down = (double(largestSide) / double(rows) - double(labelHeight)) / 480.0;
    const double scale = std::min(1.0, std::min(across, down));
    *width = static_cast<int>(std::floor(640.0 * scale));
    *height = static_cast<int>(std::floor(480.0 * scale));
    return *width >= 1 && *height >= 1;
}

bool SheetFits(int cells, int width, int height) {
    const int columns = SheetColumns(cells);
    return int64_t(columns) * width <= largestSide &&
           int64_t((cells + columns - 1) / columns) * (height + labelHeight) <= largestSide;
}

// After the first second of work, one line on stderr each second, so a long write shows it is
// moving; the line ends when the work is done.
struct Progress {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    int reportedSeconds = 0;
};

void ReportProgress(Progress* progress, const char* path, int done, int total) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                         progress->start).count();
    if (seconds < 1.0 + double(progress->reportedSeconds)) return;
    progress->reportedSeconds = static_cast<int>(seconds);
    std::fprintf(stderr, "md2render: %s: %d of %d frames\n", path, done, total);
}

// The frames first .. first + count - 1 in a grid, each with its name under it.
Picture RenderSheet(const Model& model, unsigned int skin, const Options& options,
                    const Font& font, int first, int count, const View& view) {
    const int columns = SheetColumns(count);
    const int rows = (count + columns - 1) / columns;
    const int cellHeight = options.height + labelHeight;
    Picture sheet;
    sheet.width = columns * options.width;
    sheet.height = rows * cellHeight;
    sheet.pixels.assign(size_t(sheet.width) * size_t(sheet.height) * 4, 0);
    // The cells past the last frame stay opaque black, as the cells' background is.
    for (size_t i = 3; i < sheet.pixels.size(); i += 4) sheet.pixels[i] = 255;
    Progress progress;
    for (int cell = 0; cell < count; ++cell) {
        const int frame = first + cell;
        const int left = (cell % columns) * options.width;
        const int top = (cell / columns) * cellHeight;
        DrawFrameInto(&model, skin, frame, view, options.width, options.height, &sheet, left,
                      top);
        if (font.texture)
            DrawLabelInto(font, model.frames[frame].name, options.width, &sheet, left,
                          top + options.height);
        ReportProgress(&progress, options.outputPath, cell + 1, count);
    }
    if (progress.reportedSeconds > 0)
        std::fprintf(stderr, "md2render: %s: %d frames drawn\n", options.outputPath, count);
    return sheet;
}

// One output frame of an animation: its time, when it is shown and until when (ms).
struct OutputFrame {
    double seconds;
    int64_t startMs;
    int64_t endMs;
};

// A looping animation is written for one loop, its frames spread evenly over it, so that the
// last one blends back towards the first and the file repeats without a seam. One that stops
// runs from its first keyframe to its last, which is the last frame, shown as long as the
// others; it plays once. The count comes from --fps, rounded to whole frames.
std::vector<OutputFrame> OutputSchedule(const ModelAnimation& animation, int fps) {
    std::vector<OutputFrame> frames;
    const bool loops = animation.loops && animation.frameCount > 1;
    const double length = double(loops ? animation.frameCount : animation.frameCount - 1) /
                          keyframesPerSecond;
    const int steps = std::max(1, static_cast<int>(std::lround(length * double(fps))));
    const int count = loops || animation.frameCount == 1 ? steps : steps + 1;
    const double step = animation.frameCount == 1 ? 1.0 / double(fps) : length / double(steps);
    for (int i = 0; i < count; ++i) {
        OutputFrame frame;
        frame.seconds = double(i) * step;
        frame.startMs = std::llround(double(i) * step * 1000.0);
        frame.endMs = std::llround(double(i + 1) * step * 1000.0);
        frames.push_back(frame);
    }
    return frames;
}

int RenderAnimated(const Model& model, unsigned int skin, const Options& options,
                   const ModelAnimation& animation, const View& view, OutputKind kind,
                   std::vector<uint8_t>* bytes, std::string* reason) {
    PoseScratch scratch{};
    if (!AllocatePoseScratch(&model, &scratch)) {
        *reason = "no memory for the blended vertices";
        return 0;
    }
    AnimatedEncoder encoder;
    int ok = BeginAnimated(&encoder, kind == kOutputGif ? kAnimatedGif : kAnimatedWebP,
                           options.width, options.height, animation.loops, reason);
    const std::vector<OutputFrame> schedule = OutputSchedule(animation, options.fps);
    Picture picture;
    picture.width = options.width;
    picture.height = options.height;
    picture.pixels.assign(size_t(picture.width) * size_t(picture.height) * 4, 0);
    Progress progress;
    for (size_t i = 0; ok && i < schedule.size(); ++i) {
        const Pose pose = PoseAt(animation, schedule[i].seconds, keyframesPerSecond);
        const ModelVertex* vertices = PoseVertices(&model, pose, &scratch);
        DrawVerticesInto(&model, skin, vertices, view, options.width, options.height, &picture);
        ok = AddAnimatedFrame(&encoder, picture.pixels.data(), schedule[i].startMs,
                              schedule[i].endMs, reason);
        ReportProgress(&progress, options.outputPath, int(i) + 1, int(schedule.size()));
    }
    if (ok) ok = FinishAnimated(&encoder, schedule.back().endMs, bytes, reason);
    if (!ok) AbandonAnimated(&encoder);
    if (progress.reportedSeconds > 0)
        std::fprintf(stderr, "md2render: %s: %zu frames encoded\n", options.outputPath,
                     schedule.size());
    FreePoseScratch(&scratch);
    return ok;
}

// Writes the bytes under a temporary name beside path and renames it over path once every byte
// is on disk, so that a failed write never leaves a partial file under the name asked for.
int WriteFileReplacing(const char* path, const std::vector<uint8_t>& bytes, std::string* reason) {
    const std::string temporary = std::string(path) + ".part" + std::to_string(getpid());
    errno = 0;
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        *reason = std::string("cannot write the file (") + std::strerror(errno) + ")";
        return 0;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path) != 0) {
        const int cause = error ? error : errno;
        std::remove(temporary.c_str());
        *reason = std::string("cannot write the file (") +
                  (cause ? std::strerror(cause) : "short write") + ")";
        return 0;
    }
    return 1;
}

OutputKind OutputKindOf(const char* path) {
    const std::string name(path);
    auto endsWith = [&name](const char* suffix) {
        const size_t n = std::strlen(suffix);
        if (name.size() < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != suffix[i])
                return false;
        return true;
    };
    if (endsWith(".webp")) return kOutputWebP;
    if (endsWith(".gif")) return kOutputGif;
    return kOutputPng;
}

// The frame of the given name, or -1.
int FrameNamed(const Model& model, const char* name) {
    for (int i = 0; i < model.header.frameTotal; ++i)
        if (std::strncmp(model.frames[i].name, name, sizeof model.frames[i].name) == 0) return i;
    return -1;
}

std::string AnimationNames(const std::vector<ModelAnimation>& animations) {
    std::string names;
    for (const ModelAnimation& a : animations)
        names += (names.empty() ? "" : ", ") + std::string(a.name);
    return names;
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
    if (options.list) {
        WriteAnimationTableText(model, stdout);
        FreeModel(&model);
        return std::fflush(stdout) == 0 ? 0 : badInputStatus;
    }
    const int frames = model.header.frameTotal;
    if (frames < 1) return Refuse(options.modelPath, "the model has no frames");
    if (options.frameName) {
        options.frame = FrameNamed(model, options.frameName);
        if (options.frame < 0)
            return Refuse(options.modelPath,
                          std::string("there is no frame named ") + options.frameName);
    }
    if (!options.sheet && (options.frame < 0 || options.frame >= frames))
        return Refuse(options.modelPath, "there is no frame " + std::to_string(options.frame) +
                                             " (the model has " + std::to_string(frames) + ")");

    // The animation: the one asked for, else the one that holds the frame.
    const std::vector<ModelAnimation> animations = GroupAnimations(&model);
    ModelAnimation animation = animations[size_t(AnimationOfFrame(animations, options.frame))];
    if (options.animationName) {
        const int found = FindAnimation(animations, options.animationName);
        if (found < 0)
            return Refuse(options.modelPath, std::string("there is no animation ") +
                                                 options.animationName + " (the model has " +
                                                 AnimationNames(animations) + ")");
        animation = animations[size_t(found)];
    }
    const OutputKind kind = OutputKindOf(options.outputPath);
    if (kind != kOutputPng && options.sheet) return Usage("--sheet writes a PNG");
    // A sheet of every frame, or of one animation's keyframes.
    const bool sheet = kind == kOutputPng && (options.sheet || options.animationName);
    const int sheetFirst = options.animationName ? animation.firstFrame : 0;
    const int sheetCells = options.animationName ? animation.frameCount : frames;
    if (sheet && !options.sizeGiven && !FitSheetCells(sheetCells, &options.width, &options.height))
        return Refuse(options.modelPath, "the sheet would be larger than 8192 pixels on a side");
    if (sheet && !SheetFits(sheetCells, options.width, options.height))
        return Refuse(options.modelPath, "the sheet would be larger than 8192 pixels on a side;"
                                         " pick a smaller --size");

    View view;
    if (options.cameraFit) {
        const ModelAnimation whole{"", 0, frames, 1};
        const bool everyFrame = options.sheet && !options.animationName;
        view.framed = true;
        view.framing = FrameBox(AnimationBox(&model, everyFrame ? whole : animation),
                                options.width, options.height);
    }

    OffscreenGL gl;
    const char* glReason = "";
    const int surfaceHeight = sheet ? std::max(options.height, labelHeight) : options.height;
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

    if (kind != kOutputPng) {
        std::vector<uint8_t> bytes;
        std::string reason;
        if (!RenderAnimated(model, skin, options, animation, view, kind, &bytes, &reason) ||
            !WriteFileReplacing(options.outputPath, bytes, &reason))
            return Refuse(options.outputPath, reason);
        DestroyOffscreenGL(&gl);
        FreeModel(&model);
        return 0;
    }

    Picture picture;
    if (sheet) {
        Font font;
        font.base = Font_Build();
        const std::string fontPath = ProgramFolder() + "/font.tga";
        font.texture = TGA_UploadImage(fontPath.c_str());
        if (!font.texture)
            std::fprintf(stderr, "md2render: %s cannot be read; the frame names are left out\n",
                         fontPath.c_str());
        picture = RenderSheet(model, skin, options, font, sheetFirst, sheetCells, view);
    } else {
        picture.width = options.width;
        picture.height = options.height;
        picture.pixels.assign(size_t(picture.width) * size_t(picture.height) * 4, 0);
        DrawFrameInto(&model, skin, options.frame, view, options.width, options.height, &picture,
                      0, 0);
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
