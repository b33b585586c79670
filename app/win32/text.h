// Text between the platform's UTF-16 and the UTF-8 that the portable code speaks. A conversion
// that fails gives the empty string.
#pragma once

#include <string>

std::string Utf8(const wchar_t* text);
std::wstring Wide(const char* text);
