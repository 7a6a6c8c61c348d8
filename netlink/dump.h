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
    bool stalled = false;       // the reply ran past its time or its datagrams (error says which)
};

// What a series of dumps through one connection may take at most, all of them together: a
// kernel (or whatever answers in its place) that never ends a reply, never sends one, or sends
// only what is not the reply would otherwise hold the caller for good. Far beyond what the
// kernel takes for ten thousand links (under 0.1 s).
inline constexpr int kDumpMilliseconds = 1000;
// Datagrams one dump may take, the reply's own and any dropped; the kernel's are about 32 KiB,
// so this is some 8 GiB of messages.
inline constexpr std::size_t kDumpDatagrams = 1u << 18;

using MessageHandler = std::function<void(const Message&)>;

// One NETLINK_ROUTE socket for a series of dumps, opened at the first and closed with the
// connection. A dump that does not end cleanly leaves the socket to be opened afresh for the
// next, so that nothing of an unfinished reply is read as part of another.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends one dump request of `type` with `request` (the family header and any attributes)
    // and hands every data message of the reply to `onMessage`.
    DumpResult Dump(std::uint16_t type, const void* request, std::size_t requestSize, const MessageHandler& onMessage);

    // Dump() again while the kernel reports the dump as interrupted or a datagram was too large
    // for the buffer, up to `attempts` times; `onRestart` runs before each repeat so the caller
    // can drop what the inconsistent dump gave.
    DumpResult DumpConsistent(std::uint16_t type, const void* request, std::size_t requestSize,
                              const MessageHandler& onMessage, const std::function<void()>& onRestart,
                              int attempts = 8);

private:
    void Reopen();

    int fd_ = -1;
    int error_ = 0;        // why the socket could not be made
    bool clean_ = false;   // the last reply was read to its end
    std::int64_t deadline_ = 0;   // monotonic nanoseconds
};

// One dump on a connection of its own.
DumpResult Dump(std::uint16_t type, const void* request, std::size_t requestSize, const MessageHandler& onMessage);

DumpResult DumpConsistent(std::uint16_t type, const void* request, std::size_t requestSize,
                          const MessageHandler& onMessage, const std::function<void()>& onRestart, int attempts = 8);

}  // namespace vesparo::netlink
