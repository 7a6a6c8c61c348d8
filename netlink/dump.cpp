#include "netlink/dump.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>
#include <linux/netlink.h>

#include "netlink/reply.h"

namespace vesparo::netlink {

namespace {

// The kernel sends dump replies in datagrams of at most 32 KiB unless one message is larger
// on its own; a datagram cut short by the buffer is detected and the dump done again with a
// larger one.
constexpr std::size_t kInitialBuffer = 64 * 1024;
constexpr std::size_t kLargestBuffer = 16 * 1024 * 1024;

// Kept from one dump to the next, so a steady refresh needs no new receive buffer; a dump that
// finds it in use (on another thread) takes one of its own. Not thread_local: a thread_local
// with a destructor keeps the library it is in loaded until its thread ends, however often
// the library is released.
std::mutex keptBufferLock;

std::vector<unsigned char>& KeptBuffer()
{
    static std::vector<unsigned char> buffer(kInitialBuffer);
    return buffer;
}

std::int64_t Now()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// How long a receive on `fd` may wait: what is left of the time up to `deadline`.
void WaitAtMost(int fd, std::int64_t left)
{
    timeval wait{};
    wait.tv_sec = static_cast<time_t>(left / 1'000'000'000);
    wait.tv_usec = static_cast<suseconds_t>(left % 1'000'000'000 / 1000);
    if (wait.tv_sec == 0 && wait.tv_usec == 0)
        wait.tv_usec = 1;   // zero would mean no limit at all
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
}

// The next datagram that the kernel sent. Anything else that reaches the socket (a privileged
// process may send to any port) is dropped unread: only the sender's address, which the kernel
// fills in, tells the kernel's replies from forged ones. Every datagram, dropped or not, counts
// against `datagrams`; past it, or past `deadline`, the receive fails with ETIMEDOUT or
// EOVERFLOW and `stalled` is set.
ssize_t Receive(int fd, std::vector<unsigned char>& buffer, bool& truncated, std::size_t& datagrams,
                std::int64_t deadline, bool& stalled)
{
    for (;;) {
        if (datagrams >= kDumpDatagrams) {
            stalled = true;
            errno = EOVERFLOW;
            return -1;
        }
        iovec io{buffer.data(), buffer.size()};
        sockaddr_nl from{};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof(from);
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        const ssize_t n = ::recvmsg(fd, &message, 0);
        const std::int64_t left = deadline - Now();
        if (left <= 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
            stalled = true;
            errno = ETIMEDOUT;
            return -1;
        }
        // The socket waits as long as the whole series may; near the end, only what is left.
        if (left < kDumpMilliseconds * 1'000'000LL / 2)
            WaitAtMost(fd, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n >= 0)
            ++datagrams;
        if (n >= 0 && (message.msg_namelen < sizeof(from) || from.nl_family != AF_NETLINK || from.nl_pid != 0))
            continue;
        truncated = n >= 0 && (message.msg_flags & MSG_TRUNC) != 0;
        return n;
    }
}

// Sends the dump request: 0, or the errno value of the failed send.
int SendRequest(int fd, std::uint16_t type, std::uint32_t sequence, const void* request, std::size_t requestSize)
{
    const std::size_t messageSize = NLMSG_LENGTH(requestSize);
    auto out = std::make_unique<unsigned char[]>(NLMSG_ALIGN(messageSize));
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(messageSize);
    header.nlmsg_type = type;
    header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    header.nlmsg_seq = sequence;
    std::memcpy(out.get(), &header, sizeof(header));
    std::memcpy(out.get() + NLMSG_HDRLEN, request, requestSize);

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        const ssize_t sent = ::sendto(fd, out.get(), messageSize, 0, reinterpret_cast<sockaddr*>(&kernel),
                                      sizeof(kernel));
        if (sent >= 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

// Receives the reply to the request of `sequence` datagram by datagram, up to its end.
// `ended` tells whether the reply's last message was read (its end, or the kernel's refusal),
// so that nothing of it is left on the socket.
DumpResult ReceiveReply(int fd, std::uint32_t sequence, std::int64_t deadline, const MessageHandler& onMessage,
                        bool& ended)
{
    ended = false;
    DumpResult result;
    const std::unique_lock kept(keptBufferLock, std::try_to_lock);
    std::vector<unsigned char> own;
    if (!kept.owns_lock())
        own.resize(kInitialBuffer);
    std::vector<unsigned char>& buffer = kept.owns_lock() ? KeptBuffer() : own;
    std::size_t datagrams = 0;
    for (;;) {
        bool truncated = false;
        bool stalled = false;
        const ssize_t received = Receive(fd, buffer, truncated, datagrams, deadline, stalled);
        if (received < 0)
            return {errno, result.interrupted, false, stalled};
        if (received == 0)
            return {ENODATA, result.interrupted};
        if (truncated) {
            if (buffer.size() < kLargestBuffer)
                buffer.resize(buffer.size() * 4);
            return {EMSGSIZE, result.interrupted, true};
        }

        const ChunkResult chunk =
            WalkChunk(buffer.data(), static_cast<std::size_t>(received), sequence, result.interrupted, onMessage);
        ended = chunk.state == ReplyState::Done || (chunk.state == ReplyState::Failed && chunk.error != EBADMSG);
        if (chunk.state == ReplyState::Failed)
            return {chunk.error, result.interrupted};
        if (chunk.state == ReplyState::Done)
            return result;
    }
}

}  // namespace

Connection::Connection() : deadline_(Now() + kDumpMilliseconds * 1'000'000LL) {}

Connection::~Connection()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void Connection::Reopen()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    error_ = fd_ < 0 ? errno : 0;
    clean_ = fd_ >= 0;
    if (fd_ >= 0)
        WaitAtMost(fd_, kDumpMilliseconds * 1'000'000LL);
}

DumpResult Connection::Dump(std::uint16_t type, const void* request, std::size_t requestSize,
                            const MessageHandler& onMessage)
{
    if (Now() >= deadline_)
        return {ETIMEDOUT, false, false, true};
    if (!clean_)
        Reopen();
    if (fd_ < 0)
        return {error_, false};

    // The socket gets its port when the first request is sent; the kernel sends to it only the
    // replies to its requests, which the sequence number and the sender's address confirm.
    static std::atomic<std::uint32_t> lastSequence{0};
    const std::uint32_t sequence = ++lastSequence;
    clean_ = false;
    if (const int error = SendRequest(fd_, type, sequence, request, requestSize); error != 0)
        return {error, false};
    bool ended = false;
    const DumpResult result = ReceiveReply(fd_, sequence, deadline_, onMessage, ended);
    clean_ = ended;
    return result;
}

DumpResult Connection::DumpConsistent(std::uint16_t type, const void* request, std::size_t requestSize,
                                      const MessageHandler& onMessage, const std::function<void()>& onRestart,
                                      int attempts)
{
    DumpResult result;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt != 0)
            onRestart();
        result = Dump(type, request, requestSize, onMessage);
        if (!result.truncated && (result.error != 0 || !result.interrupted))
            return result;
    }
    // Still changing after every attempt: what the last dump gave is the best there is.
    return result;
}

DumpResult Dump(std::uint16_t type, const void* request, std::size_t requestSize, const MessageHandler& onMessage)
{
    return Connection().Dump(type, request, requestSize, onMessage);
}

DumpResult DumpConsistent(std::uint16_t type, const void* request, std::size_t requestSize,
                          const MessageHandler& onMessage, const std::function<void()>& onRestart, int attempts)
{
    return Connection().DumpConsistent(type, request, requestSize, onMessage, onRestart, attempts);
}

}  // namespace vesparo::netlink
