// The viewer's part of the game's data: a model named ARCHIVE:PATH ("pak0.pak:models/x.md2"),
// an archive dropped on the window, and the archive's models that ] and [ step through. Pure of
// platform calls; the archive is opened again for each of these (the viewer reads one model at a
// time, and a pak's or zip's directory is read in a moment). Every failure comes back as the
// reason line's text, naming the archive by its file name and the reason in the source layer's
// or the reader's words.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"
#include "model/prepare.h"

// The window's title for a model: its file name, or for an archive's member the archive's file
// name, a colon and the member as given ("pak0.pak:models/monsters/tank/tris.md2").
std::string ViewerTitle(const std::string& modelPath);

// Reads the model at path (a file, or an archive's member) into a record of its own, *model,
// which the caller frees: its frames left for *preparation to prepare as they are first shown,
// or, when prepareWhole is 1, prepared on reading (then *preparation only holds what was
// measured, nothing pending). 0 with the reason line in *line: the title and the reader's
// reason, or for a member that cannot be reached the archive's name and why
// ("x.pk3: zip archives are not supported in this build", "x.pak: no entry models/b.md2").
int ReadViewerModel(const std::string& path, int32_t prepareWhole, Model* model,
                    FramePreparation* preparation, std::string* line);

// 1 when path is a regular file named as an archive (.pak, .pk3 or .zip, any case).
int IsArchiveFile(const char* path);

// The archive's models (members ending in .md2, any case) as ARCHIVE:MEMBER names, in path
// order, ARCHIVE spelled as given. 0 with the reason line in *line when the archive is refused
// or holds no model.
int ArchiveModels(const std::string& archivePath, std::vector<std::string>* models,
                  std::string* line);

// A model ] and [ step to, with the key the models are ordered by.
struct SteppedModel {
    std::string key;
    std::string path;
};

// The models of the member's archive in path order, keyed by their folded names, and *key the
// member's own. 0 with the reason line in *line when the archive cannot be read.
int ArchiveModelsToStep(const std::string& memberPath, std::vector<SteppedModel>* models,
                        std::string* key, std::string* line);

// Where ] (direction 1) or [ (-1) goes among models ordered by key from the model keyed `key`:
// the next or previous one, wrapping; when that model is no longer among them, the first after
// its place (or the last before it). models may not be empty.
size_t SteppedIndex(const std::vector<SteppedModel>& models, const std::string& key,
                    int direction);
