// The netlink dump itself over a scripted socket: several datagrams per reply, datagrams too
// large for the receive buffer (which then grows), datagrams from senders other than the
// kernel, interrupted receives, dumps the kernel flags as inconsistent and their repeats.
//
// The socket is the system's own calls, rerouted at link time (--wrap) for this program only:
// socket() gives a descriptor of /dev/null, setsockopt() takes the receive timeout, sendto()
// takes the request, recvmsg() hands out the script's datagrams (EAGAIN among its failed
// receives stands for the timeout).
//
// Input: one byte of options (bit 0: DumpConsistent rather than one Dump; bits 1-3: its
// attempts), then records of [kind][length, 2 bytes][datagram]. Kind bits 0-1: 0 from the
// kernel, 1 from another port, 2 with a sender address of the wrong size, 3 a failed receive
// (EINTR, ENOBUFS or EAGAIN by bits 4-5); bit 2: every message of the datagram gets the
// request's sequence; bit 3: the datagram counts as 64 KiB times 4 to the power of bits 4-5
// long, so that any smaller buffer cuts it. Once the script is used up, every receive gets an
// NLMSG_DONE of the current request. The receive buffer is the dump's own, kept from one dump
// to the next: once grown, it stays grown for the inputs after.
//
// Asserted beyond "no crash":
// - every message handed on lies wholly within the bytes of the last datagram received, which
//   came from the kernel, and carries the current request's sequence number;
// - a dump that ends without an error ended on an NLMSG_DONE of its request in that datagram;
// - a receive interrupted by a signal (EINTR) is always tried again;
// - a dump cut short by the buffer says so, and the next receive offers a buffer 4 times as
//   large, up to 16 MiB and never more;
// - DumpConsistent sends at most `attempts` requests and calls its restart once before each
//   repeat, never otherwise.

#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>
#include <linux/netlink.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "netlink/dump.h"

namespace {

constexpr std::size_t kLargestBuffer = 16 * 1024 * 1024;

struct Script {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    int sockets = 0;
    int requests = 0;
    std::uint32_t sequence = 0;          // of the last request sent
    // The last datagram handed out from the kernel.
    const unsigned char* received = nullptr;
    std::size_t receivedSize = 0;
    bool receivedFromKernel = false;
    bool lastTruncated = false;
    bool lastWasSignal = false;          // the last receive failed with EINTR
    std::size_t lastOffered = 0;         // the buffer size of the last receive
    std::size_t offeredAfterTruncation = 0;
} script;

void Trap(bool failed)
{
    if (failed)
        __builtin_trap();
}

void StampSequence(unsigned char* data, std::size_t size)
{
    for (std::size_t offset = 0; size - offset >= sizeof(nlmsghdr);) {
        nlmsghdr header;
        std::memcpy(&header, data + offset, sizeof(header));
        if (header.nlmsg_len < sizeof(header) || header.nlmsg_len > size - offset)
            return;
        header.nlmsg_seq = script.sequence;
        std::memcpy(data + offset, &header, sizeof(header));
        const std::size_t step = NLMSG_ALIGN(header.nlmsg_len);
        if (step >= size - offset)
            return;
        offset += step;
    }
}

bool HasDone(const unsigned char* data, std::size_t size)
{
    for (std::size_t offset = 0; size - offset >= sizeof(nlmsghdr);) {
        nlmsghdr header;
        std::memcpy(&header, data + offset, sizeof(header));
        if (header.nlmsg_len < sizeof(header) || header.nlmsg_len > size - offset)
            return false;
        if (header.nlmsg_type == NLMSG_DONE && header.nlmsg_seq == script.sequence)
            return true;
        const std::size_t step = NLMSG_ALIGN(header.nlmsg_len);
        if (step >= size - offset)
            return false;
        offset += step;
    }
    return false;
}

}  // namespace

extern "C" {

int __real_socket(int domain, int type, int protocol);

int __wrap_socket(int domain, int type, int protocol)
{
    if (domain != AF_NETLINK)
        return __real_socket(domain, type, protocol);
    ++script.sockets;
    return ::open("/dev/null", O_RDWR | O_CLOEXEC);
}

int __wrap_setsockopt(int, int, int, const void*, socklen_t) { return 0; }

ssize_t __wrap_sendto(int, const void* buffer, std::size_t length, int, const sockaddr*, socklen_t)
{
    nlmsghdr header;
    Trap(length < sizeof(header));
    std::memcpy(&header, buffer, sizeof(header));
    Trap(header.nlmsg_len != length || (header.nlmsg_flags & NLM_F_DUMP) != NLM_F_DUMP);
    script.sequence = header.nlmsg_seq;
    ++script.requests;
    return static_cast<ssize_t>(length);
}

ssize_t __wrap_recvmsg(int, msghdr* message, int)
{
    Trap(message->msg_iovlen != 1);
    auto* buffer = static_cast<unsigned char*>(message->msg_iov[0].iov_base);
    const std::size_t room = message->msg_iov[0].iov_len;
    if (script.lastTruncated) {
        script.offeredAfterTruncation = room;
        script.lastTruncated = false;
    }
    script.lastOffered = room;
    script.lastWasSignal = false;
    script.received = nullptr;
    script.receivedSize = 0;
    script.receivedFromKernel = false;
    message->msg_flags = 0;
    auto* from = static_cast<sockaddr_nl*>(message->msg_name);
    std::memset(from, 0, sizeof(*from));
    from->nl_family = AF_NETLINK;
    message->msg_namelen = sizeof(*from);

    if (script.size - script.at < 3) {
        nlmsghdr done{};
        done.nlmsg_len = NLMSG_LENGTH(sizeof(int));
        done.nlmsg_type = NLMSG_DONE;
        done.nlmsg_seq = script.sequence;
        const int status = 0;
        Trap(room < done.nlmsg_len);
        std::memcpy(buffer, &done, sizeof(done));
        std::memcpy(buffer + sizeof(done), &status, sizeof(status));
        script.received = buffer;
        script.receivedSize = done.nlmsg_len;
        script.receivedFromKernel = true;
        return static_cast<ssize_t>(done.nlmsg_len);
    }
    const std::uint8_t kind = script.data[script.at];
    std::size_t length = script.data[script.at + 1] | static_cast<std::size_t>(script.data[script.at + 2]) << 8;
    script.at += 3;
    length = std::min(length, script.size - script.at);
    const std::uint8_t* bytes = script.data + script.at;
    script.at += length;

    const int origin = kind & 3;
    if (origin == 3) {
        const int errors[] = {EINTR, ENOBUFS, EAGAIN, EINTR};
        errno = errors[(kind >> 4) & 3];
        script.lastWasSignal = errno == EINTR;
        return -1;
    }
    // A datagram longer than the buffer: the kernel copies what fits and flags the rest.
    const std::size_t claimed = (kind & 8) != 0 ? (std::size_t{64} * 1024) << (2 * ((kind >> 4) & 3)) : length;
    const std::size_t copied = std::min({length, room, claimed});
    std::memcpy(buffer, bytes, copied);
    if ((kind & 4) != 0)
        StampSequence(buffer, copied);
    if (origin == 1)
        from->nl_pid = 4242;
    if (origin == 2)
        message->msg_namelen = sizeof(*from) - 4;
    if (claimed > room) {
        message->msg_flags = MSG_TRUNC;
        script.lastTruncated = origin == 0;
    }
    script.received = buffer;
    script.receivedSize = copied;
    script.receivedFromKernel = origin == 0;
    return static_cast<ssize_t>(claimed > room ? room : copied);
}

}  // extern "C"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    script.data = data + 1;
    script.size = size - 1;
    script.at = 0;
    script.sockets = 0;
    script.requests = 0;
    script.lastTruncated = false;
    script.offeredAfterTruncation = 0;

    const auto onMessage = [](const vesparo::netlink::Message& message) {
        Trap(!script.receivedFromKernel);
        const unsigned char* start = message.payload - sizeof(nlmsghdr);
        Trap(start < script.received || message.payload + message.size > script.received + script.receivedSize);
        nlmsghdr header;
        std::memcpy(&header, start, sizeof(header));
        Trap(header.nlmsg_seq != script.sequence || header.nlmsg_type < NLMSG_MIN_TYPE);
    };
    const unsigned char request[16] = {};
    const bool consistent = (data[0] & 1) != 0;
    const int attempts = 1 + ((data[0] >> 1) & 7);
    int restarts = 0;
    vesparo::netlink::DumpResult result;
    if (consistent) {
        result = vesparo::netlink::DumpConsistent(18, request, sizeof(request), onMessage, [&] {
            ++restarts;
            Trap(restarts != script.requests);
        }, attempts);
        Trap(script.requests > attempts || restarts != script.requests - 1);
    } else {
        result = vesparo::netlink::Dump(18, request, sizeof(request), onMessage);
        Trap(script.requests != 1);
    }
    // One socket for the requests of one call, a new one after a reply that was not read to its
    // end.
    Trap(script.sockets < 1 || script.sockets > script.requests);
    Trap(script.lastWasSignal);
    if (result.error == 0)
        Trap(!script.receivedFromKernel || !HasDone(script.received, script.receivedSize));
    if (result.truncated) {
        Trap(result.error != EMSGSIZE);
        // The grown buffer shows on the next receive: one more dump, from a fresh script.
        const std::size_t before = script.lastOffered;
        script.size = 0;
        script.at = 0;
        script.lastTruncated = true;
        vesparo::netlink::Dump(18, request, sizeof(request), [](const vesparo::netlink::Message&) {});
        const std::size_t after = script.offeredAfterTruncation;
        Trap(after > kLargestBuffer || (before < kLargestBuffer ? after != before * 4 : after != before));
    }
    return 0;
}
