#include <gtest/gtest.h>

#include "runtime/text.h"

namespace {

struct FindCase {
    const char* text;
    const char* part;
    int32_t start;
    bool ignoreCase;
    int32_t expected;
};

TEST(TextFind, Table) {
    const FindCase cases[] = {
        {"abcabc", "c", 1, false, 3},
        {"abcabc", "c", 4, false, 6},
        {"abcabc", "c", 0, false, 3},
        {"abcabc", "c", -5, false, 3},
        {"abcabc", "c", 7, false, -1},
        {"abcabc", "", 6, false, 1},
        {"abcabc", "", 7, false, -1},
        {"", "", 1, false, -1},
        {"abc", "abcd", 1, false, -1},
        {"aBc", "b", 1, true, 2},
        {"aBc", "b", 1, false, -1},
        // 中 is D6 D0; 螳 (F3 5C) has a trail byte equal to a backslash.
        {"\xF3\x5C\\", "\\", 1, false, 3},
        // The second D0 is a lead byte standing last: the scan ends before it.
        {"\xD6\xD0\xD0", "\xD0", 1, false, -1},
        // A scan that begins on a trail byte counts characters from there.
        {"\xD6\xD0\xD0", "\xD0", 2, false, 2},
        // A lead byte standing last ends the scan.
        {"a\xD6", "\xD6", 1, false, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextFind(c.text, c.part, c.start, c.ignoreCase), c.expected)
            << "text=" << c.text << " part=" << c.part << " start=" << c.start;
    }
}

TEST(TextFindBackward, Table) {
    const FindCase cases[] = {
        {"abcabc", "c", 7, false, 6},
        {"abcabc", "c", 6, false, 3},
        {"abcabc", "c", 1, false, -1},
        {"abcabc", "", 2, false, 1},
        {"abcabc", "bc", 100, false, 5},
        {"\xF3\x5C\\", "\\", 4, false, 3},
        {"\xF3\x5C", "\\", 3, false, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextFindBackward(c.text, c.part, c.start, c.ignoreCase), c.expected)
            << "text=" << c.text << " part=" << c.part << " start=" << c.start;
    }
}

TEST(TextReplace, StepsOverTwoByteCharacters) {
    EXPECT_EQ(TextReplace("a\\\\b\\\\\\c", "\\\\", "\\"), "a\\b\\\\c");
    EXPECT_EQ(TextReplace("\xF3\x5C\\\\", "\\\\", "\\"), "\xF3\x5C\\");
    EXPECT_EQ(TextReplace("", "a", "b"), "");
    EXPECT_EQ(TextReplace("abc", "", "x"), "abc");
}

TEST(TextCuts, LeftRightMiddle) {
    EXPECT_EQ(TextLeft("abcdef", 3), "abc");
    EXPECT_EQ(TextLeft("abc", 0), "");
    EXPECT_EQ(TextLeft("abc", 9), "abc");
    EXPECT_EQ(TextRight("abcdef", 2), "ef");
    EXPECT_EQ(TextMiddle("abcdef", 2, 3), "bcd");
    EXPECT_EQ(TextMiddle("abcdef", 5, 9), "ef");
    EXPECT_EQ(TextMiddle("abcdef", 0, 3), "");
    EXPECT_EQ(TextMiddle("abcdef", 7, 3), "");
    EXPECT_EQ(TextMiddle("abcdef", 1, 0), "");
}

TEST(Numbers, ConversionsFollowTheRuntimeRules) {
    EXPECT_EQ(ToInt64("  -42x"), -42);
    EXPECT_EQ(ToInt64("+7"), 7);
    EXPECT_EQ(ToInt64("   "), 0);
    EXPECT_EQ(ToInt64(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(ToText(int64_t{1} << 40), "1099511627776");
    EXPECT_EQ(ToText(int32_t{-5}), "-5");
    EXPECT_EQ(ToInt(19.9), 19);
    EXPECT_EQ(ToInt(-2.5), -2);
    EXPECT_EQ(ToText(ByteSet{'a', 'b', 0, 'c'}), "ab");
}

TEST(TextCase, OnlyAsciiLettersChange) {
    EXPECT_EQ(TextToUpper("ab\xB0\x61z"), "AB\xB0\x61Z");
    EXPECT_EQ(TextToLower("ABCDEF09"), "abcdef09");
    EXPECT_EQ(TextCompare("Abc", "aBC", false), 0);
    EXPECT_NE(TextCompare("Abc", "aBC", true), 0);
}

TEST(GetExeFileName, IsTheNameWithoutFolder) {
    EXPECT_EQ(TextToLower(GetExeFileName()), "runtime_text_test.exe");
}

}  // namespace
