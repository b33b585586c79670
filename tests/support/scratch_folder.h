// A fresh folder of the test's own (under GoogleTest's temporary folder), made the working
// directory while the test runs: the tests of code that reads its files from the working
// directory start each in an empty one. Leaving restores the previous working directory and
// removes the folder with everything in it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

struct ScratchFolder {
    std::filesystem::path previous;  // the working directory before
    std::filesystem::path path;      // the folder, empty until entered
};

// Makes a folder named prefix.XXXXXX and enters it; false when it cannot.
inline bool EnterScratchFolder(const char* prefix, ScratchFolder* folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    folder->previous = fs::current_path(error);
    std::string pattern = ::testing::TempDir() + prefix + ".XXXXXX";
    if (error || !mkdtemp(pattern.data())) return false;
    folder->path = pattern;
    fs::current_path(folder->path, error);
    return !error;
}

inline void LeaveScratchFolder(ScratchFolder* folder) {
    namespace fs = std::filesystem;
    if (folder->path.empty()) return;
    std::error_code ignored;
    fs::current_path(folder->previous, ignored);
    fs::remove_all(folder->path, ignored);
    folder->path.clear();
}
