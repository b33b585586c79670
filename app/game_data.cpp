// Models named ARCHIVE:PATH for the viewers and the tools (see game_data.h). Each call opens the
// archive (and the game folder) again: a tool reads one model and one skin a run.
#include "app/game_data.h"

#include <cstdio>
#include <filesystem>

#include "base/text.h"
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

// The view name's skins are searched in, and the model's name in it: a member's archive (with
// its game folder when it lies in one), or the game folder a loose file lies below.
int OpenModelView(const std::string& name, GameFileSystem* view, std::string* cleaned) {
    std::string archive;
    std::string member;
    std::string reason;
    if (IsArchiveMemberName(name) && SplitArchivePath(name, &archive, &member)) {
        if (!OpenSkinView(archive, view, &reason)) return 0;
        if (!CleanArchiveName(member, cleaned, &reason)) *cleaned = member;
        return 1;
    }
    std::string root;
    if (!FindGameRoot(name, &root) || !OpenGameFolder(root, view, &reason)) return 0;
    std::error_code ec;
    const fs::path file = fs::absolute(fs::u8path(name), ec).lexically_normal();
    *cleaned = file.lexically_relative(fs::u8path(root)).generic_u8string();
    return 1;
}

// A name ReadNamedBytes reads for a file of the view: a loose file's path, or ARCHIVE:MEMBER
// with the archive's path.
std::string ReadableName(const GameFileSystem& view, const GameFile& file) {
    if (file.layer < 0) return file.path;
    const std::string& label = view.layers[size_t(file.layer)]->label;
    const std::string archive =
        view.root.empty() ? label : (fs::u8path(view.root) / fs::u8path(label)).u8string();
    return archive + ":" + file.name;
}

bool IsImageName(const std::string& name) {
    for (const char* ending : {".pcx", ".tga", ".png", ".jpg", ".jpeg", ".bmp"})
        if (EndsWithIgnoringCase(name.c_str(), ending)) return true;
    return false;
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
    GameFileSystem view;
    std::string cleaned;
    if (!OpenModelView(name, &view, &cleaned)) return 0;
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

int FindGameDataSkinChoices(const std::string& name, const Model& model, const char* explicitImage,
                            std::vector<SkinCandidate>* candidates,
                            std::vector<std::string>* others) {
    GameFileSystem view;
    std::string cleaned;
    if (!OpenModelView(name, &view, &cleaned)) return 0;
    const NameLookup lookup = GameNameLookup(&view);
    *candidates = FindSkinCandidatesThrough(&lookup, cleaned.c_str(), explicitImage, model.skins,
                                            model.header.skinCount);
    for (SkinCandidate& c : *candidates) {
        GameFile file;
        if (c.rule != SkinRule::explicitImage && !c.path.empty() &&
            FindGameFile(&view, c.path, &file))
            c.path = ReadableName(view, file);
    }
    others->clear();
    const size_t slash = cleaned.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : cleaned.substr(0, slash);
    for (const std::string& entry : ListGameFolder(&view, folder)) {
        const std::string inView = folder.empty() ? entry : folder + "/" + entry;
        GameFile file;
        if (IsImageName(entry) && GameNameKind(&view, inView) == LookupKind::file &&
            FindGameFile(&view, inView, &file))
            others->push_back(ReadableName(view, file));
    }
    CloseGameFileSystem(&view);
    return 1;
}
