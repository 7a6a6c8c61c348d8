// The separators of the process's locale: C's, and those of locales the test builds itself.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "text/byte_count.h"
#include "text/number_separators.h"

using namespace vesparo;

namespace {

// Compiles a locale whose LC_NUMERIC has the given separators (in localedef's <Uxxxx> form) into
// `folder`; false when localedef is not there.
bool MakeLocale(const std::filesystem::path& folder, const std::string& name, const std::string& decimal,
                const std::string& thousands, const std::string& charset = "UTF-8")
{
    const std::filesystem::path source = folder / (name + ".def");
    std::ofstream(source) << "LC_NUMERIC\ndecimal_point \"" << decimal << "\"\nthousands_sep \"" << thousands
                          << "\"\ngrouping 3\nEND LC_NUMERIC\n";
    // -c: the other categories are left out on purpose; localedef then exits 1 with the locale made.
    const std::string command = "localedef -c -i '" + source.string() + "' -f " + charset + " '" +
                                (folder / (name + "." + charset)).string() + "' >/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());
    return std::filesystem::exists(folder / (name + "." + charset) / "LC_NUMERIC");
}

}  // namespace

TEST(NumberSeparators, ComeFromTheLocaleWithCommaStandingInForNone)
{
    std::setlocale(LC_NUMERIC, "C");
    const NumberSeparators c = CurrentNumberSeparators();
    EXPECT_EQ(c.decimal, ".");
    EXPECT_EQ(c.thousands, ",");
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
        const NumberSeparators german = CurrentNumberSeparators();
        EXPECT_EQ(german.decimal, ",");
        EXPECT_EQ(german.thousands, ".");
    }
    std::setlocale(LC_NUMERIC, "C");
}

TEST(NumberSeparators, SeparatorsThatWouldBreakLinesCountAsNone)
{
    vesparo::testing::TempDir folder;
    const struct {
        const char* name;
        const char* decimal;
        const char* thousands;
        NumberSeparators expected;
        const char* charset = "UTF-8";
    } cases[] = {
        {"german", "<U002C>", "<U002E>", {",", "."}},
        {"narrow", "<U002C>", "<U202F>", {",", "\u202F"}},
        {"feed", "<U002C>", "<U000A>", {",", "."}},
        {"cr", "<U000D>", "<U002E>", {",", "."}},
        {"tab", "<U002E>", "<U0009>", {".", ","}},
        {"del", "<U007F>", "<U0020>", {".", " "}},
        // Line breaks beyond ASCII: next line and the Unicode line and paragraph separators.
        {"nel", "<U002E>", "<U0085>", {".", ","}},
        {"linesep", "<U002C>", "<U2028>", {",", "."}},
        {"parasep", "<U2029>", "<U002E>", {",", "."}},
        {"nogroup", "<U002C>", "", {",", "."}},
        // Digits would read as part of the number: 1,010 as "10010.00 B", or "1,010100 B".
        {"zero", "<U002E>", "<U0030>", {".", ","}},
        {"one", "<U0031>", "<U002C>", {".", ","}},
        {"arabicdigit", "<U0661>", "<U066C>", {".", "\u066C"}},
        // The same separator twice: "1.010.00 B" could be read either way.
        {"twopoints", "<U002E>", "<U002E>", {".", ","}},
        {"twocommas", "<U002C>", "<U002C>", {",", "."}},
        // Characters that reorder the number or hide in it.
        {"rtloverride", "<U002C>", "<U202E>", {",", "."}},
        {"rlmark", "<U200F>", "<U002E>", {",", "."}},
        {"isolate", "<U002E>", "<U2066><U002C><U2069>", {".", ","}},
        {"zerowidth", "<U002E>", "<U200B>", {".", ","}},
        {"bom", "<UFEFF>", "<U0020>", {".", " "}},
        // In a single-byte set, read byte by byte: the soft hyphen draws nothing, the no-break
        // space is a separator as it is.
        {"latinshy", "<U002C>", "<U00AD>", {",", "."}, "ISO-8859-1"},
        {"latinnbsp", "<U002C>", "<U00A0>", {",", "\xA0"}, "ISO-8859-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!MakeLocale(folder.path(), c.name, c.decimal, c.thousands, c.charset))
            GTEST_SKIP() << "localedef cannot make a locale here";
    }
    ::setenv("LOCPATH", folder.path().c_str(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(std::setlocale(LC_NUMERIC, (std::string(c.name) + "." + c.charset).c_str()), nullptr);
        const NumberSeparators separators = CurrentNumberSeparators();
        EXPECT_EQ(separators.decimal, c.expected.decimal);
        EXPECT_EQ(separators.thousands, c.expected.thousands);
        std::string text;
        FormatByteCount(1023, separators, text);
        EXPECT_EQ(text.find_first_of("\r\n\t\x7f"), std::string::npos) << text;
        for (const char* breaker : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAE", "\xE2\x80\x8F"})
            EXPECT_EQ(text.find(breaker), std::string::npos) << text;
        EXPECT_NE(separators.decimal, separators.thousands);
        FormatByteCount(1010, separators, text);
        EXPECT_EQ(text, "1" + separators.thousands + "010" + separators.decimal + "00 B");
    }
    std::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
}
