#include "qt/locale_text.h"

#include <cerrno>
#include <clocale>
#include <langinfo.h>

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

std::string keptCharacterSet;

bool IsUtf8(const std::string& characterSet)
{
    return characterSet == "UTF-8" || characterSet == "utf8";
}

// The C and POSIX locales say nothing of bytes past 127; names and aliases are UTF-8 by
// convention, which is also what Qt assumes there.
bool IsPlainAscii(const std::string& characterSet)
{
    return characterSet == "ANSI_X3.4-1968" || characterSet == "ASCII" || characterSet == "US-ASCII";
}

}  // namespace

void KeepLocaleCharacterSet()
{
    std::setlocale(LC_ALL, "");
    keptCharacterSet = ::nl_langinfo(CODESET);
}

std::string LocaleCharacterSet()
{
    return keptCharacterSet.empty() ? std::string(::nl_langinfo(CODESET)) : keptCharacterSet;
}

LocaleDecoder::LocaleDecoder(const std::string& characterSet)
{
    if (!IsUtf8(characterSet) && !IsPlainAscii(characterSet))
        toUtf8_ = ::iconv_open("UTF-8", characterSet.c_str());
}

LocaleDecoder::~LocaleDecoder()
{
    if (toUtf8_ != kNoConverter)
        ::iconv_close(toUtf8_);
}

QString LocaleDecoder::Decode(std::string_view bytes) const
{
    if (toUtf8_ == kNoConverter)
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));

    // A character of any locale's set takes at most four bytes of UTF-8 per byte it had.
    std::string utf8(4 * bytes.size() + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* out = utf8.data();
    std::size_t outLeft = utf8.size();
    ::iconv(toUtf8_, nullptr, nullptr, nullptr, nullptr);   // a fresh shift state for each text
    while (inLeft > 0) {
        if (::iconv(toUtf8_, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) {
            const std::size_t used = static_cast<std::size_t>(out - utf8.data());
            utf8.resize(utf8.size() * 2);
            out = utf8.data() + used;
            outLeft = utf8.size() - used;
            continue;
        }
        // EILSEQ or EINVAL (cut off at the end): one replacement character for the byte.
        if (outLeft < 3) {
            const std::size_t used = static_cast<std::size_t>(out - utf8.data());
            utf8.resize(utf8.size() + 16);
            out = utf8.data() + used;
            outLeft = utf8.size() - used;
        }
        for (const char c : {'\xEF', '\xBF', '\xBD'})
            *out++ = c;
        outLeft -= 3;
        ++in;
        --inLeft;
        ::iconv(toUtf8_, nullptr, nullptr, nullptr, nullptr);
    }
    return QString::fromUtf8(utf8.data(), out - utf8.data());
}
