// Opening and reading image files by ranges. On POSIX systems the file is opened with
// O_NONBLOCK, so that a FIFO or a device returns at once and is then refused by its type; on
// Windows the path's type is asked before it is opened (a folder cannot be opened there at all).
// Nothing stays open after a failure.
#include "tga/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#if defined(_WIN32)
#include <io.h>

#include <string>
#else
#include <unistd.h>
#endif

namespace {

int Fail(const char** reason, const char* text) {
    if (reason) *reason = text;
    return 0;
}

#if defined(_WIN32)

// The C runtime's stat does not find a folder named with a separator at its end ("C:\\dir\\"),
// so it is asked without it; a drive's root keeps its own.
std::string WithoutTrailingSeparators(const char* path) {
    std::string p(path);
    while (p.size() > 1 && (p.back() == '\\' || p.back() == '/') &&
           !(p.size() == 3 && p[1] == ':'))
        p.pop_back();
    return p;
}

int OpenReadOnly(const char* path, const char** reason) {
    struct _stat64 status;
    const char* fault = nullptr;
    if (_stat64(WithoutTrailingSeparators(path).c_str(), &status) != 0)
        fault = "the file cannot be opened";
    else if (status.st_mode & _S_IFDIR)
        fault = "is a folder";
    else if (!(status.st_mode & _S_IFREG))
        fault = "is not a regular file";
    const int descriptor = fault ? -1 : _open(path, _O_RDONLY | _O_BINARY);
    if (descriptor < 0) Fail(reason, fault ? fault : "the file cannot be opened");
    return descriptor;
}

int StatusOf(int descriptor, uint64_t* size, bool* regular, bool* folder) {
    struct _stat64 status;
    if (_fstat64(descriptor, &status) != 0) return 0;
    *regular = (status.st_mode & _S_IFREG) != 0;
    *folder = (status.st_mode & _S_IFDIR) != 0;
    *size = status.st_size < 0 ? 0 : static_cast<uint64_t>(status.st_size);
    return 1;
}

// Reads at most `count` bytes at `offset`; returns how many, or -1.
long long ReadAt(int descriptor, uint64_t offset, unsigned char* into, size_t count) {
    if (offset > static_cast<uint64_t>(LLONG_MAX)) return -1;
    if (_lseeki64(descriptor, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
    const unsigned int ask = count > INT_MAX ? INT_MAX : static_cast<unsigned int>(count);
    return _read(descriptor, into, ask);
}

void CloseDescriptor(int descriptor) { _close(descriptor); }

#else

int OpenReadOnly(const char* path, const char** reason) {
    int descriptor;
    do {
        descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) Fail(reason, "the file cannot be opened");
    return descriptor;
}

int StatusOf(int descriptor, uint64_t* size, bool* regular, bool* folder) {
    struct stat status;
    if (fstat(descriptor, &status) != 0) return 0;
    *regular = S_ISREG(status.st_mode);
    *folder = S_ISDIR(status.st_mode);
    *size = status.st_size < 0 ? 0 : static_cast<uint64_t>(status.st_size);
    return 1;
}

long long ReadAt(int descriptor, uint64_t offset, unsigned char* into, size_t count) {
    if (offset > static_cast<uint64_t>(LLONG_MAX)) return -1;
    const size_t ask = count > (size_t(1) << 30) ? (size_t(1) << 30) : count;
    ssize_t got;
    do {
        got = pread(descriptor, into, ask, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return got;
}

void CloseDescriptor(int descriptor) { close(descriptor); }

#endif

}  // namespace

int OpenImageFile(const char* path, ImageFile* file, const char** reason) {
    *file = ImageFile{-1, 0};
    if (!path || !path[0]) return Fail(reason, "the file cannot be opened");
    const int descriptor = OpenReadOnly(path, reason);
    if (descriptor < 0) return 0;
    uint64_t size = 0;
    bool regular = false, folder = false;
    const char* fault = nullptr;
    if (!StatusOf(descriptor, &size, &regular, &folder)) fault = "the file's size cannot be read";
    else if (folder) fault = "is a folder";
    else if (!regular) fault = "is not a regular file";
    if (fault) {
        CloseDescriptor(descriptor);
        return Fail(reason, fault);
    }
    *file = ImageFile{descriptor, size};
    return 1;
}

int ReadImageFileRange(const ImageFile& file, uint64_t offset, unsigned char* into, size_t count,
                       const char** reason) {
    if (offset > file.size || count > file.size - offset)
        return Fail(reason, "the file is shorter than it was when opened");
    while (count > 0) {
        const long long got = ReadAt(file.descriptor, offset, into, count);
        if (got < 0) return Fail(reason, "the file cannot be read");
        if (got == 0) return Fail(reason, "the file is shorter than it was when opened");
        offset += static_cast<uint64_t>(got);
        into += got;
        count -= static_cast<size_t>(got);
    }
    return 1;
}

void CloseImageFile(ImageFile* file) {
    if (file->descriptor >= 0) CloseDescriptor(file->descriptor);
    *file = ImageFile{-1, 0};
}
