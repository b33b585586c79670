// Bounded formatting of a printed line. vsnprintf never writes past the buffer; a C library
// whose vsnprintf reports a cut line as -1 may leave it unterminated, so the last byte is
// always set to NUL and the length measured afterwards.
#include "font/font_text.h"

#include <cstdio>
#include <cstring>

int FormatFontLine(char* line, size_t capacity, const char* format, va_list args) {
    if (capacity == 0) return 0;
    line[0] = '\0';
    if (!format) return 0;
    vsnprintf(line, capacity, format, args);
    line[capacity - 1] = '\0';
    return static_cast<int>(strlen(line));
}
