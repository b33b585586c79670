// Default files: the working directory first, then the program's folder; see asset_path.h.
#include "scene/asset_path.h"

#include <cstdio>

#include "app/app_state.h"

namespace {

bool CanOpen(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

}  // namespace

const char* DefaultAssetPath(const char* name, char* buffer, size_t size) {
    if (app.programFolder[0] == '\0' || CanOpen(name)) return name;
    const int written = std::snprintf(buffer, size, "%s%s", app.programFolder, name);
    if (written < 0 || size_t(written) >= size || !CanOpen(buffer)) return name;
    return buffer;
}
