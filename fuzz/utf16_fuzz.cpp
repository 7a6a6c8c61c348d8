// The conversions between UTF-8 and UTF-16 that the Windows build makes at every call into the
// system, built here over char16_t. Beyond not crashing, it checks:
// - UTF-16 to UTF-8: the output is well-formed UTF-8, at most `maxBytes` long, a prefix of the
//   uncut output ending on a whole character, and converts back to the input with each unpaired
//   surrogate as U+FFFD (a prefix of it when cut);
// - UTF-8 to UTF-16: the output holds no unpaired surrogate; well-formed input comes back
//   exactly; any input comes back unchanged from its second round.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "text/utf16.h"
#include "text/utf8.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

bool WellFormedUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        const std::size_t length = vesparo::DecodeUtf8(text, i, c);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

bool PairedSurrogates(std::u16string_view text)
{
    using namespace vesparo::utf16;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsHighSurrogate(text[i])) {
            if (i + 1 == text.size() || !IsLowSurrogate(text[i + 1]))
                return false;
            ++i;
        } else if (IsLowSurrogate(text[i])) {
            return false;
        }
    }
    return true;
}

// `text` with each unpaired surrogate as U+FFFD.
std::u16string Repaired(std::u16string_view text)
{
    using namespace vesparo::utf16;
    std::u16string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (IsHighSurrogate(out[i]) && i + 1 < out.size() && IsLowSurrogate(out[i + 1]))
            ++i;
        else if (IsHighSurrogate(out[i]) || IsLowSurrogate(out[i]))
            out[i] = static_cast<char16_t>(vesparo::kReplacementCharacter);
    }
    return out;
}

void FromUtf16(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return;
    std::uint16_t cut;
    std::memcpy(&cut, data, 2);
    const std::size_t maxBytes = cut == 0xFFFF ? std::string::npos : cut;
    std::u16string text((size - 2) / 2, u'\0');
    std::memcpy(text.data(), data + 2, text.size() * 2);

    std::string whole;
    vesparo::Utf8FromUtf16Units(std::u16string_view(text), std::string::npos, whole);
    std::string out = "kept storage";
    vesparo::Utf8FromUtf16Units(std::u16string_view(text), maxBytes, out);
    Check(WellFormedUtf8(whole) && WellFormedUtf8(out));
    Check(out.size() <= maxBytes && whole.compare(0, out.size(), out) == 0);
    // Cut only where the next character would not have fitted.
    if (out.size() < whole.size()) {
        char32_t next;
        const std::size_t length = vesparo::DecodeUtf8(whole, out.size(), next);
        Check(out.size() + length > maxBytes);
    }
    const std::u16string back = vesparo::Utf16UnitsFromUtf8<char16_t>(out);
    const std::u16string repaired = Repaired(text);
    Check(repaired.compare(0, back.size(), back) == 0);
    if (out.size() == whole.size())
        Check(back == repaired);
}

void FromUtf8(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::u16string wide = vesparo::Utf16UnitsFromUtf8<char16_t>(text);
    Check(PairedSurrogates(wide));
    std::string once;
    vesparo::Utf8FromUtf16Units(std::u16string_view(wide), std::string::npos, once);
    if (WellFormedUtf8(text))
        Check(once == text);
    std::string twice;
    vesparo::Utf8FromUtf16Units(std::u16string_view(vesparo::Utf16UnitsFromUtf8<char16_t>(once)), std::string::npos, twice);
    Check(twice == once);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        FromUtf16(data + 1, size - 1);
    else
        FromUtf8(data + 1, size - 1);
    return 0;
}
