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

// A NETLINK_ROUTE socket kept from one dump to the next, for a caller that dumps every refresh
// and need not make and close a socket each time. It is opened at the first dump, and closed
// again after any dump that did not end cleanly, so that nothing left of one reply can be read
// as part of the next, and when the calling thread is in another network namespace than the
// one the socket was made in.
class KeptSocket {
public:
    KeptSocket() = default;
    ~KeptSocket();
    KeptSocket(const KeptSocket&) = delete;
    KeptSocket& operator=(const KeptSocket&) = delete;

    // Dump() on this socket.
    DumpResult Dump(std::uint16_t type, const void* request, std::size_t requestSize,
                    const std::function<void(const Message&)>& onMessage);

private:
    void Close();

    int fd_ = -1;
    std::uint32_t port_ = 0;
    std::uint64_t namespaceDevice_ = 0;
    std::uint64_t namespaceInode_ = 0;
};

// Dump() again while the kernel reports the dump as interrupted or a datagram was too large
// for the buffer, up to `attempts` times;
// `onRestart` runs before each repeat so the caller can drop what the inconsistent dump gave.
// With `kept`, every dump goes over that socket instead of one of its own.
DumpResult DumpConsistent(std::uint16_t type, const void* request, std::size_t requestSize,
                          const std::function<void(const Message&)>& onMessage,
                          const std::function<void()>& onRestart, int attempts = 8,
                          KeptSocket* kept = nullptr);

}  // namespace vesparo::netlink
