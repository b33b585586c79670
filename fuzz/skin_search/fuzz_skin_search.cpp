// Fuzz target of the skin search: the input is cut into 64-byte skin name records (at most 16;
// a last partial record is padded with NULs) and searched for from a model in a small folder
// tree that the target makes once under the temporary folder. Besides the sanitizers' checks it
// stops on any broken promise of the search: a cleaned name with a `\`, an empty, `.` or `..`
// component, or a leading `/`; a found candidate that is not a regular file; a missing one
// without a reason; a skin index outside the records; and a walk that decodes anything but the
// found files, in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/skin_search.h"

namespace fs = std::filesystem;

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

void Touch(const fs::path& file) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream(file, std::ios::binary) << "image";
}

// The tree: game/models/tank/{tris.md2, skin.pcx, Skin2.TGA}, game/pics/red.png, base.tga at
// the top. Returns the model's path.
std::string MakeTree() {
    std::error_code ec;
    const fs::path root = fs::temp_directory_path(ec) / "md2view_fuzz_skin_search";
    Touch(root / "game/models/tank/tris.md2");
    Touch(root / "game/models/tank/skin.pcx");
    Touch(root / "game/models/tank/Skin2.TGA");
    Touch(root / "game/pics/red.png");
    Touch(root / "base.tga");
    return (root / "game/models/tank/tris.md2").u8string();
}

void CheckCleaned(const std::string& cleaned) {
    Require(cleaned.find('\\') == std::string::npos);
    if (cleaned.empty()) return;
    Require(cleaned.front() != '/' && cleaned.back() != '/');
    size_t start = 0;
    while (start <= cleaned.size()) {
        size_t slash = cleaned.find('/', start);
        if (slash == std::string::npos) slash = cleaned.size();
        const std::string component = cleaned.substr(start, slash - start);
        Require(!component.empty() && component != "." && component != "..");
        start = slash + 1;
    }
}

struct Walk {
    const std::vector<SkinCandidate>* candidates;
    size_t next;  // the candidate the walk should decode next
};

int RefuseInOrder(const char* path, void* context, std::string* reason) {
    Walk* walk = static_cast<Walk*>(context);
    const std::vector<SkinCandidate>& list = *walk->candidates;
    while (walk->next < list.size() && list[walk->next].outcome != SkinOutcome::notTried) {
        ++walk->next;
    }
    Require(walk->next < list.size() && list[walk->next].path == path);
    ++walk->next;
    *reason = "refused by the fuzz target";
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string modelPath = MakeTree();
    std::vector<SkinName> names;
    for (size_t at = 0; at < size && names.size() < 16; at += sizeof(SkinName)) {
        SkinName name;
        std::memset(name.name, 0, sizeof name.name);
        const size_t take = size - at < sizeof name.name ? size - at : sizeof name.name;
        std::memcpy(name.name, data + at, take);
        names.push_back(name);
        CheckCleaned(CleanStoredSkinName(name));
    }

    std::vector<SkinCandidate> candidates = FindSkinCandidates(
        modelPath.c_str(), nullptr, names.data(), static_cast<int32_t>(names.size()));
    size_t found = 0;
    for (const SkinCandidate& candidate : candidates) {
        Require(candidate.skinIndex >= -1 && candidate.skinIndex < int32_t(names.size()));
        if (candidate.outcome == SkinOutcome::missing) {
            Require(candidate.path.empty() && !candidate.reason.empty());
        } else {
            Require(candidate.outcome == SkinOutcome::notTried);
            std::error_code ec;
            Require(fs::is_regular_file(fs::u8path(candidate.path), ec));
            ++found;
        }
    }
    // The model's own file is found only if a name leads to it; skin.pcx and base.tga beside or
    // above the model are always there to find.
    Require(found >= 1);

    Walk walk = {&candidates, 0};
    Require(ChooseSkin(&candidates, RefuseInOrder, &walk) == -1);
    for (const SkinCandidate& candidate : candidates) {
        Require(candidate.outcome == SkinOutcome::missing ||
                candidate.outcome == SkinOutcome::refused);
    }
    return 0;
}
