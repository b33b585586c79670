// Formatting of a printed line: printf conversions with their arguments, and the bound that
// cuts an over-long line.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "font/font_layout.h"
#include "font/font_text.h"

namespace {

std::string Format(size_t capacity, const char* format, ...) {
    std::string line(capacity, '#');
    va_list args;
    va_start(args, format);
    const int length = FormatFontLine(&line[0], capacity, format, args);
    va_end(args);
    EXPECT_EQ(line[static_cast<size_t>(length)], '\0') << "the line ends at its length";
    return line.substr(0, static_cast<size_t>(length));
}

TEST(FormatFontLine, FormatsItsArguments) {
    EXPECT_EQ(Format(kFontLineCapacity, "%s", "no error"), "no error");
    EXPECT_EQ(Format(kFontLineCapacity, "FPS: %0.1f", 1234.5), "FPS: 1234.5");
    EXPECT_EQ(Format(kFontLineCapacity, "FPS: %0.1f", 59.94), "FPS: 59.9");
    EXPECT_EQ(Format(kFontLineCapacity, "%d|%5.2f|%c|%x", -42, 3.14159, 'Z', 255),
              "-42| 3.14|Z|ff");
    EXPECT_EQ(Format(kFontLineCapacity, "100%% plain"), "100% plain");
    EXPECT_EQ(Format(kFontLineCapacity, ""), "");
    EXPECT_EQ(Format(kFontLineCapacity, nullptr), "");
}

TEST(FormatFontLine, CutsTheLineToTheCapacity) {
    const std::string longText(1000, 'x');
    EXPECT_EQ(Format(kFontLineCapacity, "%s", longText.c_str()),
              std::string(kFontLineCapacity - 1, 'x'));
    EXPECT_EQ(Format(kFontLineCapacity, "%s!", std::string(kFontLineCapacity - 2, 'y').c_str()),
              std::string(kFontLineCapacity - 2, 'y') + "!");
    EXPECT_EQ(Format(6, "FPS: %0.1f", 1234.5), "FPS: ");
    EXPECT_EQ(Format(1, "%s", "anything"), "");
}

}  // namespace
