// The temporary file beside the target, its writes, and the final replacement: rename on
// POSIX; on Windows, where rename refuses an existing target, std::filesystem::rename, which
// replaces it there.
#include "tools/output/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

std::string SystemReason(int error) {
    return std::string("cannot write the file (") + std::strerror(error) + ")";
}

// The target's kind: 0 when it does not exist or is a regular file, else the reason.
const char* RefusedTarget(const char* path) {
    struct stat existing = {};
    if (stat(path, &existing) != 0) return nullptr;
    if (existing.st_mode & S_IFDIR) return "cannot write the file (it is a folder)";
    if (!(existing.st_mode & S_IFREG)) return "cannot write the file (it is not a regular file)";
    return nullptr;
}

// mkstemp makes the file private (0600); the output gets the mode a newly created file gets.
void GiveUsualMode(int fd, OutputFile* out) {
#if defined(_WIN32)
    (void)fd;
    (void)out;
#else
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) out->error = errno;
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

}  // namespace

int OpenOutputFile(const char* path, OutputFile* out, std::string* reason) {
    *out = OutputFile{};
    if (const char* refused = RefusedTarget(path)) {
        *reason = refused;
        return 0;
    }
    out->path = path;
    out->temporary = out->path + ".partial-XXXXXX";
    const int fd = mkstemp(&out->temporary[0]);
    if (fd < 0) {
        *reason = SystemReason(errno);
        return 0;
    }
    GiveUsualMode(fd, out);
    out->file = fdopen(fd, "wb");
    if (!out->file) {
        *reason = SystemReason(errno);
#if defined(_WIN32)
        _close(fd);
#else
        close(fd);
#endif
        std::remove(out->temporary.c_str());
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
    return written;
}
