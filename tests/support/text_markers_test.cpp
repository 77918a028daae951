#include <gtest/gtest.h>

#include "support/text_markers.h"

namespace {

// GBK: 中 D6 D0, 誠 D5 5C (trail byte a backslash), （ A3 A8, ） A3 A9,
// 引 D2 FD, 号 BA C5; "#引号" is 23 D2 FD BA C5.

struct BetweenCase {
    const char* text;
    const char* left;
    const char* right;
    int32_t start;
    bool ignoreCase;
    const char* expected;
};

TEST(TextBetweenMarkers, Table) {
    const BetweenCase cases[] = {
        {"key=(v1)", "key=(", ")", 0, false, "v1"},
        {"安装器版本号=（V11）更新提示=（请更新）", "安装器版本号=（", "）", 0, false, "V11"},
        {"安装器版本号=（V11）更新提示=（请更新）", "更新提示=（", "）", 0, false, "请更新"},
        {"a[]b", "[", "]", 0, false, ""},    // right marker directly after the left one
        {"ab[", "[", "]", 0, false, ""},     // left marker ends at the last byte
        {"]ab[", "[", "]", 0, false, ""},    // right marker only before the left one
        {"[a][b]", "[", "]", 0, false, "a"}, // the first left marker counts
        {"[a][b]", "[", "]", 2, false, "b"},
        {"[a][b]", "[", "]", 4, false, "b"},
        {"[a][b]", "[", "]", 5, false, ""},
        {"[a]]", "[", "]", 0, false, "a"},   // the value never holds the right marker
        {"|x|y|", "|", "|", 0, false, "x"},  // equal markers
        {"abc", "", "c", 0, false, "ab"},    // empty left marker: from the first byte
        {"abc", "", "c", 2, false, "ab"},
        {"abc", "", "c", 4, false, ""},
        {"abc", "a", "", 0, false, ""},      // empty right marker
        {"say \"hi\" now", "#引号", "#引号", 0, false, "hi"},
        {"x=\"1\";", "x=#引号", "#引号;", 0, false, "1"},
        {"#引号abc#引号", "#引号", "#引号", 0, false, ""},  // the placeholder itself is never found
        {"[a]", "[", "]", -7, false, "a"},   // a negative start searches from the first byte
        {"[a]", "[", "]", 99, false, ""},
        {"", "[", "]", 0, false, ""},
        {"KEY=v;", "key=", ";", 0, true, "v"},
        {"KEY=v;", "key=", ";", 0, false, ""},
        {"[X[Y]", "[x", "]", 0, true, "[Y"},
        {"a\xD5\x5C" "b\\c\\", "\\", "\\", 0, false, "c"},  // a trail byte 5C is no backslash
        // 中（ is D6 D0 A3 A8; the marker D0 A3 would straddle the two characters.
        {"中（x）", "\xD0\xA3", "）", 0, false, ""},
        {"中（x）", "（", "）", 0, false, "x"},
        // 埃 B0 A3 and ā A8 A1 hold A3 A8 across their boundary; only the last pair counts.
        {"=\xB0\xA3\xA8\xA1v\xA3\xA8", "=", "\xA3\xA8", 0, false, "\xB0\xA3\xA8\xA1v"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextBetweenMarkers(c.text, c.left, c.right, c.start, c.ignoreCase), c.expected)
            << "text=" << c.text << " left=" << c.left << " right=" << c.right << " start=" << c.start;
    }
}

TEST(TextBetweenMarkers, DefaultsSearchFromTheFirstByteWithCase) {
    EXPECT_EQ(TextBetweenMarkers("<a><b>", "<", ">"), "a");
    EXPECT_EQ(TextBetweenMarkers("<A>", "<a", ">"), "");
}

struct BeforeCase {
    const char* text;
    const char* marker;
    int32_t start;
    bool ignoreCase;
    const char* expected;
};

TEST(TextBeforeMarker, Table) {
    const BeforeCase cases[] = {
        {"ab\\cd\\ef", "\\", 0, false, "ab"},
        {"ab\\cd\\ef", "\\", 1, false, "ab"},
        {"\\abc", "\\", 0, false, ""},        // marker at position 1
        {"abc", "", 0, false, ""},            // empty marker
        {"abc", "", -1, false, ""},
        {"abc", "x", 0, false, ""},
        // Occurrences at 2 and 7; start 5 finds the one at 7: the first six bytes.
        {"a-bcde-f", "-", 5, false, "a-bcde"},
        {"a-bcde-f", "-", 8, false, ""},
        {"a-bcde-f", "-", -1, false, "a-bcde"},  // the last occurrence
        {"a-bcde-", "-", -1, false, "a-bcde"},
        {"a-bcde-", "-", -2, false, "a"},        // the last two bytes are left out
        {"ab-c", "-", -1, false, "ab"},
        {"ab-c", "-", -2, false, ""},
        {"ab-c", "-", -3, false, ""},
        {"abc", "a", -3, false, ""},             // -k with k not less than the length
        {"abc", "a", -9, false, ""},
        {"abc", "a", 9, false, ""},              // a start beyond the end
        {"", "a", 0, false, ""},
        {"xAy", "a", 0, true, "x"},
        {"xAy", "a", -1, true, "x"},
        {"xAy", "a", 0, false, ""},
        {"C:\\中文\\Tarnel\\x", "Tarnel", 0, false, "C:\\中文\\"},
        {"C:\\\xD5\x5C" "ab", "\\", -1, false, "C:"},  // the trail byte 5C is no backslash
        {"C:\\中（", "\xD0\xA3", 0, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextBeforeMarker(c.text, c.marker, c.start, c.ignoreCase), c.expected)
            << "text=" << c.text << " marker=" << c.marker << " start=" << c.start;
    }
}

TEST(TextBeforeMarker, DefaultsFindTheFirstOccurrence) { EXPECT_EQ(TextBeforeMarker("a/b/c", "/"), "a"); }

}  // namespace
