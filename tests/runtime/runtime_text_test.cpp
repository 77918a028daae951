/*
 * Checks the text functions against tables of inputs and expected results. Texts are GBK bytes,
 * and positions and lengths count bytes, with 1 for the first. Searching, replacing and case
 * changes must still respect whole characters, because a trail byte can have the value of a
 * backslash or a letter. The tables therefore mix plain ASCII with such characters and with a lead
 * byte cut off at the end.
 */
#include <gtest/gtest.h>

#include "runtime/text.h"

namespace {

// GBK characters used below: 中 is D6 D0; 誠 is D5 5C, its trail byte a
// backslash; 癆 is B0 41, its trail byte the letter A.

struct FindCase {
    const char* text;
    const char* part;
    // A byte position counted from 1; the tables also pass values below 1 and past the end.
    int32_t start;
    bool ignoreCase;
    // Position of the first byte of the match, or -1 if there is none.
    int32_t expected;
};

// A start below 1 counts as 1. The scan moves by whole characters: in D5 5C 5C the backslash is
// found at 3, because the 5C at 2 belongs to the character before it.
TEST(TextFind, Table) {
    const FindCase cases[] = {
        {"abcabc", "c", 1, false, 3},
        {"abcabc", "c", 4, false, 6},
        {"abcabc", "c", 0, false, 3},
        {"abcabc", "c", -5, false, 3},
        {"abcabc", "c", 6, false, 6},
        {"abcabc", "c", 7, false, -1},
        {"abcabc", "abcabc", 1, false, 1},
        {"abcabc", "bcd", 1, false, -1},
        // An empty part is found at 1, not at the start, while a byte is left to scan.
        {"abcabc", "", 6, false, 1},
        {"abcabc", "", 7, false, -1},
        {"", "", 1, false, -1},
        {"", "a", 1, false, -1},
        {"abc", "abcd", 1, false, -1},
        {"aBc", "b", 1, true, 2},
        {"aBc", "b", 1, false, -1},
        {"a[c", "{", 1, true, -1},  // only letters fold: [ and { differ by 0x20 too
        {"\xD5\x5C\\", "\\", 1, false, 3},
        {"\xD5\x5C", "\\", 1, false, -1},
        {"\xB0\x41" "A", "A", 1, false, 3},
        // The second D0 is a lead byte standing last: the scan ends before it.
        {"\xD6\xD0\xD0", "\xD0", 1, false, -1},
        // A scan that begins on a trail byte counts characters from there.
        {"\xD6\xD0\xD0", "\xD0", 2, false, 2},
        {"a\xD6", "\xD6", 1, false, -1},
        // Bytes that straddle two characters are no occurrence.
        {"\xD6\xD0\xD6\xD0", "\xD0\xD6", 1, false, -1},
        {"x\xD6\xD0", "\xD6\xD0", 1, false, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextFind(c.text, c.part, c.start, c.ignoreCase), c.expected)
            << "text=" << c.text << " part=" << c.part << " start=" << c.start;
    }
}

// Here the start is a bound that the match must end before. In "abcabc" a start of 7 allows bytes
// 1 to 6 and finds "c" at 6; a start of 6 allows only 1 to 5 and finds it at 3. A start past the
// end covers the whole text, and one below 2 finds nothing.
TEST(TextFindBackward, Table) {
    const FindCase cases[] = {
        {"abcabc", "c", 7, false, 6},
        {"abcabc", "c", 6, false, 3},
        {"abcabc", "c", 1, false, -1},
        {"abcabc", "c", -3, false, -1},
        {"abcabc", "a", 2, false, 1},
        {"abcabc", "ab", 2, false, -1},  // must lie wholly inside the first byte
        {"abcabc", "", 2, false, 1},
        {"abcabc", "", 1, false, -1},
        {"", "", 5, false, -1},
        {"abcabc", "bc", 100, false, 5},
        {"abCabc", "c", 4, true, 3},
        {"\xD5\x5C\\", "\\", 4, false, 3},
        {"\xD5\x5C", "\\", 3, false, -1},
        {"\xD6\xD0\xD6\xD0", "\xD0\xD6", 5, false, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextFindBackward(c.text, c.part, c.start, c.ignoreCase), c.expected)
            << "text=" << c.text << " part=" << c.part << " start=" << c.start;
    }
}

// Replaced text is not scanned again: "////" with "//" turned into "/" gives "//", not "/". In a
// run of three backslashes the first two become one and the third stays, which leaves two.
TEST(TextReplace, Table) {
    struct Case {
        const char* text;
        const char* part;
        const char* replacement;
        const char* expected;
    };
    // Some literals are split before a letter such as b, because a hex escape would otherwise take
    // that letter as a further digit.
    const Case cases[] = {
        {"a\\\\b\\\\\\c", "\\\\", "\\", "a\\b\\\\c"},  // left to right, no overlap
        {"////", "//", "/", "//"},
        {"\xD5\x5C\\\\", "\\\\", "\\", "\xD5\x5C\\"},
        {"\xD5\x5C\\", "\\\\", "\\", "\xD5\x5C\\"},  // trail byte and backslash are no pair
        {"a#\xD2\xFD\xBA\xC5" "b", "#\xD2\xFD\xBA\xC5", "\"", "a\"b"},
        {"aAa", "a", "x", "xAx"},  // exact
        {"", "a", "b", ""},
        {"abc", "", "x", "abc"},
        {"abc", "abc", "", ""},
        {"a\xD6", "\xD6", "x", "a\xD6"},  // a lead byte standing last is never matched
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextReplace(c.text, c.part, c.replacement), c.expected) << "text=" << c.text;
    }
}

TEST(TextCuts, Table) {
    struct Case {
        TextValue actual;
        const char* expected;
    };
    // Counts that reach too far are clipped: TextMiddle("abcdef", 5, 9) gives the two bytes left,
    // "ef". A start below 1 is not moved up to 1 but gives an empty text, unlike in TextFind.
    const Case cases[] = {
        {TextLeft("abcdef", 3), "abc"},
        {TextLeft("abc", 0), ""},
        {TextLeft("abc", -1), ""},
        {TextLeft("abc", 9), "abc"},
        {TextLeft("", 1), ""},
        {TextRight("abcdef", 2), "ef"},
        {TextRight("abc", 9), "abc"},
        {TextRight("abc", 0), ""},
        {TextRight("", 1), ""},
        {TextMiddle("abcdef", 2, 3), "bcd"},
        {TextMiddle("abcdef", 5, 9), "ef"},
        {TextMiddle("abcdef", 6, 1), "f"},
        {TextMiddle("abcdef", 0, 3), ""},
        {TextMiddle("abcdef", -2, 3), ""},
        {TextMiddle("abcdef", 7, 3), ""},
        {TextMiddle("abcdef", 1, 0), ""},
        {TextMiddle("abcdef", 1, -4), ""},
        {TextMiddle("", 1, 1), ""},
    };
    // The inputs are no longer known here, so the index is what identifies a failing row.
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].actual, cases[i].expected) << "case " << i;
}

TEST(TextCase, OnlyAsciiLettersChange) {
    EXPECT_EQ(TextToUpper("ab\xB0\x61z"), "AB\xB0\x61Z");  // the trail byte 61 stays
    EXPECT_EQ(TextToLower("ABCDEF09\xB0\x41"), "abcdef09\xB0\x41");
    // These characters stand directly beside the letter ranges: @ before A, [ after Z, ` before a,
    // { after z. A range check that is off by one would change them.
    EXPECT_EQ(TextToUpper("[`{@]"), "[`{@]");
    EXPECT_EQ(TextToUpper(""), "");
}

// True means that case matters, the reverse of the ignoreCase flag of TextFind. Unequal texts are
// only checked for a nonzero result, not for its sign.
TEST(TextCompare, CaseFlag) {
    EXPECT_EQ(TextCompare("Abc", "aBC", false), 0);
    EXPECT_NE(TextCompare("Abc", "aBC", true), 0);
    EXPECT_EQ(TextCompare("Abc", "Abc"), 0);
    EXPECT_NE(TextCompare("ab", "abc", false), 0);
    EXPECT_NE(TextCompare("", "a", false), 0);
    EXPECT_EQ(TextCompare("", "", true), 0);
    // The codes 5B and 7B differ by 20 hex just as A and a do, but they are not letters and must
    // not be treated as equal.
    EXPECT_NE(TextCompare("a[", "A{", false), 0);
}

TEST(TextBytes, LengthCodesSpacesAndBuffers) {
    EXPECT_EQ(TextLength(""), 0);
    EXPECT_EQ(TextLength("\xD6\xD0" "a"), 3);
    EXPECT_EQ(TextCharCode("A"), 0x41);
    EXPECT_EQ(TextCharCode("\xD6\xD0"), 0xD6);
    // The code is that of a single byte, even in the middle of a character; without a position the
    // first byte is read.
    EXPECT_EQ(TextCharCode("\xD6\xD0", 2), 0xD0);
    EXPECT_EQ(TextCharCode(""), 0);
    EXPECT_EQ(TextCharCode("ab", 3), 0);
    EXPECT_EQ(TextOfSpaces(3), "   ");
    EXPECT_EQ(TextOfSpaces(0), "");
    EXPECT_EQ(TextOfSpaces(261).size(), 261u);
    EXPECT_EQ(TextToBytes("\xD6\xD0" "a"), (ByteSet{0xD6, 0xD0, 'a'}));
    EXPECT_EQ(TextToBytes(""), ByteSet{});
    EXPECT_EQ(MakeZeroBytes(3), (ByteSet{0, 0, 0}));
    EXPECT_EQ(MakeZeroBytes(0), ByteSet{});
    EXPECT_EQ(MakeZeroBytes(-1), ByteSet{});
    // The text ends at the first zero byte, so whatever follows it is dropped.
    EXPECT_EQ(ToText(ByteSet{'a', 'b', 0, 'c'}), "ab");
    EXPECT_EQ(ToText(ByteSet{}), "");
    EXPECT_EQ(ToText(ByteSet{0, 'a'}), "");
}

TEST(Numbers, ConversionsFollowTheRuntimeRules) {
    // Leading spaces are skipped and reading stops at the first character that is no digit.
    EXPECT_EQ(ToInt64("  -42x"), -42);
    EXPECT_EQ(ToInt64("+7"), 7);
    EXPECT_EQ(ToInt64("   "), 0);
    // The cast gives the null pointer the type of a text pointer; null reads as 0.
    EXPECT_EQ(ToInt64(static_cast<const char*>(nullptr)), 0);
    // 2 to the power of 40 does not fit in 32 bits, so a narrowing conversion would show here.
    EXPECT_EQ(ToText(int64_t{1} << 40), "1099511627776");
    EXPECT_EQ(ToText(int32_t{-5}), "-5");
    EXPECT_EQ(ToText(int32_t{0}), "0");
    EXPECT_EQ(ToInt(19.9), 19);
    // Fractions are cut toward zero: rounding down would give -3.
    EXPECT_EQ(ToInt(-2.5), -2);
}

TEST(GetExeFileName, IsTheNameWithoutFolder) {
    // Lowered first, so the case in which the file name was built or started does not matter.
    EXPECT_EQ(TextToLower(GetExeFileName()), "runtime_text_test.exe");
}

}  // namespace
