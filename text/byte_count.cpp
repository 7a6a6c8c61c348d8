#include "text/byte_count.h"

#include <array>
#include <string_view>

namespace vesparo {

namespace {

constexpr std::array<std::string_view, 7> kUnits = {" B", " KB", " MB", " GB", " TB", " PB", " EB"};

// Appends `whole` with its digits grouped in threes. The digits go out a group at a time, not
// a character at a time: two thousand counts are formatted in a refresh of a thousand links.
void AppendGrouped(std::uint64_t whole, const std::string& thousands, std::string& out)
{
    char digits[20];
    char* first = digits + sizeof(digits);
    do {
        *--first = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);

    const char* const last = digits + sizeof(digits);
    auto leading = static_cast<std::size_t>(last - first) % 3;
    if (leading == 0)
        leading = 3;
    out.append(first, leading);
    for (const char* group = first + leading; group != last; group += 3)
        out.append(thousands).append(group, 3);
}

// The part below the unit, `count` mod 2^shift, in hundredths of 2^shift rounded half away from
// zero (0..100). rem * 100 needs up to 67 bits at the exabyte unit, and 32-bit targets have no
// 128-bit integer, so the product is carried in two 64-bit halves.
std::uint64_t RoundedHundredths(std::uint64_t count, unsigned shift)
{
    if (shift == 0)
        return 0;
    const std::uint64_t rem = count & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t lowProduct = (rem & 0xFFFF'FFFFu) * 100;           // < 2^39
    const std::uint64_t highProduct = (rem >> 32) * 100 + (lowProduct >> 32);   // < 2^40
    std::uint64_t low = (highProduct << 32) | (lowProduct & 0xFFFF'FFFFu);
    std::uint64_t high = highProduct >> 32;
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    low += half;
    if (low < half)
        ++high;
    // 0 < shift < 64, so both halves shift by a defined amount.
    return (high << (64 - shift)) | (low >> shift);
}

}  // namespace

void FormatByteCount(std::uint64_t count, const NumberSeparators& separators,
                     std::string& destination)
{
    std::size_t unit = 0;
    while (unit + 1 < kUnits.size() && (count >> (10 * (unit + 1))) != 0)
        ++unit;

    // The scaled value rounded to hundredths, computed exactly in integers: a floating-point
    // quotient such as 1.005 is stored as 1.00499... and would round the wrong way.
    const unsigned shift = static_cast<unsigned>(10 * unit);
    const std::uint64_t hundredths = (count >> shift) * 100 + RoundedHundredths(count, shift);

    destination.clear();
    AppendGrouped(hundredths / 100, separators.thousands, destination);
    destination.append(separators.decimal);
    const auto fraction = static_cast<unsigned>(hundredths % 100);
    const char digits[2] = {static_cast<char>('0' + fraction / 10), static_cast<char>('0' + fraction % 10)};
    destination.append(digits, 2).append(kUnits[unit]);
}

}  // namespace vesparo
