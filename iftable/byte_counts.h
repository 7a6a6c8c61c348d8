#pragma once
// The received and sent byte counts of a kernel statistics struct, read from its bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vesparo::iftable {

// The structs grow with the kernel (the 64-bit one is 184 bytes before 4.6, 192 up to 5.18, 200
// since), but the received and sent byte counts keep their places near the start, so any
// attribute long enough to hold them is read, whatever its total length.
template <typename Stats>
bool ReadByteCounts(const unsigned char* data, std::size_t size, std::uint64_t& in, std::uint64_t& out)
{
    using Counter = decltype(Stats::rx_bytes);
    constexpr std::size_t kIn = offsetof(Stats, rx_bytes);
    constexpr std::size_t kOut = offsetof(Stats, tx_bytes);
    static_assert(kOut == kIn + sizeof(Counter));
    if (size < kOut + sizeof(Counter))
        return false;
    Counter value;
    std::memcpy(&value, data + kIn, sizeof(value));
    in = value;
    std::memcpy(&value, data + kOut, sizeof(value));
    out = value;
    return true;
}

}  // namespace vesparo::iftable
