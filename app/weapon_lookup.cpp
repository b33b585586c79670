// A player's weapons (see weapon_lookup.h). Each call opens the archive or game folder it needs
// and closes it again: a program asks once per body it opens.
#include "app/weapon_lookup.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/game_data.h"
#include "source/archive.h"
#include "source/archive_path.h"
#include "source/game_fs.h"

namespace fs = std::filesystem;

namespace {

const char* const kHandHeld = "weapon.md2";

// The part before the last separator, with it; empty for a bare name. Inside an archive only
// '/' separates.
std::string FolderPart(const std::string& name, const char* separators) {
    const size_t at = name.find_last_of(separators);
    return at == std::string::npos ? std::string() : name.substr(0, at + 1);
}

const char* DiskSeparators() {
#ifdef _WIN32
    return "/\\";
#else
    return "/";
#endif
}

std::string LastPart(const std::string& name, const char* separators) {
    return name.substr(FolderPart(name, separators).size());
}

int IsVisibleWeaponName(const std::string& name) {
    const std::string folded = FoldedName(name);
    return folded.size() > 6 && folded.compare(0, 2, "w_") == 0 &&
           folded.compare(folded.size() - 4, 4, ".md2") == 0;
}

// The name a program reads a file of the view by: a loose file's path, or ARCHIVE:MEMBER with
// the archive's own path.
std::string NameInView(const GameFileSystem& view, const GameFile& file) {
    if (file.layer < 0) return file.path;
    const std::string& label = view.layers[size_t(file.layer)]->label;
    const std::string archive = view.root.empty() ? label : view.root + "/" + label;
    return archive + ":" + file.name;
}

// Where a body's folder is looked at: the disk folder beside a loose body (empty for a member),
// the archive and the folder inside it for a member, and the folder relative to the view's root
// once a view is open.
struct BodyPlace {
    std::string diskFolder;
    std::string archive;
    std::string member;  // inside the archive, the folder part with its '/'
    GameFileSystem view;
    int hasView = 0;
    std::string viewFolder;  // "players/male" (no trailing '/'), "" for the root
};

std::string WithoutSlash(const std::string& folder) {
    return folder.empty() ? folder : folder.substr(0, folder.size() - 1);
}

// A member's view: the game folder its archive lies in, or the archive alone.
void OpenMemberView(BodyPlace* place) {
    std::string reason;
    std::error_code ec;
    const std::string folder =
        fs::absolute(fs::u8path(place->archive), ec).parent_path().u8string();
    place->hasView =
        (LooksLikeGameFolder(folder) && OpenGameFolder(folder, &place->view, &reason)) ||
        OpenLoneArchive(place->archive, &place->view, &reason);
    place->viewFolder = WithoutSlash(place->member);
}

// A loose body's view: the game folder found above it, when there is one.
void OpenLooseView(const std::string& bodyName, BodyPlace* place) {
    std::string root;
    std::string reason;
    if (!FindGameRoot(bodyName, &root) || !OpenGameFolder(root, &place->view, &reason)) return;
    place->hasView = 1;
    std::error_code ec;
    const fs::path folder =
        fs::absolute(fs::u8path(bodyName), ec).lexically_normal().parent_path();
    std::string relative = folder.lexically_relative(fs::u8path(root)).generic_u8string();
    place->viewFolder = relative == "." ? "" : relative;
}

int OpenBodyPlace(const std::string& bodyName, BodyPlace* place) {
    if (!IsPlayerBodyName(bodyName)) return 0;
    std::string archive, member, cleaned, reason;
    if (IsArchiveMemberName(bodyName) && SplitArchivePath(bodyName, &archive, &member)) {
        if (!CleanArchiveName(member, &cleaned, &reason)) return 0;
        place->archive = archive;
        place->member = FolderPart(cleaned, "/");
        OpenMemberView(place);
    } else {
        place->diskFolder = FolderPart(bodyName, DiskSeparators());
        OpenLooseView(bodyName, place);
    }
    return 1;
}

void CloseBodyPlace(BodyPlace* place) {
    if (place->hasView) CloseGameFileSystem(&place->view);
}

// The same archive's member of that name, when the body is a member and the archive holds it.
std::string InSameArchive(const BodyPlace& place, const std::string& name) {
    if (place.archive.empty()) return "";
    Archive opened;
    std::string reason;
    if (!OpenArchiveFile(place.archive.c_str(), &opened, &reason)) return "";
    const std::string member = place.member + name;
    const bool found = FindArchiveEntry(opened, member) >= 0;
    CloseArchive(&opened);
    return found ? place.archive + ":" + member : "";
}

// A file of the folder by its name: beside a loose body on disk, in the body's archive, else
// wherever the view's layers put it.
std::string FindInFolder(BodyPlace* place, const std::string& name) {
    if (place->archive.empty() && IsPlainFile(place->diskFolder + name))
        return place->diskFolder + name;
    const std::string same = InSameArchive(*place, name);
    if (!same.empty()) return same;
    if (!place->hasView) return "";
    GameFile file;
    const std::string inView = place->viewFolder.empty() ? name : place->viewFolder + "/" + name;
    if (!FindGameFile(&place->view, inView, &file)) return "";
    return NameInView(place->view, file);
}

// The names of the folder: the disk folder's regular files, and the view's entries.
std::vector<std::string> FolderNames(BodyPlace* place) {
    std::vector<std::string> names;
    if (place->archive.empty()) {
        std::error_code error;
        const std::string folder = place->diskFolder.empty() ? "." : place->diskFolder;
        fs::directory_iterator entries(fs::u8path(folder), error);
        for (; !error && entries != fs::directory_iterator(); entries.increment(error))
            names.push_back(entries->path().filename().u8string());
    }
    if (place->hasView) {
        for (const std::string& name : ListGameFolder(&place->view, place->viewFolder))
            names.push_back(name);
    }
    // Each name once, whatever its case, in path order.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string fa = FoldedName(a), fb = FoldedName(b);
        return fa != fb ? fa < fb : a < b;
    });
    names.erase(std::unique(names.begin(), names.end(),
                            [](const std::string& a, const std::string& b) {
                                return FoldedName(a) == FoldedName(b);
                            }),
                names.end());
    return names;
}

}  // namespace

int IsPlayerBodyName(const std::string& name) {
    std::string archive, member;
    const bool inArchive = IsArchiveMemberName(name) && SplitArchivePath(name, &archive, &member);
    const std::string last =
        inArchive ? LastPart(member, "/\\") : LastPart(name, DiskSeparators());
    return FoldedName(last) == "tris.md2";
}

PlayerWeapons FindPlayerWeapons(const std::string& bodyName) {
    PlayerWeapons weapons;
    BodyPlace place;
    if (!OpenBodyPlace(bodyName, &place)) return weapons;
    weapons.handHeld = FindInFolder(&place, kHandHeld);
    for (const std::string& name : FolderNames(&place)) {
        if (!IsVisibleWeaponName(name)) continue;
        const std::string found = FindInFolder(&place, name);
        if (!found.empty()) weapons.visible.push_back(found);
    }
    CloseBodyPlace(&place);
    return weapons;
}

std::string DefaultWeaponName(const std::string& bodyName) {
    BodyPlace place;
    if (!OpenBodyPlace(bodyName, &place)) return "";
    const std::string found = FindInFolder(&place, kHandHeld);
    CloseBodyPlace(&place);
    return found;
}

int LoadNamedModel(const std::string& name, int prepare, Model* model, ModelReport* report) {
    if (IsArchiveMemberName(name)) return LoadArchiveMemberModel(name, prepare, model, report);
    return LoadModelFromFile(name.c_str(), prepare ? nullptr : &kReadModelOnly, model, report);
}
