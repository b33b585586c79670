// Fuzz target of the model reader: every input is written to a file of this process's own and
// loaded with LoadModel (which prepares it), then freed; the same file then goes through
// md2info's report, text and JSON, which walks the loaded arrays once more. Nothing may crash,
// read or write out of bounds, or leak. Built with libFuzzer under the fuzz preset, and as a
// replay program over the committed corpus in the native tests.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "model/reader.h"
#include "tools/md2info/md2info.h"

namespace {

std::string g_path;
FILE* g_discard = nullptr;

void RemoveInputFile() {
    if (!g_path.empty()) unlink(g_path.c_str());
}

const std::string& InputPath() {
    if (g_path.empty()) {
        const char* folder = std::getenv("TMPDIR");
        std::string pattern =
            std::string(folder && *folder ? folder : "/tmp") + "/fuzz_model_XXXXXX";
        const int fd = mkstemp(&pattern[0]);
        if (fd < 0) std::abort();
        close(fd);
        g_path = pattern;
        std::atexit(RemoveInputFile);
        g_discard = std::fopen("/dev/null", "w");
        if (!g_discard) std::abort();
    }
    return g_path;
}

void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    if (std::fclose(file) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = InputPath();
    WriteInput(path, data, size);

    Model model{};
    if (LoadModel(path.c_str(), &model)) FreeModel(&model);

    Md2Inspection inspection;
    InspectModelFile(path.c_str(), &inspection);
    WriteInspectionText(inspection, g_discard);
    WriteInspectionJson(inspection, g_discard);
    FreeInspection(&inspection);
    return 0;
}
