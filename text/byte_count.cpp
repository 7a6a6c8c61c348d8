#include "text/byte_count.h"

#include <array>
#include <string_view>

namespace vesparo {

namespace {

constexpr std::array<std::string_view, 7> kUnits = {" B", " KB", " MB", " GB", " TB", " PB", " EB"};

// Appends `whole` with its digits grouped in threes.
void AppendGrouped(std::uint64_t whole, const std::string& thousands, std::string& out)
{
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);

    for (int i = count - 1; i >= 0; --i) {
        out.push_back(digits[i]);
        if (i != 0 && i % 3 == 0)
            out.append(thousands);
    }
}

}  // namespace

void FormatByteCount(std::uint64_t count, const NumberSeparators& separators,
                     std::string& destination)
{
    std::size_t unit = 0;
    while (unit + 1 < kUnits.size() && (count >> (10 * (unit + 1))) != 0)
        ++unit;

    // Hundredths of the scaled value, computed exactly in integers: a floating-point quotient
    // such as 1.005 is stored as 1.00499... and would round the wrong way.
    const unsigned __int128 divisor = static_cast<unsigned __int128>(1) << (10 * unit);
    const unsigned __int128 hundredths =
        (static_cast<unsigned __int128>(count) * 100 + divisor / 2) / divisor;

    destination.clear();
    AppendGrouped(static_cast<std::uint64_t>(hundredths / 100), separators.thousands, destination);
    destination.append(separators.decimal);
    const auto fraction = static_cast<unsigned>(hundredths % 100);
    destination.push_back(static_cast<char>('0' + fraction / 10));
    destination.push_back(static_cast<char>('0' + fraction % 10));
    destination.append(kUnits[unit]);
}

}  // namespace vesparo
