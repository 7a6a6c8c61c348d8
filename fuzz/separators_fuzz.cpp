// The locale's number separators as the program takes them: any two texts a locale could hold
// as its decimal point and thousands separator, through the filter that keeps out those that
// would break a line, then a count formatted with what was chosen.
//
// localeconv() is rerouted at link time (--wrap) to hand out the input's two texts.
//
// Input: a byte of count bits (the count is that byte spread over 8 bytes, so both small and
// huge counts come), then the decimal point's text, a zero byte, the thousands separator's.
//
// Asserted beyond "no crash":
// - both separators chosen are non-empty, and each is the locale's own text, the point or the
//   comma;
// - neither holds a C0 or C1 control, DEL, a line or paragraph separator or an invisible
//   format character (read as UTF-8 where it is UTF-8, byte by byte as the ISO 8859 sets read
//   it where it is not);
// - the formatted count is one line, none of those in it either, and ends in a space and its
//   unit (B, KB ... EB).

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "text/byte_count.h"
#include "text/control_characters.h"
#include "text/number_separators.h"
#include "text/utf8.h"

namespace {

std::string decimalText;
std::string thousandsText;
std::lconv conventions;

void Trap(bool failed)
{
    if (failed)
        __builtin_trap();
}

// Read as UTF-8 where it is well-formed; otherwise as the ISO 8859 sets read it, whose bytes
// 0x80 to 0x9F are controls and 0xAD the soft hyphen.
bool BreaksALine(std::string_view text)
{
    bool breaks = false;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = vesparo::DecodeUtf8(text, i, c);
        if (length == 0) {
            for (const char byte : text) {
                const auto value = static_cast<unsigned char>(byte);
                if (value < 0x20 || (value >= 0x7F && value <= 0x9F) || value == 0xAD)
                    return true;
            }
            return false;
        }
        breaks = breaks || vesparo::HidesOrBreaksText(c);
        i += length;
    }
    return breaks;
}

}  // namespace

extern "C" std::lconv* __wrap_localeconv()
{
    conventions = {};
    conventions.decimal_point = decimalText.data();
    conventions.thousands_sep = thousandsText.data();
    return &conventions;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Once: that the locale's texts are the harness's, so nothing passes for want of them.
    static const bool rerouted = [] {
        decimalText = "x";
        thousandsText = "y";
        const vesparo::NumberSeparators plain = vesparo::CurrentNumberSeparators();
        return plain.decimal == "x" && plain.thousands == "y";
    }();
    Trap(!rerouted);
    if (size < 1)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = std::min(rest.find('\0'), rest.size());
    decimalText.assign(rest.substr(0, split));
    thousandsText.assign(split < rest.size() ? rest.substr(split + 1) : std::string_view());
    // A C string ends at its first zero byte, as the locale's would.
    thousandsText.resize(std::strlen(thousandsText.c_str()));

    const vesparo::NumberSeparators chosen = vesparo::CurrentNumberSeparators();
    Trap(chosen.decimal.empty() || chosen.thousands.empty());
    Trap(chosen.decimal != decimalText && chosen.decimal != "." && chosen.decimal != ",");
    Trap(chosen.thousands != thousandsText && chosen.thousands != "." && chosen.thousands != ",");
    Trap(BreaksALine(chosen.decimal) || BreaksALine(chosen.thousands));

    std::uint64_t count = 0;
    for (int shift = 0; shift < 64; shift += 8)
        count |= static_cast<std::uint64_t>(data[0] * (shift + 1) & 0xFF) << shift;
    count >>= data[0] & 63;
    std::string text;
    vesparo::FormatByteCount(count, chosen, text);
    Trap(BreaksALine(text));
    const std::size_t space = text.rfind(' ');
    Trap(space == std::string::npos || space == 0);
    const std::string_view unit = std::string_view(text).substr(space + 1);
    Trap(unit != "B" && unit != "KB" && unit != "MB" && unit != "GB" && unit != "TB" && unit != "PB" && unit != "EB");
    return 0;
}
