#pragma once

// Reading netlink replies as plain bytes. Nothing here trusts a length it has not checked or
// assumes that the bytes are aligned, so the same code serves the kernel's replies and a fuzzer's.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vesparo::netlink {

// One message of a reply: its type and the bytes after its header.
struct Message {
    std::uint16_t type = 0;
    std::uint16_t flags = 0;
    const unsigned char* payload = nullptr;
    std::size_t size = 0;
};

// Copies a T from the start of `data` when `size` holds one.
template <typename T>
bool ReadStruct(const unsigned char* data, std::size_t size, T& out)
{
    if (size < sizeof(T))
        return false;
    std::memcpy(&out, data, sizeof(T));
    return true;
}

constexpr std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// Calls f(type, payload, length) for each well-formed attribute in `data`, stopping at the
// first one whose length is impossible. Flag bits (nested, byte order) are cut from the type.
template <typename F>
void ForEachAttribute(const unsigned char* data, std::size_t size, F&& f)
{
    constexpr std::size_t kHeader = 4;
    std::size_t offset = 0;
    while (size - offset >= kHeader) {
        std::uint16_t length = 0;
        std::uint16_t type = 0;
        std::memcpy(&length, data + offset, 2);
        std::memcpy(&type, data + offset + 2, 2);
        if (length < kHeader || length > size - offset)
            return;
        f(static_cast<std::uint16_t>(type & 0x3FFF), data + offset + kHeader, length - kHeader);
        const std::size_t step = Align4(length);
        if (step >= size - offset)
            return;
        offset += step;
    }
}

}  // namespace vesparo::netlink
