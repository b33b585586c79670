// Models named ARCHIVE:PATH for the viewers and the tools (see game_data.h). Each call opens the
// archive (and the game folder) again: a tool reads one model and one skin a run.
#include "app/game_data.h"

#include <cstdio>
#include <filesystem>

#include "model/skin_search.h"
#include "source/archive.h"
#include "source/archive_path.h"
#include "source/game_fs.h"
#include "tga/image_decode.h"

namespace fs = std::filesystem;

namespace {

void Refuse(ModelReport* report, const std::string& why) {
    *report = ModelReport{};
    report->refusal = ModelRefusal::cannotOpen;
    report->fileSize = -1;
    std::snprintf(report->reason, sizeof report->reason, "%s", why.c_str());
}

// The view a member's skins are searched in: the archive's game folder, or the archive alone.
int OpenSkinView(const std::string& archive, GameFileSystem* view, std::string* reason) {
    std::error_code ec;
    const std::string folder = fs::absolute(fs::u8path(archive), ec).parent_path().u8string();
    if (LooksLikeGameFolder(folder) && OpenGameFolder(folder, view, reason)) return 1;
    return OpenLoneArchive(archive, view, reason);
}

struct Found {
    GameFileSystem* view;
    std::vector<unsigned char>* bytes;
};

int DecodeFromView(const char* name, void* context, std::string* reason) {
    Found* found = static_cast<Found*>(context);
    GameFile file;
    if (!FindGameFile(found->view, name, &file)) {
        *reason = "not in the game's files";
        return 0;
    }
    if (!ReadGameFile(found->view, file, found->bytes, reason)) return 0;
    TgaImage image{};
    const char* why = nullptr;
    if (!DecodeImage(found->bytes->data(), found->bytes->size(), &image, &why)) {
        *reason = why ? why : "cannot be decoded";
        return 0;
    }
    FreeTgaImage(&image);
    return 1;
}

}  // namespace

int IsArchiveMemberName(const std::string& name) {
    std::string archive;
    std::string member;
    return SplitArchivePath(name, &archive, &member) && !IsPlainFile(name);
}

int LoadArchiveMemberModel(const std::string& name, int prepare, Model* model,
                           ModelReport* report) {
    std::vector<unsigned char> bytes;
    std::string reason;
    if (!ReadNamedBytes(name, kArchiveEntryMaxBytes, &bytes, &reason)) {
        Refuse(report, reason);
        return 0;
    }
    return LoadModelFromMemory(bytes.data(), bytes.size(), prepare ? nullptr : &kReadModelOnly,
                               model, report);
}

int IsInGameData(const std::string& name) {
    std::string root;
    return IsArchiveMemberName(name) || FindGameRoot(name, &root);
}

int FindGameDataSkin(const std::string& name, const Model& model,
                     std::vector<unsigned char>* bytes, std::string* origin) {
    std::string archive;
    std::string member;
    std::string reason;
    std::string cleaned;
    GameFileSystem view;
    if (IsArchiveMemberName(name) && SplitArchivePath(name, &archive, &member)) {
        if (!OpenSkinView(archive, &view, &reason)) return 0;
        if (!CleanArchiveName(member, &cleaned, &reason)) cleaned = member;
    } else {
        std::string root;
        if (!FindGameRoot(name, &root) || !OpenGameFolder(root, &view, &reason)) return 0;
        std::error_code ec;
        const fs::path file = fs::absolute(fs::u8path(name), ec).lexically_normal();
        cleaned = file.lexically_relative(fs::u8path(root)).generic_u8string();
    }
    const NameLookup lookup = GameNameLookup(&view);
    std::vector<SkinCandidate> candidates = FindSkinCandidatesThrough(
        &lookup, cleaned.c_str(), nullptr, model.skins, model.header.skinCount);
    Found found{&view, bytes};
    const int chosen = ChooseSkin(&candidates, DecodeFromView, &found);
    if (chosen >= 0) {
        GameFile file;
        if (FindGameFile(&view, candidates[size_t(chosen)].path, &file)) *origin = file.origin;
    } else {
        bytes->clear();
    }
    CloseGameFileSystem(&view);
    return chosen >= 0;
}
