#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "netlink/message.h"

namespace vesparo::netlink {

struct DumpResult {
    int error = 0;              // 0, or the errno value that ended the dump
    bool interrupted = false;   // the kernel flagged the dump as inconsistent
    bool truncated = false;     // a datagram did not fit; the buffer has grown for the next try
};

// Sends one NETLINK_ROUTE dump request of `type` with `request` (the family header and any
// attributes) on a socket opened and closed within the call, and hands every data message of
// the reply to `onMessage`.
DumpResult Dump(std::uint16_t type, const void* request, std::size_t requestSize,
                const std::function<void(const Message&)>& onMessage);

// Dump() again while the kernel reports the dump as interrupted or a datagram was too large
// for the buffer, up to `attempts` times;
// `onRestart` runs before each repeat so the caller can drop what the inconsistent dump gave.
DumpResult DumpConsistent(std::uint16_t type, const void* request, std::size_t requestSize,
                          const std::function<void(const Message&)>& onMessage,
                          const std::function<void()>& onRestart, int attempts = 8);

}  // namespace vesparo::netlink
