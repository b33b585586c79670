// A file written in full or not at all, for the tools that write pictures and models: the
// bytes go into a new temporary file beside the target (PATH.partial-XXXXXX, made with
// mkstemp, so that no existing file or link of that name is ever opened), which replaces the
// target only when every byte is written and the file is closed. A target that exists and is
// not a regular file (a folder, a device such as /dev/full, a named pipe) is refused rather
// than replaced. Reasons read "cannot write the file (...)".
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct OutputFile {
    std::string path;       // the target
    std::string temporary;  // the file being written, beside the target
    std::FILE* file = nullptr;
    int error = 0;  // errno of the first failed write, 0 while all went well
};

// Makes the temporary file for path. 0 with *reason (nothing is left behind).
int OpenOutputFile(const char* path, OutputFile* out, std::string* reason);

// Appends bytes; after the first failure the rest is dropped and FinishOutputFile fails.
void WriteOutputBytes(OutputFile* out, const void* bytes, size_t size);

// Closes the temporary file and, when complete is 1 and every write and the close succeeded,
// puts it in place of the target. Otherwise the temporary file is removed and the target is as
// it was; 0 with *reason (incompleteReason when the caller's own work failed).
int FinishOutputFile(OutputFile* out, int complete, const char* incompleteReason,
                     std::string* reason);
