// Models in archives for the viewer; see viewer_archive.h.
#include "app/viewer_archive.h"

#include "app/command_line.h"
#include "app/game_data.h"
#include "model/reader.h"
#include "model/validate.h"
#include "source/archive.h"
#include "source/archive_path.h"

namespace {

// Resolves viewer model names that may be a plain path or an ARCHIVE:MEMBER pair, reads the model
// they name, and lists an archive's models for stepping. A name is split first; a member's bytes
// are copied out and parsed from memory, while a plain path goes to the file loader.
// ArchiveModelsToStep builds on ArchiveModels and yields the ordered keys that SteppedIndex
// searches. No archive stays open between calls, and failures are worded with the archive's file
// name through ArchiveLabel.
std::string ArchiveLabel(const std::string& archivePath) {
    return FileNameOfPath(archivePath.c_str());
}

// The member's bytes, or the reason line naming the archive.
int ReadMemberBytes(const std::string& archivePath, const std::string& member,
                    std::vector<unsigned char>* bytes, std::string* line) {
    Archive archive;
    std::string reason;
    if (!OpenArchiveFile(archivePath.c_str(), &archive, &reason)) {
        *line = ArchiveLabel(archivePath) + ": " + reason;
        return 0;
    }
    // From here both failures fall through to the single CloseArchive below, with read still 0, so
    // an opened archive is closed on every path.
    const int index = FindArchiveEntry(archive, member);
    int read = 0;
    if (index < 0) {
        *line = ArchiveLabel(archivePath) + ": no entry " + member;
    } else if (!(read = ReadArchiveEntry(&archive, index, bytes, &reason))) {
        *line =
            ArchiveLabel(archivePath) + ":" + archive.entries[size_t(index)].name + ": " + reason;
    }
    CloseArchive(&archive);
    return read;
}

}  // namespace

std::string ViewerTitle(const std::string& modelPath) {
    std::string archive;
    std::string member;
    if (IsArchiveMemberName(modelPath) && SplitArchivePath(modelPath, &archive, &member))
        return ArchiveLabel(archive) + ":" + member;
    return FileNameOfPath(modelPath.c_str());
}

int ReadViewerModel(const std::string& path, int32_t prepareWhole, Model* model,
                    FramePreparation* preparation, std::string* line) {
    ModelReport report = {};
    // Null options make the loader prepare all frames; kReadModelOnly leaves them for
    // StartFramePreparation.
    const ModelLoadOptions* options = prepareWhole ? nullptr : &kReadModelOnly;
    std::string archive;
    std::string member;
    // Loaded into a local, so *model is left untouched when anything below fails.
    Model read = {};
    int loaded = 0;
    if (IsArchiveMemberName(path) && SplitArchivePath(path, &archive, &member)) {
        std::vector<unsigned char> bytes;
        if (!ReadMemberBytes(archive, member, &bytes, line)) return 0;
        loaded = LoadModelFromMemory(bytes.data(), bytes.size(), options, &read, &report);
    } else {
        loaded = LoadModelFromFile(path.c_str(), options, &read, &report);
    }
    if (loaded && prepareWhole) {
        *preparation = FramePreparation{};
        // Only the measurements are carried over; the rest stays at its defaults, so no frame is
        // left to prepare.
        preparation->measured = report.preparation;
    } else if (loaded) {
        // The reader's preparation would refuse an extent beyond the range of a float: so does
        // the measure taken before the frames are prepared.
        StartFramePreparation(&read, preparation);
        // Must follow StartFramePreparation, which supplies the extent. The refusal text lands in
        // report.reason, where the shared failure branch below picks it up.
        report.refusal = CheckExtent(preparation->measured.extent, report.reason);
        if (report.refusal != ModelRefusal::none) {
            // The load itself succeeded, so the record is owned here and must be freed before
            // reporting failure.
            FreeModel(&read);
            loaded = 0;
        }
    }
    if (!loaded) {
        *line = ViewerTitle(path) + ": " + (report.reason[0] ? report.reason : "cannot be read");
        return 0;
    }
    *model = read;
    return 1;
}

int IsArchiveFile(const char* path) { return HasArchiveExtension(path) && IsPlainFile(path); }

int ArchiveModels(const std::string& archivePath, std::vector<std::string>* models,
                  std::string* line) {
    Archive archive;
    std::string reason;
    if (!OpenArchiveFile(archivePath.c_str(), &archive, &reason)) {
        *line = ArchiveLabel(archivePath) + ": " + reason;
        return 0;
    }
    *models = ArchiveMembersEndingIn(archive, archivePath, ".md2");
    // The names are already copied out, so closing here serves both the empty and the successful
    // return.
    CloseArchive(&archive);
    if (models->empty()) {
        *line = ArchiveLabel(archivePath) + ": no model inside (no member ends in .md2)";
        return 0;
    }
    return 1;
}

int ArchiveModelsToStep(const std::string& memberPath, std::vector<SteppedModel>* models,
                        std::string* key, std::string* line) {
    std::string archive;
    std::string member;
    if (!SplitArchivePath(memberPath, &archive, &member)) return 0;
    std::vector<std::string> names;
    if (!ArchiveModels(archive, &names, line)) return 0;
    std::string cleaned;
    std::string reason;
    *key = FoldedName(CleanArchiveName(member, &cleaned, &reason) ? cleaned : member);
    models->clear();
    // Each name starts with the archive as spelled plus a colon: for "pak0.pak:models/x.md2" the
    // archive has 8 characters, so substr(9) keys "models/x.md2".
    for (const std::string& name : names)
        models->push_back({FoldedName(name.substr(archive.size() + 1)), name});
    return 1;
}

size_t SteppedIndex(const std::vector<SteppedModel>& models, const std::string& key,
                    int direction) {
    const size_t count = models.size();
    // Ends at the first key not less than the one sought, or at count.
    size_t place = 0;
    while (place < count && models[place].key < key) ++place;
    const bool present = place < count && models[place].key == key;
    if (direction > 0) return (present ? place + 1 : place) % count;
    // Adding count before subtracting keeps the unsigned value from wrapping below zero. With keys
    // a, c, e: from c (place 1) this gives 0 and forward gives 2; from a missing d (place 2) it
    // gives 1, and forward stays at 2.
    return (place + count - 1) % count;
}
