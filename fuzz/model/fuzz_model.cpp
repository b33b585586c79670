// Fuzz target of the model reader: every input is written to a file of this process's own and
// loaded with LoadModel (which prepares it), then freed; the same file then goes through
// md2info's report, text and JSON, which walks the loaded arrays once more. Nothing may crash,
// read or write out of bounds, or leak. Built with libFuzzer under the fuzz preset, and as a
// replay program over the committed corpus in the native tests.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/input_file.h"
#include "model/reader.h"
#include "tools/md2info/md2info.h"

namespace {

FILE* Discard() {
    static FILE* const discard = std::fopen("/dev/null", "w");
    if (!discard) std::abort();
    return discard;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = WriteFuzzInputFile(data, size);

    Model model{};
    if (LoadModel(path, &model)) FreeModel(&model);

    Md2Inspection inspection;
    InspectModelFile(path, &inspection);
    WriteInspectionText(inspection, Discard());
    WriteInspectionJson(inspection, Discard());
    FreeInspection(&inspection);
    return 0;
}
