// Where the viewer finds its default files (font.tga, base.tga, tris.md2): in the working
// directory, else in the program's own folder (AppState's programFolder), so a viewer started
// from elsewhere still shows the sample and its text.
#pragma once

#include <cstddef>

// The path to open for the default file `name`: name itself when it can be opened from the
// working directory or when no program folder is known or holds it, else the program folder's
// copy written into buffer (size bytes). Never fails: a file found nowhere is named as given, and
// its reader then says why it cannot be used.
const char* DefaultAssetPath(const char* name, char* buffer, size_t size);

// 1 when path names a regular file (not a folder, pipe or device, whose opening could block or
// whose reading means nothing); 0 otherwise or when it cannot be looked at.
int IsRegularFile(const char* path);
