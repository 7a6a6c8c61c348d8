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
        {L",", L"\u00A0", ",", "\xC2\xA0"},               // no-break space
        {L",", L"\u202F", ",", "\xE2\x80\xAF"},           // narrow no-break space
        {L"\u066B", L"\u066C", "\xD9\xAB", "\xD9\xAC"},   // Arabic separators
        {L",", L"\r\n", ",", "."},                        // would break Status.lx's lines
        {L"\n", L".", ",", "."},
        {L"x\x85", L"\x2028", ".", ","},
    };
    for (const auto& c : cases) {
        Set(c.decimal, c.thousands);
        const NumberSeparators separators = CurrentNumberSeparators();
        EXPECT_EQ(separators.decimal, c.wantDecimal) << c.wantDecimal;
        EXPECT_EQ(separators.thousands, c.wantThousands) << c.wantThousands;
    }
}
