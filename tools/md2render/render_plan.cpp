// md2render's plan: the command line, the input checks, the sheet's layout, the animation's
// schedule and the progress line; see render_plan.h.
#include "base/stream.h"
#include "tools/md2render/render_plan.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "base/number.h"
#include "base/regular_file.h"
#include "base/text.h"

namespace {

const char usageText[] =
    "usage: md2render FILE [--skin IMAGE | --no-skin] [--frame N|NAME] [--anim NAME] [--fps N]\n"
    "                 [--size WxH] [--sheet] [--camera fit|fixed] [--weapon FILE|none]\n"
    "                 -o OUT.png|OUT.webp|OUT.gif\n"
    "       md2render FILE --list\n"
    "  Draws frame N (default 0) of the MD2 model FILE as the viewer does, off screen, and\n"
    "  writes a PNG of WxH pixels (default 640x480).\n"
    "  --skin IMAGE  the skin (TGA, PCX, PNG, JPEG or BMP); without it the skin the model names,\n"
    "                or one beside it, is found as the viewer finds it\n"
    "  --no-skin     the model lit and untextured\n"
    "  --frame NAME  the frame of that name\n"
    "  --anim NAME   an animation (see --list): into OUT.webp or OUT.gif one loop of it,\n"
    "                interpolated at --fps N frames a second (default 30, up to 100); into\n"
    "                OUT.png the sheet of its keyframes\n"
    "  --list        prints the animations grouped from the frame names, and nothing else\n"
    "  --sheet       every frame in a grid of WxH cells, each frame's name under its cell;\n"
    "                without --size the cells fit the sheet within 8192 pixels a side\n"
    "  --camera fit  (the default) the animation the frame belongs to fills 90 % of the\n"
    "                picture's limiting side, every one of its frames inside; a sheet of every\n"
    "                frame is fitted on them all\n"
    "  --camera fixed  the viewer's fixed view, one unit in front of the model's origin\n"
    "  --weapon FILE the hand-held weapon drawn with the body on the same frame (default: a\n"
    "                tris.md2's weapon.md2: beside it, in its archive or the game's layers);\n"
    "                --weapon none: the body alone\n"
    "  --version     the program's version\n"
    "       md2render --thumbnail SIZE FILE OUT.png\n"
    "  frame 0, skinned and framed, in a SIZE x SIZE PNG with a transparent background\n";

// Flushes out and tells whether everything reached it; when not, says why on err.
int TextWritten(FILE* out, FILE* err) {
    const char* reason = "";
    if (StreamWritten(out, &reason)) return 1;
    std::fprintf(err, "md2render: cannot write the text (%s)\n", reason);
    return 0;
}

bool ParseInt(const char* text, int* value) {
    return ParseDecimalInt(text, -1000000000, 1000000000, value) != 0;
}

bool ParseSize(const char* text, int* width, int* height) {
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    const std::string first(text, x);
    if (!ParseInt(first.c_str(), width) || !ParseInt(x + 1, height)) return false;
    return *width > 0 && *height > 0 && *width <= kLargestSide && *height <= kLargestSide;
}

}  // namespace

OutputKind OutputKindOf(const char* path) {
    if (EndsWithIgnoringCase(path, ".png")) return kOutputPng;
    if (EndsWithIgnoringCase(path, ".webp")) return kOutputWebP;
    if (EndsWithIgnoringCase(path, ".gif")) return kOutputGif;
    return kOutputUnknown;
}

int ParseRenderOptions(int argc, char** argv, RenderOptions* options, int* status, FILE* out,
                       FILE* err) {
    auto Usage = [status, err](const char* problem) {
        if (problem) std::fprintf(err, "md2render: %s\n", problem);
        std::fputs(usageText, err);
        *status = kRenderUsageStatus;
        return 0;
    };
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(usageText, out);
            *status = TextWritten(out, err) ? 0 : kRenderBadInputStatus;
            return 0;
        } else if (std::strcmp(arg, "--version") == 0) {
            std::fputs("md2render " MD2VIEW_VERSION "\n", out);
            *status = TextWritten(out, err) ? 0 : kRenderBadInputStatus;
            return 0;
        } else if (std::strcmp(arg, "--sheet") == 0) {
            options->sheet = true;
        } else if (std::strcmp(arg, "--no-skin") == 0) {
            options->noSkin = true;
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
                options->fps > kLargestFps)
                return Usage("--fps takes a number from 1 to 100");
        } else if (std::strcmp(arg, "--camera") == 0 && hasValue) {
            const char* camera = argv[++i];
            if (std::strcmp(camera, "fit") != 0 && std::strcmp(camera, "fixed") != 0)
                return Usage("--camera takes fit or fixed");
            options->cameraFixed = std::strcmp(camera, "fixed") == 0;
        } else if (std::strcmp(arg, "--weapon") == 0 && hasValue) {
            const char* weapon = argv[++i];
            options->noWeapon = std::strcmp(weapon, "none") == 0;
            options->weaponPath = options->noWeapon ? nullptr : weapon;
        } else if (std::strcmp(arg, "--size") == 0 && hasValue) {
            if (!ParseSize(argv[++i], &options->width, &options->height))
                return Usage("--size takes WxH, each from 1 to 8192");
            options->sizeGiven = true;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return Usage(("unknown or incomplete option " + TerminalText(arg)).c_str());
        } else if (!options->modelPath) {
            options->modelPath = arg;
        } else {
            return Usage("only one model file");
        }
    }
    if (options->skinPath && options->noSkin) return Usage("--skin and --no-skin together");
    if (!options->modelPath) return Usage("no model file");
    if (options->list) return 1;
    if (!options->outputPath) return Usage("no output file (-o OUT.png)");
    const OutputKind kind = OutputKindOf(options->outputPath);
    if (options->sheet && (kind == kOutputWebP || kind == kOutputGif))
        return Usage("--sheet writes a PNG");
    return 1;
}

int IsRegularInputFile(const char* path, std::string* reason) {
    RegularFile file;
    if (OpenRegularFile(path, &file)) {
        CloseRegularFile(&file);
        return 1;
    }
    char text[256];
    *reason = FileOpenFaultText(file, text, sizeof text);
    return 0;
}

int SheetColumns(int cells) {
    return static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cells))));
}

// The largest cell of the default size's shape (640x480, never larger) that keeps a sheet of
// the given number of cells within kLargestSide pixels a side; false when even one pixel's cell
// would not fit.
bool FitSheetCells(int cells, int* width, int* height) {
    const int columns = SheetColumns(cells);
    const int rows = (cells + columns - 1) / columns;
    const double across = double(kLargestSide) / (double(columns) * 640.0);
    const double down = (double(kLargestSide) / double(rows) - double(kSheetLabelHeight)) / 480.0;
    const double scale = std::min(1.0, std::min(across, down));
    *width = static_cast<int>(std::floor(640.0 * scale));
    *height = static_cast<int>(std::floor(480.0 * scale));
    return *width >= 1 && *height >= 1;
}

bool SheetFits(int cells, int width, int height) {
    const int columns = SheetColumns(cells);
    return int64_t(columns) * width <= kLargestSide &&
           int64_t((cells + columns - 1) / columns) * (height + kSheetLabelHeight) <= kLargestSide;
}

void ReportProgress(ProgressLine* progress, double seconds, const char* path, int done, int total,
                    FILE* err) {
    if (seconds < 1.0 + double(progress->reportedSeconds)) return;
    progress->reportedSeconds = static_cast<int>(seconds);
    std::fprintf(err, "md2render: %s: %d of %d frames\n", TerminalText(path).c_str(), done, total);
}

std::vector<OutputFrame> OutputSchedule(const ModelAnimation& animation, int fps) {
    std::vector<OutputFrame> frames;
    const bool loops = animation.loops && animation.frameCount > 1;
    const double length =
        double(loops ? animation.frameCount : animation.frameCount - 1) / kKeyframesPerSecond;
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
