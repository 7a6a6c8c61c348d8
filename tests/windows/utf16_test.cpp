/*
 * Checks the conversions between UTF-16 and UTF-8 in both directions, and the text made from a
 * Windows error code. The conversions run through tables of input and expected output, in which
 * malformed input has to come out as U+FFFD and never as an error. The cases do not depend on each
 * other, and a failure prints the UTF-8 text or the length and limit of its case.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/windows/system_error_text.h"
#include "text/windows/utf16.h"

using namespace vesparo;

TEST(Utf8FromUtf16, EveryLengthAndUnpairedSurrogates)
{
    // A lone surrogate becomes EF BF BD, which is U+FFFD. In D800 D800 DC00 the first unit has no
    // partner and is replaced, while the other two form U+10000. The text with a zero inside needs
    // its length of 3 spelled out, or the string would end at the zero.
    const struct {
        std::wstring utf16;
        std::string utf8;
    } cases[] = {
        {L"", ""},
        {L"eth0", "eth0"},
        {L"caf\u00E9", "caf\xC3\xA9"},
        {L"\u20AC", "\xE2\x82\xAC"},
        {L"\uFFFF", "\xEF\xBF\xBF"},
        {std::wstring{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},           // U+1F600
        {std::wstring{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},           // U+10FFFF
        {std::wstring{L'a', 0xD800}, "a\xEF\xBF\xBD"},                 // high surrogate at the end
        {std::wstring{0xDC00, L'b'}, "\xEF\xBF\xBD" "b"},              // low surrogate alone
        {std::wstring{0xD800, 0xD800, 0xDC00}, "\xEF\xBF\xBD\xF0\x90\x80\x80"},
        {std::wstring{L'x', L'\0', L'y'}, std::string("x\0y", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8FromUtf16(c.utf16), c.utf8) << c.utf8;
}

TEST(Utf8FromUtf16, LimitNeverCutsACharacter)
{
    // The limit counts bytes of UTF-8, not UTF-16 units. After 255 letters a two-byte character
    // would end at 257 and is left out whole; after 254 it ends exactly at 256 and stays.
    const struct {
        std::wstring utf16;
        std::size_t limit;
        std::string utf8;
    } cases[] = {
        {std::wstring(255, L'a') + L"\u00E9", 256, std::string(255, 'a')},
        {std::wstring(254, L'a') + L"\u00E9", 256, std::string(254, 'a') + "\xC3\xA9"},
        {std::wstring(254, L'a') + L"\u20AC", 256, std::string(254, 'a')},
        {std::wstring(253, L'a') + L"\u20AC" + L"b", 256, std::string(253, 'a') + "\xE2\x82\xAC"},
        {std::wstring(253, L'a') + std::wstring{0xD83D, 0xDE00}, 256, std::string(253, 'a')},
        {std::wstring(252, L'a') + std::wstring{0xD83D, 0xDE00}, 256, std::string(252, 'a') + "\xF0\x9F\x98\x80"},
        {std::wstring(300, L'z'), 256, std::string(256, 'z')},
        {L"\u00E9", 1, ""},
        {L"abc", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8FromUtf16(c.utf16, c.limit), c.utf8) << c.utf16.size() << " units, limit " << c.limit;

    // Into a string kept from the last cycle: nothing of its old text stays.
    std::string reused = "a longer description from before";
    Utf8FromUtf16(L"eth0", 256, reused);
    EXPECT_EQ(reused, "eth0");
}

TEST(Utf16FromUtf8, WellFormedKeptEveryBadByteReplaced)
{
    // Parentheses matter here: braces would make a string of two characters, 1 and U+FFFD.
    const std::wstring bad(1, 0xFFFD);
    // Each bad byte gives its own U+FFFD, so E2 82 without its third byte gives two, and a good
    // character after them is kept.
    const struct {
        std::string utf8;
        std::wstring utf16;
    } cases[] = {
        {"", L""},
        {"Status.lx", L"Status.lx"},
        {"caf\xC3\xA9", L"caf\u00E9"},
        {"\xE2\x82\xAC", L"\u20AC"},
        {"\xF0\x9F\x98\x80", std::wstring{0xD83D, 0xDE00}},
        {"\xF4\x8F\xBF\xBF", std::wstring{0xDBFF, 0xDFFF}},
        {"a\xFF" "b", L"a" + bad + L"b"},
        {"\xC0\xAF", bad + bad},                          // overlong '/'
        {"\xE0\x80\xAF", bad + bad + bad},                // overlong '/'
        {"\xED\xA0\x80", bad + bad + bad},                // an encoded surrogate
        {"\xF4\x90\x80\x80", bad + bad + bad + bad},      // past U+10FFFF
        {"\xE2\x82", bad + bad},                          // cut short at the end
        {"\xE2\x82" "x", bad + bad + L"x"},               // cut short in the middle
        {"\x80", bad},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
}

TEST(SystemErrorText, TheSystemsWordsWithoutTheLineBreak)
{
    const std::string text = SystemErrorText(5);   // ERROR_ACCESS_DENIED
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    // The full stop that ends a system message is expected to be gone as well.
    EXPECT_NE(text.back(), '.') << text;
    // A code without a system message falls back to its number in decimal; 0x2FFFFFFF is
    // 805306367.
    EXPECT_EQ(SystemErrorText(0x2FFFFFFF), "error 805306367");
}
