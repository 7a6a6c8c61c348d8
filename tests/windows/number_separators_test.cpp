// The separators as the user sets them in the Windows locale settings. The settings are the
// Wine prefix's, shared by every test, so CTest runs this program alone.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "text/number_separators.h"

using namespace vesparo;

namespace {

std::wstring Setting(LCTYPE item)
{
    wchar_t buffer[80];
    const int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, buffer, 80);
    return length > 0 ? std::wstring(buffer, static_cast<std::size_t>(length - 1)) : std::wstring();
}

class UserSeparators : public ::testing::Test {
protected:
    void SetUp() override
    {
        decimal_ = Setting(LOCALE_SDECIMAL);
        thousands_ = Setting(LOCALE_STHOUSAND);
    }
    void TearDown() override { Set(decimal_, thousands_); }

    static void Set(const std::wstring& decimal, const std::wstring& thousands)
    {
        ASSERT_TRUE(::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal.c_str()));
        ASSERT_TRUE(::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousands.c_str()));
    }

private:
    std::wstring decimal_;
    std::wstring thousands_;
};

}  // namespace

TEST_F(UserSeparators, ComeFromTheSettingsInUtf8WithStandInsForNoneAndForLineBreakers)
{
    const struct {
        std::wstring decimal;
        std::wstring thousands;
        std::string wantDecimal;
        std::string wantThousands;
    } cases[] = {
        {L".", L",", ".", ","},
        {L",", L".", ",", "."},
        {L".", L"", ".", ","},                            // no grouping: the comma,
        {L",", L"", ",", "."},                            // or the point beside a decimal comma
        {L",", L"\u00A0", ",", "\xC2\xA0"},               // no-break space, in code page 1252
        {L",", L"\r\n", ",", "."},                        // would break Status.lx's lines
        {L"\n", L".", ",", "."},
        {L"x\x85", L"\x2028", ".", ","},
        {L".", L"0", ".", ","},                           // digits would read as the number's
        {L"1", L",", ".", ","},
        {L"\u0661", L"\u066C", ".", ","},
        {L".", L".", ".", ","},                           // the same separator twice
        {L",", L",", ",", "."},
        {L",", L"\u202E", ",", "."},                      // reordering and invisible characters
        {L"\u200F,", L".", ",", "."},
        {L".", L"\u2066,\u2069", ".", ","},
        {L".", L"\u200B", ".", ","},
    };
    for (const auto& c : cases) {
        Set(c.decimal, c.thousands);
        const NumberSeparators separators = CurrentNumberSeparators();
        EXPECT_EQ(separators.decimal, c.wantDecimal) << c.wantDecimal;
        EXPECT_EQ(separators.thousands, c.wantThousands) << c.wantThousands;
    }
}

TEST_F(UserSeparators, ThoseTheAnsiCodePageLacksAreNotUsed)
{
    // Status.lx is in the ANSI code page, where such a separator would become "?": the
    // defaults stand in, for the file and the window alike.
    ASSERT_EQ(::GetACP(), 1252u) << "the cases below are those of code page 1252";
    const struct {
        std::wstring decimal;
        std::wstring thousands;
        std::string wantDecimal;
        std::string wantThousands;
    } cases[] = {
        {L",", L"\u202F", ",", "."},                       // narrow no-break space
        {L"\u066B", L"\u066C", ".", ","},                 // Arabic separators
        {L"\u066B", L".", ",", "."},
        {L",", L"\u2019", ",", "\xE2\x80\x99"},           // a right quote: 0x92 in 1252
        {L"\u00B7", L"'", "\xC2\xB7", "'"},                // middle dot: 0xB7
    };
    for (const auto& c : cases) {
        Set(c.decimal, c.thousands);
        const NumberSeparators separators = CurrentNumberSeparators();
        EXPECT_EQ(separators.decimal, c.wantDecimal) << c.wantDecimal;
        EXPECT_EQ(separators.thousands, c.wantThousands) << c.wantThousands;
    }
}
