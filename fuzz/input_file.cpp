// The per-process input file of the fuzz targets that read from a path; see input_file.h.
#include "fuzz/input_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

std::string g_path;

void RemoveInputFile() { unlink(g_path.c_str()); }

const std::string& InputPath() {
    if (g_path.empty()) {
        const char* folder = std::getenv("TMPDIR");
        std::string pattern =
            std::string(folder && *folder ? folder : "/tmp") + "/md2view_fuzz_XXXXXX";
        const int fd = mkstemp(&pattern[0]);
        if (fd < 0) std::abort();
        close(fd);
        g_path = pattern;
        std::atexit(RemoveInputFile);
    }
    return g_path;
}

}  // namespace

const char* WriteFuzzInputFile(const uint8_t* data, size_t size) {
    const std::string& path = InputPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    if (std::fclose(file) != 0) std::abort();
    return path.c_str();
}
