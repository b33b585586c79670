// The loader reads models from a path, so the fuzz targets that feed it write each input to a
// file of their process's own first. The file is made on first use in $TMPDIR (or /tmp) and
// removed when the process exits; each call overwrites it. Any failure to make or write it
// aborts, since a target that silently skipped its input would fuzz nothing.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the bytes to this process's input file and returns its path (valid until exit).
const char* WriteFuzzInputFile(const uint8_t* data, size_t size);
