// md2render's drawing and writing: the skin's upload, the frames drawn off screen with the
// viewer's own drawing, light and fixed transform (or the fit, the default), the sheet and the
// animation put together, and the output written through tools/output. The plan (options, checks,
// layout, schedule, progress) is render_plan.cpp; main.cpp only calls Md2RenderMain.
#include <algorithm>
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

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "app/view.h"
#include "base/program_folder.h"
#include "base/text.h"
#include "font/font.h"
#include "model/animation.h"
#include "model/pose.h"
#include "model/prepare.h"
#include "model/reader.h"
#include "model/skin_search.h"
#include "scene/figure.h"
#include "scene/fit.h"
#include "scene/fit_draw.h"
#include "scene/overlay.h"
#include "scene/scene.h"
#include "source/archive_path.h"
#include "tga/tga.h"
#include "app/game_data.h"
#include "app/weapon_lookup.h"
#include "tools/md2info/animations.h"
#include "tools/md2render/animated.h"
#include "tools/md2render/render.h"
#include "tools/md2render/render_plan.h"
#include "tools/offscreen/offscreen_gl.h"
#include "tools/output/output_file.h"

namespace {

const int badInputStatus = kRenderBadInputStatus;
const int labelHeight = kSheetLabelHeight;

// Seconds since a point of the steady clock, for the progress line.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// An RGBA picture with its rows top row first, as PNG stores them.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

// Uploads the skin through the image library, which tells TGA, PCX, PNG, JPEG and BMP apart by
// their content, refuses every other format, and uploads bottom row first so that the drawing's
// negated t lands it the right way up. 0 with *reason on failure.
unsigned int UploadSkin(const char* path, std::string* reason) {
    const unsigned int texture = TGA_UploadSkin(path);
    if (texture) return texture;
    const std::string words = TGA_LastError();
    if (const int error = TGA_LastErrorNumber())
        *reason = std::string("cannot open the file (") + std::strerror(error) + ")";
    else if (words.compare(0, 3, "is ") == 0)
        *reason = words;  // a folder, a FIFO, a device: what it is says enough
    else
        *reason = "not an image that can be used (" + words + ")";
    return 0;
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
// md2info tells which were tried and why they failed. A model in the game's data (a member of an
// archive, or a file below a game folder) has its skin searched through the game's layered view;
// *used then names where the skin lies ("pak0.pak:models/monsters/tank/skin.pcx").
unsigned int FindAndUploadSkin(const Model& model, const char* modelPath, std::string* used) {
    if (IsInGameData(modelPath)) {
        std::vector<unsigned char> bytes;
        if (!FindGameDataSkin(modelPath, model, &bytes, used)) return 0;
        return TGA_UploadSkinMemory(bytes.data(), bytes.size());
    }
    std::vector<SkinCandidate> candidates =
        FindSkinCandidates(modelPath, nullptr, model.skins, model.header.skinCount);
    unsigned int texture = 0;
    const int chosen = ChooseSkin(&candidates, UploadSkinCandidate, &texture);
    if (chosen < 0) return 0;
    *used = candidates[size_t(chosen)].path;
    return texture;
}

// The folder of this program, where the build puts font.tga beside it, ending in '/'.
std::string ProgramFolderOrHere() {
    char folder[4096];
    return ProgramFolder(folder, sizeof folder) ? std::string(folder) : std::string("./");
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

// Where the camera stands: the fit of the animation (the default), or the viewer's fixed view
// (--camera fixed), which is the fit of distance 1 at the origin and scale 1.
struct View {
    bool fitted = false;
    ModelFit fit{{0, 0, 0}, 1.0, 1.0};
};

// What is drawn: the body, and the hand-held weapon when there is one (null otherwise), each
// with its skin (0: lit and untextured).
struct Figure {
    const Model* body = nullptr;
    unsigned int bodySkin = 0;
    const Model* weapon = nullptr;
    unsigned int weaponSkin = 0;
};

void DrawModelFrameInView(const Model* model, unsigned int skin, int frame, const View& view) {
    if (view.fitted)
        DrawVerticesFitted(model, skin, model->frames[frame].vertices, view.fit);
    else
        DrawModelInView(model, skin, frame);
}

// A keyframe: in the fixed view exactly as the viewer draws it. The weapon is drawn on the same
// frame when it has one.
void DrawFrameInto(const Figure& figure, int frame, const View& view, int width, int height,
                   Picture* picture, int left, int top) {
    ResizeView(width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawModelFrameInView(figure.body, figure.bodySkin, frame, view);
    if (figure.weapon && frame < figure.weapon->header.frameTotal)
        DrawModelFrameInView(figure.weapon, figure.weaponSkin, frame, view);
    CopyFramebuffer(width, height, picture, left, top);
}

// A pose: the fixed view is the fit of distance 1 at the origin, the same transform.
void DrawPoseInto(const Figure& figure, const ModelVertex* body, const ModelVertex* weapon,
                  const View& view, int width, int height, Picture* picture) {
    ResizeView(width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawFigureUnderCamera(FigurePart{figure.body, figure.bodySkin, body},
                          FigurePart{figure.weapon, figure.weaponSkin, weapon},
                          CameraOfFit(view.fit, 0, 0));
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

// stb_image_write hands the encoded PNG over in one or more pieces.
void WritePiece(void* context, void* data, int size) {
    WriteOutputBytes(static_cast<OutputFile*>(context), data, size_t(size));
}

// Encodes the picture as a PNG straight into a temporary file beside path, which replaces path
// only when every byte is written and the file is closed. On failure no partial file is left,
// path is as it was, and 0 is returned with *reason.
int WritePng(OutputFile* out, const Picture& picture, std::string* reason) {
    const int encoded = stbi_write_png_to_func(WritePiece, out, picture.width, picture.height, 4,
                                               picture.pixels.data(), picture.width * 4);
    return FinishOutputFile(out, encoded, "cannot write the file (the PNG could not be encoded)",
                            reason);
}

// Writes bytes already encoded (an animated WebP or GIF) the way WritePng writes a PNG.
int WriteEncoded(OutputFile* out, const std::vector<unsigned char>& bytes, std::string* reason) {
    WriteOutputBytes(out, bytes.data(), bytes.size());
    return FinishOutputFile(out, 1, "", reason);
}

// The frames first .. first + count - 1 in a grid, each with its name under it.
Picture RenderSheet(const Figure& figure, const RenderOptions& options, const Font& font,
                    int first, int count, const View& view) {
    const Model& model = *figure.body;
    const int columns = SheetColumns(count);
    const int rows = (count + columns - 1) / columns;
    const int cellHeight = options.height + labelHeight;
    Picture sheet;
    sheet.width = columns * options.width;
    sheet.height = rows * cellHeight;
    sheet.pixels.assign(size_t(sheet.width) * size_t(sheet.height) * 4, 0);
    // The cells past the last frame stay opaque black, as the cells' background is.
    for (size_t i = 3; i < sheet.pixels.size(); i += 4) sheet.pixels[i] = 255;
    ProgressLine progress;
    const auto started = std::chrono::steady_clock::now();
    for (int cell = 0; cell < count; ++cell) {
        const int frame = first + cell;
        const int left = (cell % columns) * options.width;
        const int top = (cell / columns) * cellHeight;
        DrawFrameInto(figure, frame, view, options.width, options.height, &sheet, left, top);
        if (font.texture)
            DrawLabelInto(font, model.frames[frame].name, options.width, &sheet, left,
                          top + options.height);
        ReportProgress(&progress, SecondsSince(started), options.outputPath, cell + 1, count,
                       stderr);
    }
    if (progress.reportedSeconds > 0)
        std::fprintf(stderr, "md2render: %s: %d frames drawn\n",
                     TerminalText(options.outputPath).c_str(), count);
    return sheet;
}

int RenderAnimated(const Figure& figure, const RenderOptions& options,
                   const ModelAnimation& animation, const View& view, OutputKind kind,
                   std::vector<uint8_t>* bytes, std::string* reason) {
    const Model& model = *figure.body;
    PoseScratch scratch{};
    PoseScratch weaponScratch{};
    if (!AllocatePoseScratch(&model, &scratch) ||
        (figure.weapon && !AllocatePoseScratch(figure.weapon, &weaponScratch))) {
        FreePoseScratch(&scratch);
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
    ProgressLine progress;
    const auto started = std::chrono::steady_clock::now();
    for (size_t i = 0; ok && i < schedule.size(); ++i) {
        const Pose pose = PoseAt(animation, schedule[i].seconds, kKeyframesPerSecond);
        const ModelVertex* vertices = PoseVertices(&model, pose, &scratch);
        const ModelVertex* weapon =
            CompanionPoseVertices(figure.weapon, pose, &weaponScratch);
        DrawPoseInto(figure, vertices, weapon, view, options.width, options.height, &picture);
        ok = AddAnimatedFrame(&encoder, picture.pixels.data(), schedule[i].startMs,
                              schedule[i].endMs, reason);
        ReportProgress(&progress, SecondsSince(started), options.outputPath, int(i) + 1,
                       int(schedule.size()), stderr);
    }
    if (ok) ok = FinishAnimated(&encoder, schedule.back().endMs, bytes, reason);
    if (!ok) AbandonAnimated(&encoder);
    if (progress.reportedSeconds > 0)
        std::fprintf(stderr, "md2render: %s: %zu frames encoded\n",
                     TerminalText(options.outputPath).c_str(), schedule.size());
    FreePoseScratch(&scratch);
    FreePoseScratch(&weaponScratch);
    return ok;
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
        names += (names.empty() ? "" : ", ") + TerminalText(a.name, TextKind::name);
    return names;
}

int Refuse(const char* path, const std::string& reason) {
    std::fprintf(stderr, "md2render: %s: %s\n", TerminalText(path).c_str(), reason.c_str());
    return badInputStatus;
}

// The font for a sheet's frame names: the font.tga beside this program, uploaded by the image
// library. When it cannot be used the names are left out, and the message says why, with the
// decoder's reason.
Font LoadSheetFont() {
    Font font;
    font.base = Font_Build();
    const std::string path = ProgramFolderOrHere() + "font.tga";
    std::string reason;
    if (IsRegularInputFile(path.c_str(), &reason)) {
        font.texture = TGA_UploadImage(path.c_str());
        if (!font.texture) reason = TGA_LastError();
    }
    if (!font.texture)
        std::fprintf(stderr, "md2render: %s: %s; the frame names are left out\n",
                     TerminalText(path).c_str(), reason.c_str());
    return font;
}

// What the options ask of this model, worked out: the frame (by number or name), the
// animation, what is written, and the camera.
struct Request {
    OutputKind kind = kOutputPng;
    ModelAnimation animation{};  // the one asked for, else the one that holds the frame
    bool sheet = false;          // a sheet of every frame, or of the animation's keyframes
    int sheetFirst = 0;
    int sheetCells = 0;
    View view;
};

// Checks what the options ask of this model and works it out, choosing the sheet's cell size
// when none was given. 0 with *reason when the frame, the animation or the sheet cannot be drawn.
int CheckRequest(const Model& model, const Model* weapon, RenderOptions* options, Request* request,
                 std::string* reason) {
    const int frames = model.header.frameTotal;
    if (frames < 1) {
        *reason = "the model has no frames";
        return 0;
    }
    if (options->frameName) {
        options->frame = FrameNamed(model, options->frameName);
        if (options->frame < 0) {
            *reason =
                "there is no frame named " + TerminalText(options->frameName, TextKind::name);
            return 0;
        }
    }
    if (!options->sheet && (options->frame < 0 || options->frame >= frames)) {
        *reason = "there is no frame " + std::to_string(options->frame) + " (the model has " +
                  std::to_string(frames) + ")";
        return 0;
    }
    const std::vector<ModelAnimation> animations = GroupAnimations(&model);
    const int holding = AnimationOfFrame(animations, options->sheet ? 0 : options->frame);
    request->animation = animations[size_t(holding)];
    if (options->animationName) {
        const int found = FindAnimation(animations, options->animationName);
        if (found < 0) {
            *reason = "there is no animation " +
                      TerminalText(options->animationName, TextKind::name) + " (the model has " +
                      AnimationNames(animations) + ")";
            return 0;
        }
        request->animation = animations[size_t(found)];
    }
    request->kind = OutputKindOf(options->outputPath);
    request->sheet = request->kind == kOutputPng && (options->sheet || options->animationName);
    request->sheetFirst = options->animationName ? request->animation.firstFrame : 0;
    request->sheetCells = options->animationName ? request->animation.frameCount : frames;
    if (request->sheet && !options->sizeGiven &&
        !FitSheetCells(request->sheetCells, &options->width, &options->height)) {
        *reason = "the sheet would be larger than 8192 pixels on a side";
        return 0;
    }
    if (request->sheet && !SheetFits(request->sheetCells, options->width, options->height)) {
        *reason = "the sheet would be larger than 8192 pixels on a side; pick a smaller --size";
        return 0;
    }
    if (!options->cameraFixed) {
        // A sheet of every frame is fitted on them all, so every cell shows the same view; the
        // weapon's frames count with the body's.
        const ModelAnimation whole{"", 0, frames, 1};
        const bool everyFrame = options->sheet && !options->animationName;
        const ModelAnimation& fitted = everyFrame ? whole : request->animation;
        request->view.fitted = true;
        request->view.fit = FitFigureAnimation(&model, weapon, fitted, kFixedViewTurn,
                                               options->width, options->height);
    }
    return 1;
}

// Draws what the options ask in the current context: the picture, or the animated file's
// bytes. Returns the exit status.
int DrawRequest(const Model& model, const Model* weapon, const char* weaponPath,
                const RenderOptions& options, const Request& request, Picture* picture,
                std::vector<unsigned char>* animated) {
    SetSceneState();
    unsigned int skin = 0;
    Figure figure;
    figure.body = &model;
    figure.weapon = weapon;
    if (weapon && !options.noSkin) {
        // The weapon's own skin, found by the same search beside the weapon.
        std::string found;
        figure.weaponSkin = FindAndUploadSkin(*weapon, weaponPath, &found);
        std::string reason;
        if (figure.weaponSkin && OutputIsAnInput(options.outputPath, {found}, &reason))
            return Refuse(options.outputPath, reason);
    }
    if (options.skinPath) {
        std::string reason;
        skin = UploadSkin(options.skinPath, &reason);
        if (!skin) return Refuse(options.skinPath, reason);
    } else if (!options.noSkin) {
        std::string found;
        skin = FindAndUploadSkin(model, options.modelPath, &found);
        // A skin found by the search is an input too: the picture must not replace it.
        std::string reason;
        if (skin && OutputIsAnInput(options.outputPath, {found}, &reason))
            return Refuse(options.outputPath, reason);
    }
    figure.bodySkin = skin;
    if (request.kind != kOutputPng) {
        std::string reason;
        if (!RenderAnimated(figure, options, request.animation, request.view, request.kind,
                            animated, &reason))
            return Refuse(options.outputPath, reason);
    } else if (request.sheet) {
        *picture = RenderSheet(figure, options, LoadSheetFont(), request.sheetFirst,
                               request.sheetCells, request.view);
    } else {
        picture->width = options.width;
        picture->height = options.height;
        picture->pixels.assign(size_t(picture->width) * size_t(picture->height) * 4, 0);
        DrawFrameInto(figure, options.frame, request.view, options.width, options.height, picture,
                      0, 0);
    }
    return 0;
}

// Draws the model off screen and writes the picture or the animation. Returns the exit status;
// the context is released on every path, and the model stays the caller's.
int RenderModel(const Model& model, const Model* weapon, const char* weaponPath,
                RenderOptions options) {
    std::string reason;
    Request request;
    if (!CheckRequest(model, weapon, &options, &request, &reason))
        return Refuse(options.modelPath, reason);
    std::vector<std::string> inputs = {options.modelPath};
    // A member's archive is an input too.
    std::string archive;
    std::string member;
    if (IsArchiveMemberName(options.modelPath) &&
        SplitArchivePath(options.modelPath, &archive, &member))
        inputs.push_back(archive);
    if (options.skinPath) inputs.push_back(options.skinPath);
    if (weapon) inputs.push_back(weaponPath);
    if (OutputIsAnInput(options.outputPath, inputs, &reason))
        return Refuse(options.outputPath, reason);

    // The output is opened before the drawing, so that a target that cannot be written is told
    // at once rather than after minutes of work.
    OutputFile out;
    if (!OpenOutputFile(options.outputPath, &out, &reason))
        return Refuse(options.outputPath, reason);
    if (request.kind == kOutputUnknown) {
        FinishOutputFile(&out, 0, "", &reason);
        std::fprintf(stderr, "md2render: %s: writes only .png, .webp and .gif pictures\n",
                     TerminalText(options.outputPath).c_str());
        return kRenderUsageStatus;
    }

    OffscreenGL gl;
    const char* glReason = "";
    const int surfaceHeight =
        request.sheet ? std::max(options.height, labelHeight) : options.height;
    if (!CreateOffscreenGL(options.width, surfaceHeight, &gl, &glReason)) {
        FinishOutputFile(&out, 0, "", &reason);
        std::fprintf(stderr, "md2render: no off-screen OpenGL context: %s\n", glReason);
        return badInputStatus;
    }
    Picture picture;
    std::vector<unsigned char> animated;
    const int status =
        DrawRequest(model, weapon, weaponPath, options, request, &picture, &animated);
    DestroyOffscreenGL(&gl);
    if (status != 0) {
        FinishOutputFile(&out, 0, "", &reason);
        return status;
    }

    const int written = request.kind == kOutputPng ? WritePng(&out, picture, &reason)
                                                   : WriteEncoded(&out, animated, &reason);
    if (!written) return Refuse(options.outputPath, reason);
    return 0;
}

// --list: the animation table on standard output, checked like every other write.
int ListAnimations(const Model& model) {
    WriteAnimationTableText(model, stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "md2render: cannot write the list (%s)\n", std::strerror(errno));
        return badInputStatus;
    }
    return 0;
}

// Loads the weapon: the one --weapon names (a failure refuses the run), else the body's own
// (app/weapon_lookup.h: beside it, in its archive or in the game folder's layers; a failure
// only warns, and the body is drawn alone). 1 to go on, with *loaded set when there is a
// weapon; 0 when the run is refused.
int LoadWeapon(const RenderOptions& options, const Model& body, double bodyScale,
               std::string* path, Model* weapon, bool* loaded) {
    *loaded = false;
    if (options.noWeapon) return 1;
    const bool given = options.weaponPath != nullptr;
    *path = given ? std::string(options.weaponPath) : DefaultWeaponName(options.modelPath);
    if (path->empty()) return 1;
    ModelReport report = {};
    std::string reason;
    if (given && !IsArchiveMemberName(*path) && !IsRegularInputFile(path->c_str(), &reason)) {
        Refuse(path->c_str(), reason);
        return 0;
    }
    if (!LoadNamedModel(*path, 1, weapon, &report)) {
        FreeModel(weapon);
        if (given) {
            Refuse(path->c_str(), report.reason);
            return 0;
        }
        std::fprintf(stderr, "md2render: %s: %s; the body is drawn without it\n",
                     TerminalText(*path).c_str(), report.reason);
        return 1;
    }
    *loaded = true;
    // Loading scales each model to 2 units on its own: the weapon is brought to the body's scale,
    // since both are made in the same units and the weapon is where the hand holds it.
    const double weaponScale = report.prepared ? report.preparation.scaleFactor : 1.0;
    if (weaponScale != bodyScale) ScalePositions(weapon, bodyScale / weaponScale);
    const int frames = weapon->header.frameTotal, bodyFrames = body.header.frameTotal;
    if (frames != bodyFrames)
        std::fprintf(stderr, "md2render: %s: the weapon has %d frames and the body %d; %s\n",
                     TerminalText(*path).c_str(), frames, bodyFrames,
                     frames < bodyFrames ? "the body's later frames are drawn without it"
                                         : "its later frames are not drawn");
    return 1;
}

}  // namespace

int Md2RenderMain(int argc, char** argv) {
    RenderOptions options;
    int status = 0;
    if (!ParseRenderOptions(argc, argv, &options, &status, stdout, stderr)) return status;

    Model model = {};
    ModelReport report = {};
    const int loaded = IsArchiveMemberName(options.modelPath)
                           ? LoadArchiveMemberModel(options.modelPath, 1, &model, &report)
                           : LoadModelFromFile(options.modelPath, nullptr, &model, &report);
    if (!loaded) {
        // FreeModel empties whatever a refused load left in the record.
        FreeModel(&model);
        return Refuse(options.modelPath, report.reason);
    }
    if (options.list) {
        status = ListAnimations(model);
    } else {
        Model weapon = {};
        std::string weaponPath;
        bool hasWeapon = false;
        const double bodyScale = report.prepared ? report.preparation.scaleFactor : 1.0;
        if (!LoadWeapon(options, model, bodyScale, &weaponPath, &weapon, &hasWeapon))
            status = badInputStatus;
        else
            status =
                RenderModel(model, hasWeapon ? &weapon : nullptr, weaponPath.c_str(), options);
        if (hasWeapon) FreeModel(&weapon);
    }
    FreeModel(&model);
    return status;
}
