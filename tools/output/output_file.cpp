// The temporary file beside the target, its writes, and the final replacement: rename on
// POSIX; on Windows, where rename refuses an existing target, std::filesystem::rename, which
// replaces it there. The signal handler removes the one temporary file that may exist at a time;
// its name is kept in a fixed buffer, so the handler only calls unlink (or _unlink) and raise.
#include "tools/output/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#else
#include <climits>
#include <unistd.h>
#endif

namespace {

constexpr size_t kNameLimit = 255;  // bytes of one name in a folder (NAME_MAX)

std::string SystemReason(int error) {
    return std::string("cannot write the file (") + std::strerror(error) + ")";
}

// The temporary file's name while it exists, for the signal handler; empty otherwise.
char pendingTemporary[4096];
volatile std::sig_atomic_t pendingSet = 0;

extern "C" void RemovePendingAndEnd(int signal) {
    if (pendingSet) {
#if defined(_WIN32)
        _unlink(pendingTemporary);
#else
        unlink(pendingTemporary);
#endif
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void WatchSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
#if defined(_WIN32)
    const int signals[] = {SIGINT, SIGTERM, SIGBREAK};
#else
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
#endif
    for (int s : signals) {
        // A signal the program was started ignoring (nohup) stays ignored.
        if (std::signal(s, RemovePendingAndEnd) == SIG_IGN) std::signal(s, SIG_IGN);
    }
}

// The watched signals held back while the temporary file is made and its name noted: one
// arriving between the two would end the program before the handler knew what to remove.
// (Windows runs its handlers on a thread of their own; nothing is held back there.)
struct HeldSignals {
#if !defined(_WIN32)
    sigset_t previous;
#endif
};

void HoldSignals(HeldSignals* held) {
#if !defined(_WIN32)
    sigset_t watched;
    sigemptyset(&watched);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&watched, s);
    sigprocmask(SIG_BLOCK, &watched, &held->previous);
#else
    (void)held;
#endif
}

void ReleaseSignals(const HeldSignals& held) {
#if !defined(_WIN32)
    sigprocmask(SIG_SETMASK, &held.previous, nullptr);
#else
    (void)held;
#endif
}

void SetPending(const std::string& temporary) {
    pendingSet = 0;
    if (temporary.size() >= sizeof pendingTemporary) return;
    std::memcpy(pendingTemporary, temporary.c_str(), temporary.size() + 1);
    pendingSet = 1;
}

void ClearPending() { pendingSet = 0; }

// The file a write to path replaces: path itself, or for a symbolic link the file it leads to.
// 0 with *reason for a target that exists and is not a regular file, or a link to nothing.
int ResolveTarget(const char* path, std::string* target, struct stat* existing, bool* exists,
                  std::string* reason) {
    *target = path;
    *exists = false;
#if !defined(_WIN32)
    struct stat link = {};
    if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
        char* resolved = realpath(path, nullptr);
        if (!resolved) {
            *reason = "cannot write the file (it is a link that leads to no file)";
            return 0;
        }
        *target = resolved;
        std::free(resolved);
    }
#endif
    if (stat(target->c_str(), existing) != 0) return 1;
    *exists = true;
    if (existing->st_mode & S_IFDIR) {
        *reason = "cannot write the file (it is a folder)";
        return 0;
    }
    if (!(existing->st_mode & S_IFREG)) {
        *reason = "cannot write the file (it is not a regular file)";
        return 0;
    }
    return 1;
}

// mkstemp makes the file private (0600): a replaced file's bits are kept, a new output gets
// the bits a newly created file gets.
void GiveMode(int fd, const struct stat& existing, bool exists, OutputFile* out) {
#if defined(_WIN32)
    (void)fd;
    (void)existing;
    (void)exists;
    (void)out;
#else
    mode_t mode;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0) out->error = errno;
#endif
}

int PutInPlace(const std::string& temporary, const std::string& path) {
#if defined(_WIN32)
    std::error_code error;
    std::filesystem::rename(std::filesystem::u8path(temporary), std::filesystem::u8path(path),
                            error);
    if (!error) return 0;
    return error.category() == std::generic_category() ? error.value() : EACCES;
#else
    return std::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
#endif
}

void CloseDescriptor(int fd) {
#if defined(_WIN32)
    _close(fd);
#else
    close(fd);
#endif
}

}  // namespace

std::string TemporaryNameFor(const std::string& path, size_t nameLimit) {
    static const char suffix[] = ".partial-XXXXXX";
    const size_t suffixLength = sizeof suffix - 1;
    const size_t slash = path.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string name = path.substr(nameStart);
    if (name.size() + suffixLength > nameLimit) name.resize(nameLimit - suffixLength);
    return path.substr(0, nameStart) + name + suffix;
}

int OutputIsAnInput(const char* path, const std::vector<std::string>& inputs,
                    std::string* reason) {
    struct stat target = {};
    if (stat(path, &target) != 0) return 0;
    for (const std::string& input : inputs) {
        struct stat in = {};
        if (input.empty() || stat(input.c_str(), &in) != 0) continue;
#if defined(_WIN32)
        // The C runtime gives no file index; the same full name is the same file.
        std::error_code error;
        const bool same = std::filesystem::equivalent(std::filesystem::u8path(path),
                                                      std::filesystem::u8path(input), error);
        if (error || !same) continue;
#else
        if (in.st_dev != target.st_dev || in.st_ino != target.st_ino) continue;
#endif
        *reason = "cannot write the file (it is the input " + input +
                  "; writing it would destroy what is read)";
        return 1;
    }
    return 0;
}

int OpenOutputFile(const char* path, OutputFile* out, std::string* reason) {
    *out = OutputFile{};
    struct stat existing = {};
    bool exists = false;
    if (!ResolveTarget(path, &out->path, &existing, &exists, reason)) return 0;
    out->temporary = TemporaryNameFor(out->path, kNameLimit);
    WatchSignals();
    HeldSignals held;
    HoldSignals(&held);
    const int fd = mkstemp(&out->temporary[0]);
    const int error = errno;
    if (fd >= 0) SetPending(out->temporary);
    ReleaseSignals(held);
    if (fd < 0) {
        *reason = SystemReason(error);
        return 0;
    }
    GiveMode(fd, existing, exists, out);
    out->file = fdopen(fd, "wb");
    if (!out->file) {
        *reason = SystemReason(errno);
        CloseDescriptor(fd);
        std::remove(out->temporary.c_str());
        ClearPending();
        return 0;
    }
    return 1;
}

void WriteOutputBytes(OutputFile* out, const void* bytes, size_t size) {
    if (out->error != 0 || size == 0) return;
    errno = 0;
    if (std::fwrite(bytes, 1, size, out->file) != size) out->error = errno ? errno : EIO;
}

int FinishOutputFile(OutputFile* out, int complete, const char* incompleteReason,
                     std::string* reason) {
    errno = 0;
    if (std::fclose(out->file) != 0 && out->error == 0) out->error = errno ? errno : EIO;
    out->file = nullptr;
    int written = complete && out->error == 0;
    if (written) {
        const int failed = PutInPlace(out->temporary, out->path);
        if (failed) {
            out->error = failed;
            written = 0;
        }
    }
    if (!written) {
        std::remove(out->temporary.c_str());
        *reason = out->error ? SystemReason(out->error) : incompleteReason;
    }
    ClearPending();
    return written;
}
