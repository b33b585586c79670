// The interactive viewer; see viewer.h. Loading reads a model into a record of its own and hands
// it over only when it loaded, so the model on screen is never half replaced; a refused file
// leaves everything as it was and fills the reason line.
#include "app/viewer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/app_state.h"
#include "app/game_data.h"
#include "app/viewer_archive.h"
#include "base/regular_file.h"
#include "base/text.h"
#include "model/reader.h"
#include "model/skin_search.h"
#include "scene/asset_path.h"
#include "scene/figure.h"
#include "scene/fit.h"

namespace {

const double degreesPerPixel = 0.5;
const double nearerPerNotch = 0.8;  // the distance is multiplied by this for each notch
const double nearestDistance = 0.01;
const double farthestDistance = 200.0;  // half the projection's far plane: a model of the
                                        // 2-unit box stays well in front of it

void SetReasonText(Viewer* viewer, const char* text) {
    std::snprintf(viewer->reasonLine, sizeof viewer->reasonLine, "%s", text);
    if (viewer->platform.report)
        viewer->platform.report(viewer->reasonLine, viewer->platform.context);
}

void SetReason(Viewer* viewer, const char* path, const char* reason) {
    const std::string line = std::string(FileNameOfPath(path)) + ": " + reason;
    SetReasonText(viewer, line.c_str());
}

void ClearReason(Viewer* viewer) { viewer->reasonLine[0] = '\0'; }

const ModelAnimation* CurrentAnimation(const Viewer& viewer) {
    return PlayedAnimation(viewer.playback);
}

// The frames of an animation ready to be measured or drawn (see FramePreparation).
void PrepareAnimation(Viewer* viewer, const ModelAnimation& animation) {
    PrepareFrames(&viewer->model, &viewer->preparation, animation.firstFrame,
                  animation.frameCount);
}

unsigned int Upload(Viewer* viewer, const char* path, std::string* reason) {
    if (!viewer->platform.uploadSkin) {
        *reason = "cannot be uploaded";
        return 0;
    }
    char text[256] = {};
    const unsigned int texture =
        viewer->platform.uploadSkin(path, text, sizeof text, viewer->platform.context);
    if (texture == 0) *reason = text[0] ? text : "cannot be used";
    return texture;
}

void ReplaceSkin(Viewer* viewer, unsigned int texture) {
    if (viewer->skinTexture != 0 && viewer->platform.releaseSkin)
        viewer->platform.releaseSkin(viewer->skinTexture, viewer->platform.context);
    viewer->skinTexture = texture;
}

// The animation table and the scratch for the model now in viewer->model.
void TakeModel(Viewer* viewer) {
    ResetPlayback(&viewer->playback, GroupAnimations(&viewer->model));
    FreePoseScratch(&viewer->scratch);
    AllocatePoseScratch(&viewer->model, &viewer->scratch);
}

bool IsImageName(const std::string& name) {
    for (const char* ending : {".pcx", ".tga", ".png", ".jpg", ".jpeg", ".bmp"})
        if (EndsWithIgnoringCase(name.c_str(), ending)) return true;
    return false;
}

bool IsModelName(const std::string& name) { return EndsWithIgnoringCase(name.c_str(), ".md2"); }

// The folder part of a path, with its last separator; empty for a bare name.
std::string FolderOf(const std::string& path) {
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// The regular files of path's folder whose names accept takes, as folder + name, in name order.
std::vector<std::string> FilesBeside(const std::string& path, bool (*accept)(const std::string&)) {
    namespace fs = std::filesystem;
    const std::string folder = FolderOf(path);
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entries(fs::u8path(folder.empty() ? "." : folder), error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().u8string();
        if (accept(name) && IsRegularFile((folder + name).c_str())) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (std::string& name : names) name = folder + name;
    return names;
}

struct UploadContext {
    Viewer* viewer;
    unsigned int texture;
};

// ChooseSkin's decode function: an upload through the platform, the texture kept in context.
int UploadCandidate(const char* path, void* context, std::string* reason) {
    UploadContext* upload = static_cast<UploadContext*>(context);
    upload->texture = Upload(upload->viewer, path, reason);
    return upload->texture != 0;
}

// What S steps through for a model in the game's data, as ListSkinChoices makes it beside a
// model: the candidates found and not refused, then the other images of the model's folder in
// the game's view, each once.
std::vector<std::string> GameSkinChoices(const std::vector<SkinCandidate>& candidates,
                                         const std::vector<std::string>& others) {
    std::vector<std::string> choices;
    auto add = [&choices](const std::string& path) {
        if (std::find(choices.begin(), choices.end(), path) == choices.end())
            choices.push_back(path);
    };
    for (const SkinCandidate& c : candidates)
        if (!c.path.empty() && c.outcome != SkinOutcome::refused) add(c.path);
    for (const std::string& path : others) add(path);
    return choices;
}

// The skin for the model at modelPath: the explicit image when given and usable, else the first
// the model names or that lies beside it. An explicit image that cannot be used, or no skin at
// all, is said on the reason line. Also fills the list S steps through.
void ChooseModelSkin(Viewer* viewer, const char* modelPath, const char* explicitImage) {
    std::vector<SkinCandidate> candidates;
    std::vector<std::string> othersInGame;
    const bool throughGame =
        IsInGameData(modelPath) && FindGameDataSkinChoices(modelPath, viewer->model, explicitImage,
                                                           &candidates, &othersInGame);
    if (!throughGame)
        candidates = FindSkinCandidates(modelPath, explicitImage, viewer->model.skins,
                                        viewer->model.header.skinCount);
    UploadContext upload = {viewer, 0};
    const int used = ChooseSkin(&candidates, UploadCandidate, &upload);
    for (const SkinCandidate& c : candidates) {
        if (c.rule == SkinRule::explicitImage && c.outcome != SkinOutcome::used)
            SetReason(viewer, explicitImage,
                      c.reason.empty() ? "cannot be used" : c.reason.c_str());
    }
    if (used < 0 && viewer->reasonLine[0] == '\0')
        SetReasonText(viewer, NoSkinReason(candidates).c_str());
    ReplaceSkin(viewer, used >= 0 ? upload.texture : 0);
    viewer->skinPaths = throughGame ? GameSkinChoices(candidates, othersInGame)
                                    : ListSkinChoices(candidates, viewer->modelPath.c_str());
    viewer->skinIndex = -1;
    if (used >= 0) {
        const auto found = std::find(viewer->skinPaths.begin(), viewer->skinPaths.end(),
                                     candidates[size_t(used)].path);
        if (found != viewer->skinPaths.end())
            viewer->skinIndex = int32_t(found - viewer->skinPaths.begin());
    }
}

// Fits the current animation, every vertex of every frame, in the window as the camera turns it
// now (the fixed view's turn while the camera has not moved, whose yaw and pitch are 0).
void FrameModel(Viewer* viewer) {
    const ModelAnimation* animation = CurrentAnimation(*viewer);
    if (animation) PrepareAnimation(viewer, *animation);
    ViewerCamera& camera = viewer->camera;
    double modelToEye[9];
    TurnedView(camera.yaw, camera.pitch, modelToEye);
    const ModelFit fit =
        animation ? FitFigureAnimation(&viewer->model, ViewerWeaponModel(*viewer), *animation,
                                       modelToEye, viewer->width, viewer->height)
                  : ModelFit{{0, 0, 0}, 1.0, 1.0};
    camera = CameraOfFit(fit, camera.yaw, camera.pitch);
}

// Returns 1 when the model at path loaded and is now shown, framed; 0 leaves the shown one as it
// was (the reader loads into a record of its own and hands it over only on success).
int LoadViewerModel(Viewer* viewer, const char* path, const char* explicitSkin) {
    Model loaded = {};
    std::string line;
    FramePreparation preparation;
    if (!ReadViewerModel(path, viewer->prepareWhole, &loaded, &preparation, &line)) {
        SetReasonText(viewer, line.c_str());
        return 0;
    }
    FreeModel(&viewer->model);
    viewer->model = loaded;
    viewer->preparation = std::move(preparation);
    ClearReason(viewer);
    viewer->modelPath = path;
    ChooseModelSkin(viewer, path, explicitSkin);
    OpenViewerWeapons(viewer, viewer->preparation.measured.scaled
                                  ? viewer->preparation.measured.scaleFactor
                                  : 1.0);
    TakeModel(viewer);
    viewer->camera = ViewerCamera{};
    FrameModel(viewer);
    viewer->playback.playing = 1;
    return 1;
}

void Retitle(Viewer* viewer) {
    if (viewer->platform.setTitle)
        viewer->platform.setTitle(ViewerTitle(viewer->modelPath).c_str(),
                                  viewer->platform.context);
}

void LoadViewerSkin(Viewer* viewer, const char* path) {
    std::string reason;
    const unsigned int texture = Upload(viewer, path, &reason);
    if (texture == 0) {
        SetReason(viewer, path, reason.c_str());
        return;
    }
    ClearReason(viewer);
    ReplaceSkin(viewer, texture);
    const auto found = std::find(viewer->skinPaths.begin(), viewer->skinPaths.end(), path);
    if (found == viewer->skinPaths.end()) {
        viewer->skinPaths.push_back(path);
        viewer->skinIndex = int32_t(viewer->skinPaths.size()) - 1;
    } else {
        viewer->skinIndex = int32_t(found - viewer->skinPaths.begin());
    }
}

// S and Shift+S: the next (or previous) skin of the list that decodes; when none other does,
// the skin stays and the last refusal is on the reason line.
void StepSkin(Viewer* viewer, int32_t direction) {
    const int32_t count = int32_t(viewer->skinPaths.size());
    if (count == 0) return;
    int32_t index = viewer->skinIndex < 0 ? (direction > 0 ? -1 : 0) : viewer->skinIndex;
    for (int32_t tried = 0; tried < count; ++tried) {
        index = ((index + direction) % count + count) % count;
        if (index == viewer->skinIndex) return;
        const std::string& path = viewer->skinPaths[size_t(index)];
        std::string reason;
        const unsigned int texture = Upload(viewer, path.c_str(), &reason);
        if (texture != 0) {
            ClearReason(viewer);
            ReplaceSkin(viewer, texture);
            viewer->skinIndex = index;
            return;
        }
        SetReason(viewer, path.c_str(), reason.c_str());
    }
}

// A dropped file is a model when it is named .md2 or begins with the format's magic "IDP2".
bool IsModelFile(const char* path) {
    if (IsModelName(path)) return true;
    // Only a regular file is opened to look, never blocking: a pipe would wait for a writer.
    RegularFile file = {};
    if (!OpenRegularFile(path, &file)) return false;
    char magic[4] = {};
    const int read = ReadRegularFileAt(file, 0, magic, sizeof magic);
    CloseRegularFile(&file);
    return read && std::memcmp(magic, "IDP2", 4) == 0;
}

// A dropped archive: its first model in path order. An archive that is refused or holds no
// model leaves the shown model, and the reason line says why.
int OpenArchiveFirstModel(Viewer* viewer, const char* archivePath) {
    std::vector<std::string> models;
    std::string line;
    if (!ArchiveModels(archivePath, &models, &line)) {
        SetReasonText(viewer, line.c_str());
        return 0;
    }
    return LoadViewerModel(viewer, models.front().c_str(), nullptr);
}

// Models (and archives, each its first model) first, so that an image dropped with a model is
// the skin it is drawn with. When a model of the drop is refused, its images are not put on the
// model still shown, and the refusal stays on the reason line. A regular file that is neither a
// model nor named as an image is said to be neither; other images the image library refuses in
// its own words.
void Drop(Viewer* viewer, const char* const* paths, int32_t count) {
    bool refused = false;
    bool opened = false;
    for (int32_t i = 0; i < count; ++i) {
        if (IsArchiveFile(paths[i])) {
            if (OpenArchiveFirstModel(viewer, paths[i])) {
                opened = true;
            } else {
                refused = true;
            }
            continue;
        }
        if (!IsModelFile(paths[i])) continue;
        if (LoadViewerModel(viewer, paths[i], nullptr)) {
            opened = true;
        } else {
            refused = true;
        }
    }
    if (opened) Retitle(viewer);
    if (refused) return;
    for (int32_t i = 0; i < count; ++i) {
        if (IsArchiveFile(paths[i]) || IsModelFile(paths[i])) continue;
        if (IsRegularFile(paths[i]) && !IsImageName(paths[i])) {
            std::string reason;
            const unsigned int texture = Upload(viewer, paths[i], &reason);
            if (texture == 0) {
                SetReason(viewer, paths[i], "not a model or an image");
                continue;
            }
            ReplaceSkin(viewer, texture);
            ClearReason(viewer);
            continue;
        }
        LoadViewerSkin(viewer, paths[i]);
    }
}

// The .md2 files of the folder the model at path lies in, in name order, keyed by their names.
std::vector<SteppedModel> FolderModelsToStep(const std::string& path, std::string* key) {
    std::vector<SteppedModel> models;
    for (const std::string& model : FilesBeside(path, IsModelName))
        models.push_back({FileNameOfPath(model.c_str()), model});
    *key = FileNameOfPath(path.c_str());
    return models;
}

// ] and [: the model after or before the shown one among the folder's .md2 files in name order,
// or among its archive's models in path order when it came from one, wrapping; one that is
// refused is named and the next key goes on from it.
void StepModel(Viewer* viewer, int32_t direction) {
    if (viewer->modelPath.empty()) return;
    std::vector<SteppedModel> models;
    std::string key;
    if (IsArchiveMemberName(viewer->modelPath)) {
        std::string line;
        if (!ArchiveModelsToStep(viewer->modelPath, &models, &key, &line)) {
            SetReasonText(viewer, line.c_str());
            return;
        }
    } else {
        models = FolderModelsToStep(viewer->modelPath, &key);
    }
    if (models.empty()) return;
    const std::string path = models[SteppedIndex(models, key, direction)].path;
    if (LoadViewerModel(viewer, path.c_str(), nullptr)) {
        Retitle(viewer);
    } else {
        viewer->modelPath = path;
    }
}

void LeaveFixedView(Viewer* viewer);

void Turn(Viewer* viewer, double dx, double dy) {
    LeaveFixedView(viewer);
    viewer->camera.yaw += dx * degreesPerPixel;
    viewer->camera.pitch += dy * degreesPerPixel;
}

// Moves the model with the pointer: a pixel is worth the size of a pixel at the target's depth.
void Pan(Viewer* viewer, double dx, double dy) {
    LeaveFixedView(viewer);
    ViewerCamera& camera = viewer->camera;
    const double height = viewer->height > 0 ? double(viewer->height) : 1.0;
    const double unitsPerPixel = 2 * kHalfFieldOfViewTangent * std::fabs(camera.distance) / height;
    camera.panX += dx * unitsPerPixel;
    camera.panY -= dy * unitsPerPixel;
}

void Zoom(Viewer* viewer, double notches) {
    LeaveFixedView(viewer);
    ViewerCamera& camera = viewer->camera;
    camera.distance *= std::pow(nearerPerNotch, notches);
    if (camera.distance < nearestDistance) camera.distance = nearestDistance;
    if (camera.distance > farthestDistance) camera.distance = farthestDistance;
}

// The first move of the fixed view turns about the centre of the current animation's box: the
// camera takes that centre as its target, placed where the fixed view shows it, so the picture
// does not jump.
void LeaveFixedView(Viewer* viewer) {
    ViewerCamera& camera = viewer->camera;
    if (camera.moved) return;
    camera.moved = 1;
    const ModelAnimation* animation = CurrentAnimation(*viewer);
    if (!animation) return;
    PrepareAnimation(viewer, *animation);
    const PositionBox box = AnimationBox(&viewer->model, *animation);
    if (!(box.min.x <= box.max.x)) return;
    const double centre[3] = {0.5 * (double(box.min.x) + double(box.max.x)),
                              0.5 * (double(box.min.y) + double(box.max.y)),
                              0.5 * (double(box.min.z) + double(box.max.z))};
    double eye[3];
    for (int row = 0; row < 3; ++row)
        eye[row] = kFixedViewTurn[3 * row] * centre[0] + kFixedViewTurn[3 * row + 1] * centre[1] +
                   kFixedViewTurn[3 * row + 2] * centre[2];
    camera.target = Vec3{float(centre[0]), float(centre[1]), float(centre[2])};
    // The fixed view puts the turned centre at eye - (0, 0, 1).
    camera.panX = eye[0];
    camera.panY = eye[1];
    camera.distance = 1 - eye[2];
}

// Keys that act again while held; the toggles do not.
bool Repeats(ViewerKey key) {
    return key != ViewerKey::playPause && key != ViewerKey::wireframe && key != ViewerKey::help;
}

void PressKey(Viewer* viewer, ViewerKey key) {
    Playback* playback = &viewer->playback;
    switch (key) {
    case ViewerKey::playPause: PlayOrPause(playback); break;
    case ViewerKey::stepBack: StepPlayback(playback, -1); break;
    case ViewerKey::stepForward: StepPlayback(playback, 1); break;
    case ViewerKey::previousAnimation: ChooseAnimation(playback, -1); break;
    case ViewerKey::nextAnimation: ChooseAnimation(playback, 1); break;
    case ViewerKey::faster: ScalePlaybackRate(playback, 2); break;
    case ViewerKey::slower: ScalePlaybackRate(playback, 0.5); break;
    case ViewerKey::firstFrame: RewindPlayback(playback); break;
    case ViewerKey::frameModel: FrameModel(viewer); break;
    case ViewerKey::resetView: viewer->camera = ViewerCamera{}; break;
    case ViewerKey::wireframe: viewer->wireframe = !viewer->wireframe; break;
    case ViewerKey::nextSkin: StepSkin(viewer, 1); break;
    case ViewerKey::previousSkin: StepSkin(viewer, -1); break;
    case ViewerKey::help: viewer->showHelp = !viewer->showHelp; break;
    case ViewerKey::nextModel: StepModel(viewer, 1); break;
    case ViewerKey::previousModel: StepModel(viewer, -1); break;
    case ViewerKey::nextWeapon: StepViewerWeapon(viewer); break;
    }
}

// The viewer takes over the model and skin that the specified start-up loaded, paused on frame
// 0, which is what that program showed. They keep the paths that start-up read them from, so
// that the status line names the skin only when base.tga did load, and [ ] step through the
// models beside tris.md2.
void Activate(Viewer* viewer) {
    if (viewer->active) return;
    viewer->active = 1;
    FreeModel(&viewer->model);
    viewer->model = app.model;
    viewer->preparation = FramePreparation{};  // the specified start-up prepared it whole
    app.model = Model{};
    ReplaceSkin(viewer, app.modelTexture);
    char path[sizeof app.programFolder + 16];
    viewer->modelPath = DefaultAssetPath("tris.md2", path, sizeof path);
    viewer->skinPaths.clear();
    viewer->skinIndex = -1;
    if (app.modelTexture != 0) {
        viewer->skinPaths.push_back(DefaultAssetPath("base.tga", path, sizeof path));
        viewer->skinIndex = 0;
    }
    app.modelTexture = 0;
    TakeModel(viewer);
    viewer->playback.playing = 0;
}

void WriteStatusLine(Viewer* viewer) {
    const ModelAnimation* animation = CurrentAnimation(*viewer);
    char* line = viewer->statusLine;
    const size_t size = sizeof viewer->statusLine;
    if (!animation) {
        std::snprintf(line, size, "no model");
        return;
    }
    const Pose& pose = viewer->pose;
    char frameName[17] = {};
    std::memcpy(frameName, viewer->model.frames[pose.frameFrom].name, 16);
    const Playback& playback = viewer->playback;
    const char* state = PlaybackStopped(playback) ? "  stopped"
                        : playback.playing        ? ""
                                                  : "  paused";
    const char* skin = viewer->skinIndex >= 0
                           ? FileNameOfPath(viewer->skinPaths[size_t(viewer->skinIndex)].c_str())
                       : viewer->skinTexture != 0 ? "unnamed"
                                                  : "none";
    std::snprintf(line, size, "%s  %d/%d  %s  %g fps%s  skin %s", animation->name,
                  pose.keyframe + 1, animation->frameCount, frameName, playback.rate, state, skin);
    const std::string weapon = ViewerWeaponStatus(*viewer);
    const size_t used = std::strlen(line);
    std::snprintf(line + used, size - used, "%s", weapon.c_str());
}

}  // namespace

int StartViewer(Viewer* viewer, const ViewerOptions* options) {
    viewer->active = 1;
    char defaultModel[sizeof app.programFolder + 16];
    const char* model = options->model
                            ? options->model
                            : DefaultAssetPath("tris.md2", defaultModel, sizeof defaultModel);
    if (!LoadViewerModel(viewer, model, options->skin)) TakeModel(viewer);
    // The default model is shown as the fixed view shows it; a named one framed.
    if (!options->model) viewer->camera = ViewerCamera{};
    viewer->playback.playing = 1;
    return 1;
}

int32_t DragOfPointer(ViewerPointer* pointer, const ViewerInput& event, ViewerInput* drag) {
    const ViewerPointer before = *pointer;
    pointer->buttons = event.buttons;
    if (event.kind != ViewerInputKind::pointer) return 0;
    pointer->x = event.dx;
    pointer->y = event.dy;
    pointer->known = 1;
    const int32_t held = before.buttons & event.buttons;
    const double dx = event.dx - before.x;
    const double dy = event.dy - before.y;
    if (!before.known || held == 0 || (dx == 0 && dy == 0)) return 0;
    *drag = MotionInput(held & kLeftButton ? ViewerInputKind::turn : ViewerInputKind::pan, dx, dy);
    return 1;
}

void HandleViewerInput(Viewer* viewer, const ViewerInput& input) {
    if (input.kind == ViewerInputKind::pointer || input.kind == ViewerInputKind::buttons) {
        ViewerInput drag;
        if (DragOfPointer(&viewer->pointer, input, &drag)) HandleViewerInput(viewer, drag);
        return;
    }
    Activate(viewer);
    switch (input.kind) {
    case ViewerInputKind::key: PressKey(viewer, input.key); break;
    case ViewerInputKind::keyRepeat:
        if (Repeats(input.key)) PressKey(viewer, input.key);
        break;
    case ViewerInputKind::turn: Turn(viewer, input.dx, input.dy); break;
    case ViewerInputKind::pan: Pan(viewer, input.dx, input.dy); break;
    case ViewerInputKind::wheel: Zoom(viewer, input.dy); break;
    case ViewerInputKind::drop: Drop(viewer, input.paths, input.pathCount); break;
    case ViewerInputKind::pointer:
    case ViewerInputKind::buttons: break;
    }
}

void AdvanceViewer(Viewer* viewer, int64_t reading, int64_t frequency) {
    AdvancePlayback(&viewer->playback, reading, frequency);
    if (CurrentAnimation(*viewer)) {
        viewer->pose = PlaybackPose(viewer->playback);
        PrepareFrames(&viewer->model, &viewer->preparation, viewer->pose.frameFrom, 1);
        PrepareFrames(&viewer->model, &viewer->preparation, viewer->pose.frameTo, 1);
        viewer->vertices = PoseVertices(&viewer->model, viewer->pose, &viewer->scratch);
    } else {
        viewer->vertices = nullptr;
    }
    PoseViewerWeapon(viewer);
    WriteStatusLine(viewer);
}

int ViewerIsIdle(const Viewer& viewer) {
    return viewer.active && (!viewer.playback.playing || PlaybackStopped(viewer.playback));
}

ViewerDrawing DrawingOfViewer(const Viewer& viewer) {
    return ViewerDrawing{&viewer.model,     viewer.skinTexture,
                         viewer.vertices,   viewer.camera,
                         viewer.wireframe,  viewer.statusLine,
                         viewer.reasonLine, viewer.showHelp ? ViewerControls() : nullptr,
                         FigurePart{ViewerWeaponModel(viewer), viewer.weapons.texture,
                                    viewer.weapons.vertices}};
}

void FreeViewer(Viewer* viewer) {
    FreeViewerWeapons(viewer);
    FreePoseScratch(&viewer->scratch);
    ReplaceSkin(viewer, 0);
    FreeModel(&viewer->model);
    viewer->preparation = FramePreparation{};
    viewer->vertices = nullptr;
}
