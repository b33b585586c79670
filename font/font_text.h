// Formatting of one printed line, apart from OpenGL: printf-style into a bounded buffer.
#pragma once

#include <cstdarg>
#include <cstddef>

// Formats into `line` (capacity bytes, at least 1), cutting the text to capacity - 1 bytes; a
// null format gives an empty line. Returns the length of the line, which stops at its first NUL.
int FormatFontLine(char* line, size_t capacity, const char* format, va_list args);
