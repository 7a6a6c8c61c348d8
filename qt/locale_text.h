#pragma once
// Text from the system (interface descriptions, the locale's number separators) arrives as bytes
// in the character set of the user's locale; the window decodes it with that character set, so
// that it shows what the status file holds.

#include <QString>
#include <iconv.h>
#include <string>
#include <string_view>

// Sets the locale the environment names (LC_ALL, LC_CTYPE, LANG), as Qt is about to, and keeps
// its character set for LocaleCharacterSet. Call it before the application object exists: Qt
// then replaces LC_CTYPE with a UTF-8 one, after which nl_langinfo(CODESET) no longer tells.
void KeepLocaleCharacterSet();
// The character set kept at start, or the process's current one when none was kept.
std::string LocaleCharacterSet();

class LocaleDecoder {
public:
    // `characterSet` as nl_langinfo(CODESET) names it. UTF-8, the C locale's ASCII and any set
    // the converter does not know decode as UTF-8.
    explicit LocaleDecoder(const std::string& characterSet);
    ~LocaleDecoder();
    LocaleDecoder(const LocaleDecoder&) = delete;
    LocaleDecoder& operator=(const LocaleDecoder&) = delete;

    // Bytes that are no character of the set become U+FFFD, one per byte.
    QString Decode(std::string_view bytes) const;

private:
    iconv_t toUtf8_ = reinterpret_cast<iconv_t>(-1);   // none: the bytes are UTF-8 already
};
