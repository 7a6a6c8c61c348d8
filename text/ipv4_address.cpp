#include "text/ipv4_address.h"

namespace vesparo {

std::string FormatIPv4Address(const std::array<std::uint8_t, 4>& address)
{
    // By hand rather than with inet_ntop, which goes through the printf machinery: a namespace
    // of a thousand links can hold hundreds of addresses, each formatted in every refresh.
    char text[16];
    char* end = text;
    for (const std::uint8_t byte : address) {
        if (end != text)
            *end++ = '.';
        if (byte >= 100)
            *end++ = static_cast<char>('0' + byte / 100);
        if (byte >= 10)
            *end++ = static_cast<char>('0' + byte / 10 % 10);
        *end++ = static_cast<char>('0' + byte % 10);
    }
    return {text, end};
}

}  // namespace vesparo
