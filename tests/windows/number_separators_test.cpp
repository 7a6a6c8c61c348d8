// The separators from the user's Windows locale settings: what they make of each answer the
// settings may give, then the same answers set in the settings and read back as the program
// reads them. The settings are the Wine prefix's, shared by every test, so CTest runs this
// program alone.

#include <gtest/gtest.h>

#include <windows.h>

#include <span>
#include <string>

#include "text/number_separators.h"
#include "text/windows/number_separators.h"

using namespace vesparo;

namespace {

struct Case {
    std::wstring decimal;     // the settings' answers for LOCALE_SDECIMAL and LOCALE_STHOUSAND
    std::wstring thousands;
    std::string wantDecimal;
    std::string wantThousands;
};

// Answers as a user of code page 1252 may set them.
const Case kAnswers[] = {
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

// Status.lx is in the ANSI code page, where a separator it lacks would become "?": the
// defaults stand in, for the file and the window alike.
const Case kBeyondCodePage1252[] = {
    {L",", L"\u202F", ",", "."},                       // narrow no-break space
    {L"\u066B", L"\u066C", ".", ","},                 // Arabic separators
    {L"\u066B", L".", ",", "."},
    {L",", L"\u2019", ",", "\xE2\x80\x99"},           // a right quote: 0x92 in 1252
    {L"\u00B7", L"'", "\xC2\xB7", "'"},                // middle dot: 0xB7
};

void ExpectSeparators(const NumberSeparators& separators, const Case& c)
{
    EXPECT_EQ(separators.decimal, c.wantDecimal) << c.wantDecimal;
    EXPECT_EQ(separators.thousands, c.wantThousands) << c.wantThousands;
}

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

    // Each case set in the settings, then read as the program reads them.
    static void ExpectFromSettings(std::span<const Case> cases)
    {
        for (const Case& c : cases) {
            Set(c.decimal, c.thousands);
            ExpectSeparators(CurrentNumberSeparators(), c);
        }
    }

private:
    std::wstring decimal_;
    std::wstring thousands_;
};

}  // namespace

TEST(SeparatorsFromLocaleTexts, EachAnswerInCodePage1252)
{
    for (const auto& cases : {std::span<const Case>(kAnswers), std::span<const Case>(kBeyondCodePage1252)}) {
        for (const Case& c : cases)
            ExpectSeparators(SeparatorsFromLocaleTexts(c.decimal, c.thousands, 1252), c);
    }
}

TEST(SeparatorsFromLocaleTexts, WhatTheCodePageHoldsAndDefaultsForNoAnswer)
{
    const struct {
        unsigned codePage;
        Case answer;
    } cases[] = {
        // With UTF-8 as the ANSI code page every character has its bytes; line breakers and
        // digits still count as none.
        {CP_UTF8, {L",", L"\u202F", ",", "\xE2\x80\xAF"}},
        {CP_UTF8, {L"\u066B", L"\u066C", "\xD9\xAB", "\xD9\xAC"}},
        {CP_UTF8, {L"\u2028", L"\u0661", ".", ","}},
        // Shift JIS has no no-break space but a katakana middle dot; Cyrillic 1251 has the
        // no-break space at 0xA0.
        {932, {L",", L"\u00A0", ",", "."}},
        {932, {L"\u30FB", L",", "\xE3\x83\xBB", ","}},
        {1251, {L",", L"\u00A0", ",", "\xC2\xA0"}},
        // No answer at all, as when the call fails.
        {1252, {L"", L"", ".", ","}},
        {1252, {L"", L".", ",", "."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        ExpectSeparators(SeparatorsFromLocaleTexts(c.answer.decimal, c.answer.thousands, c.codePage), c.answer);
    }
}

TEST_F(UserSeparators, ComeFromTheSettingsInUtf8WithStandInsForNoneAndForLineBreakers)
{
    ExpectFromSettings(kAnswers);
}

TEST_F(UserSeparators, ThoseTheAnsiCodePageLacksAreNotUsed)
{
    ASSERT_EQ(::GetACP(), 1252u) << "the cases are those of code page 1252";
    ExpectFromSettings(kBeyondCodePage1252);
}
