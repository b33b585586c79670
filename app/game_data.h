// Models in the game's data for the viewers and the tools that draw or convert one model:
// a member named ARCHIVE:PATH is loaded from its archive with the viewer's reader, and the skin
// of a member, or of a file below a game folder (found above it as md2info finds it), is found
// by the skin search's rules through the game folder's layered view (or, for a member of an
// archive outside any game folder, through the archive alone). Anything else is left to the
// caller, which reads and searches as before.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"
#include "model/reader.h"
#include "model/skin_search.h"

// 1 when name stands for an archive's member: ARCHIVE:PATH, and not itself an existing file.
int IsArchiveMemberName(const std::string& name);

// Loads the member name stands for: prepared when prepare is 1, only read (kReadModelOnly)
// otherwise. 1 when loaded; 0 with report->reason saying why (the archive
// refused, no such member, the member's bytes refused). report may not be null.
int LoadArchiveMemberModel(const std::string& name, int prepare, Model* model,
                           ModelReport* report);

// 1 when name is an archive's member or a file below a game folder: its skin is then found with
// FindGameDataSkin.
int IsInGameData(const std::string& name);

// The bytes of the first skin candidate that decodes, and where it lies
// ("pak0.pak:models/monsters/tank/skin.pcx"); 0 when none does (the model is untextured).
int FindGameDataSkin(const std::string& name, const Model& model,
                     std::vector<unsigned char>* bytes, std::string* origin);

// What the viewer needs to choose a skin for a model in the game's data and to step through
// the others, by the same search as FindGameDataSkin: every candidate of the search through the
// game's view (explicitImage, a path of the file system, may be null), each found one's path a
// name ReadNamedBytes reads (a loose file's path, or ARCHIVE:MEMBER with the archive's path),
// and in *others every image of the model's folder in the view, in name order, named alike.
// 0 when the view cannot be opened (the archive or the game folder is not there).
int FindGameDataSkinChoices(const std::string& name, const Model& model,
                            const char* explicitImage, std::vector<SkinCandidate>* candidates,
                            std::vector<std::string>* others);
