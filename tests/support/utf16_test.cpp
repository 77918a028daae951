/*
 * Checks the conversions between multi-byte text and UTF-16, and the helpers that cut, shorten and
 * read such data. UTF-16 is held as a ByteSet with the low byte of each unit first, so 中 (U+4E2D)
 * appears as 2D 4E. TextToUtf16 and Utf16ToText are expected to use code page 936 under any system
 * setting, while the other conversions are tried with an explicit code page.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/module_startup.h"
#include "support/utf16.h"

namespace {

const int kStartup = (InitMainModule(), InitUtilityModule());

// Keeps the commas of a byte list inside parentheses, so that the list passes as one argument of
// an EXPECT macro.
ByteSet Bytes(std::initializer_list<uint8_t> bytes) { return ByteSet(bytes); }

TEST(Utf16Environment, RunsUnderTheCodePageTheTestAskedFor) {
    const char* locale = std::getenv("INSTALLER_TEST_LOCALE");
    // rfind with position 0 is a prefix test: "en_US.UTF-8" expects 1252, any other value or none
    // expects 936. g_codePage must be 936 in both cases.
    const UINT expected = (locale && std::string(locale).rfind("en_US", 0) == 0) ? 1252 : 936;
    EXPECT_EQ(GetACP(), expected);
    EXPECT_EQ(g_codePage, 936);
}

TEST(TextToUtf16, Table) {
    // bare leaves out the closing wide zero: "A" gives 41 00 instead of 41 00 00 00. Empty text
    // gives an empty set either way.
    struct Case {
        TextValue text;
        bool bare;
        ByteSet expected;
    };
    const Case cases[] = {
        {"", false, {}},
        {"", true, {}},
        {"A", false, Bytes({0x41, 0, 0, 0})},
        {"A", true, Bytes({0x41, 0})},
        {"\xD6\xD0", false, Bytes({0x2D, 0x4E, 0, 0})},  // 中 through 936 whatever the ANSI code page
        {"\xD6\xD0", true, Bytes({0x2D, 0x4E})},
        {"C:\\\xD5\x5C", false, Bytes({'C', 0, ':', 0, '\\', 0, 0xA0, 0x8A, 0, 0})},  // 誠 U+8AA0
    };
    for (const auto& c : cases) EXPECT_EQ(TextToUtf16(c.text, c.bare), c.expected) << "text=" << c.text;
}

TEST(MultiByteToUtf16, EndsAtTheFirstZeroByteInTheGivenCodePage) {
    EXPECT_EQ(MultiByteToUtf16(Bytes({0x41, 0, 0x42}), 936), Bytes({0x41, 0, 0, 0}));
    EXPECT_EQ(MultiByteToUtf16(Bytes({0, 0x41}), 936), ByteSet{});
    EXPECT_EQ(MultiByteToUtf16({}, 936), ByteSet{});
    // E9 in 1252 and C3 A9 in UTF-8 are the same character, U+00E9, so both give the same unit.
    EXPECT_EQ(MultiByteToUtf16(Bytes({0xE9}), 1252), Bytes({0xE9, 0, 0, 0}));
    EXPECT_EQ(MultiByteToUtf16(Bytes({0xC3, 0xA9}), CP_UTF8), Bytes({0xE9, 0, 0, 0}));
}

TEST(Utf16ToText, Table) {
    struct Case {
        ByteSet wide;
        TextValue expected;
    };
    // The closing wide zero is optional, and anything after the first one is ignored.
    const Case cases[] = {
        {Bytes({0x2D, 0x4E, 0, 0}), "\xD6\xD0"},
        {Bytes({0x2D, 0x4E}), "\xD6\xD0"},
        {Bytes({0x41, 0, 0, 0, 0x42, 0}), "A"},
        {{}, ""},
        {Bytes({0, 0, 0x41, 0}), ""},
        {Bytes({'A', 0, 0x01, 0x0E, 'B', 0}), "A?B"},  // U+0E01 is not in 936: replaced, no error
        {Bytes({0xA0, 0x8A, '\\', 0}), "\xD5\x5C\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf16ToText(c.wide), c.expected) << "expected=" << c.expected;
}

TEST(Utf16ToTextCp, DefaultsToTheAnsiCodePage) {
    const ByteSet zhong = Bytes({0x2D, 0x4E, 0, 0});
    EXPECT_EQ(Utf16ToTextCp(zhong, 936), "\xD6\xD0");
    // Under 1252 the character has no counterpart and becomes "?".
    EXPECT_EQ(Utf16ToTextCp(zhong), GetACP() == 936 ? "\xD6\xD0" : "?");
    EXPECT_EQ(Utf16ToMultiByte(Bytes({0xE9, 0}), 1252), Bytes({0xE9}));
    EXPECT_EQ(Utf16ToMultiByte(Bytes({0xE9, 0}), CP_UTF8), Bytes({0xC3, 0xA9}));
    EXPECT_EQ(Utf16ToMultiByte(Bytes({0, 0, 0x41, 0}), 936), ByteSet{});
}

TEST(CutAtWideNul, Table) {
    // Only a zero pair at an even offset ends the data. terminate appends two zero bytes, but only
    // if something is left before the cut.
    struct Case {
        ByteSet wide;
        bool terminate;
        ByteSet expected;
    };
    const Case cases[] = {
        {Bytes({0x41}), false, {}},
        {Bytes({0x41}), true, {}},
        {{}, true, {}},
        {Bytes({0, 0, 0x41, 0}), false, {}},
        {Bytes({0, 0, 0x41, 0}), true, {}},  // never a lone wide NUL
        {Bytes({0x41, 0, 0x42, 0}), false, Bytes({0x41, 0, 0x42, 0})},
        {Bytes({0x41, 0, 0x42, 0}), true, Bytes({0x41, 0, 0x42, 0, 0, 0})},
        {Bytes({0x41, 0, 0x42}), false, Bytes({0x41, 0})},  // a trailing odd byte is dropped
        {Bytes({0x41, 0, 0, 0x42}), false, Bytes({0x41, 0, 0, 0x42})},  // zeros across two units
        {Bytes({0x41, 0, 0, 0, 0x42, 0}), true, Bytes({0x41, 0, 0, 0})},
        {Bytes({0x41, 0, 0, 0, 0x42, 0}), false, Bytes({0x41, 0})},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(CutAtWideNul(cases[i].wide, cases[i].terminate), cases[i].expected) << "case " << i;
    }
}

TEST(TruncateText, KindsAndLengths) {
    ByteSet five = Bytes({1, 2, 3, 4, 5});
    TruncateText(five, 3, 1);
    EXPECT_EQ(five, Bytes({1, 2, 3}));
    // A length beyond the current size changes nothing; the data is never padded.
    TruncateText(five, 9, 1);
    EXPECT_EQ(five, Bytes({1, 2, 3}));

    TextValue text = "abcdef";
    TruncateText(text, 3);
    EXPECT_EQ(text, "abc");
    TruncateText(text, 3);
    EXPECT_EQ(text, "abc");
    // Kind 0 behaves like the default, which is text; kind 1 above is a ByteSet.
    TruncateText(text, 7, 0);
    EXPECT_EQ(text, "abc");
    TruncateText(text, 0);
    EXPECT_EQ(text, "");
}

TEST(DataAccessors, PointersAndWords) {
    const ByteSet empty;
    const ByteSet data = Bytes({0x34, 0x12, 0xFF});
    EXPECT_EQ(ByteSetDataPointer(empty), nullptr);
    EXPECT_EQ(ByteSetDataPointer(data), data.data());
    EXPECT_EQ(ByteSetDataAddress(data), data.data());
    EXPECT_EQ(ReadWordAt(data.data()), 0x1234);
    // The address need not be even: the bytes 12 FF, low byte first, read as 0xFF12.
    EXPECT_EQ(ReadWordAt(data.data() + 1), 0xFF12);
}

}  // namespace
