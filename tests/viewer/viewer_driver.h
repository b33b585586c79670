// Driving the portable viewer in a test the way a shell does: started on a model, a key pressed,
// each followed by one second on the clock so that what the input changed is shown; and reading
// one part of the status line back.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "app/viewer.h"

inline void StartViewerShown(Viewer* viewer, const char* model) {
    ViewerOptions options;
    options.model = model;
    ASSERT_EQ(StartViewer(viewer, &options), 1);
    AdvanceViewer(viewer, 0, 1000);
}

inline void PressKeyShown(Viewer* viewer, ViewerKey key, bool repeated = false) {
    HandleViewerInput(viewer, KeyInput(key, repeated));
    AdvanceViewer(viewer, 0, 1000);
}

// The status line from the part that starts with two spaces and word ("skin", "weapon") to its
// end, without the spaces (the last such part); absent when the line has no such part.
inline std::string StatusPartFrom(const Viewer& viewer, const char* word, const char* absent) {
    const std::string line = viewer.statusLine;
    const size_t at = line.rfind(std::string("  ") + word + " ");
    return at == std::string::npos ? absent : line.substr(at + 2);
}
