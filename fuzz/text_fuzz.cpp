// The three formatters with any count, separators, address bytes and address list.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "text/address_line.h"
#include "text/byte_count.h"
#include "text/hardware_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The fixed part takes 21 bytes: count 8, address 8, length 4, decimal separator size 1.
    if (size < 21)
        return 0;
    std::uint64_t count;
    std::memcpy(&count, data, 8);
    std::uint8_t address[8];
    std::memcpy(address, data + 8, 8);
    std::uint32_t length;
    std::memcpy(&length, data + 16, 4);
    const std::size_t decimalSize = data[20] % 4;
    // These bytes serve twice, as the separators and again as the address list.
    const std::string rest(reinterpret_cast<const char*>(data + 21), size - 21);
    const std::size_t split = std::min(rest.size(), decimalSize);

    vesparo::NumberSeparators separators{rest.substr(0, split), rest.substr(split, 3)};
    std::string text;
    vesparo::FormatByteCount(count, separators, text);
    // With an empty decimal separator the shortest text is "000 B", five bytes.
    if (text.size() < 5 || text.back() != 'B')
        __builtin_trap();

    const std::string hardware = vesparo::FormatHardwareAddress(address, length);
    // A length of 0 is expected to show six bytes, one above 8 only eight: 17 and 23 characters.
    const std::size_t shown = length == 0 ? 6 : std::min<std::uint32_t>(length, 8);
    if (hardware.size() != 3 * shown - 1)
        __builtin_trap();

    std::vector<std::string> addresses;
    for (std::size_t start = 0; start < rest.size();) {
        // Without a further zero byte the piece runs to the end; two zero bytes in a row give an
        // empty address.
        const std::size_t end = std::min(rest.find('\0', start), rest.size());
        addresses.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    const std::string line = vesparo::FormatAddressLine(addresses);
    std::size_t entries = 0;
    for (std::size_t at = line.find(", \n\r"); at != std::string::npos; at = line.find(", \n\r", at + 1))
        ++entries;
    // Not an equality, since an address may itself contain the separator sequence.
    if (entries < addresses.size())
        __builtin_trap();
    return 0;
}
