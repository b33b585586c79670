// UTF-16 to UTF-8 and back through the platform's converters; see text.h.
#include "app/win32/text.h"

#include <windows.h>

std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return std::string();
    std::string converted(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &converted[0], size, nullptr, nullptr);
    converted.resize(size_t(size - 1));
    return converted;
}

std::wstring Wide(const char* text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (size <= 1) return std::wstring();
    std::wstring converted(size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &converted[0], size);
    converted.resize(size_t(size - 1));
    return converted;
}
