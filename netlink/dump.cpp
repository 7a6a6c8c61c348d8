#include "netlink/dump.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <linux/netlink.h>

#include "netlink/reply.h"

namespace vesparo::netlink {

namespace {

class Socket {
public:
    Socket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
    ~Socket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

// The kernel sends dump replies in datagrams of up to 32 KiB; a larger one is still read whole
// by growing the buffer after a peek.
constexpr std::size_t kInitialBuffer = 64 * 1024;

ssize_t Receive(int fd, void* buffer, std::size_t size, int flags)
{
    iovec io{buffer, size};
    sockaddr_nl from{};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof(from);
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    for (;;) {
        const ssize_t n = ::recvmsg(fd, &message, flags);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

}  // namespace

DumpResult Dump(std::uint16_t type, const void* request, std::size_t requestSize,
                const std::function<void(const Message&)>& onMessage)
{
    Socket socket;
    if (socket.fd() < 0)
        return {errno, false};

    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    if (::bind(socket.fd(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0)
        return {errno, false};
    socklen_t localSize = sizeof(local);
    if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&local), &localSize) != 0)
        return {errno, false};

    static std::atomic<std::uint32_t> lastSequence{0};
    const std::uint32_t sequence = ++lastSequence;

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
        const ssize_t sent = ::sendto(socket.fd(), out.get(), messageSize, 0,
                                      reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel));
        if (sent >= 0)
            break;
        if (errno != EINTR)
            return {errno, false};
    }

    DumpResult result;
    std::size_t capacity = kInitialBuffer;
    auto buffer = std::unique_ptr<unsigned char[]>(new unsigned char[capacity]);
    for (;;) {
        const ssize_t pending = Receive(socket.fd(), buffer.get(), capacity, MSG_PEEK | MSG_TRUNC);
        if (pending < 0)
            return {errno, result.interrupted};
        if (static_cast<std::size_t>(pending) > capacity) {
            capacity = static_cast<std::size_t>(pending);
            buffer.reset(new unsigned char[capacity]);
        }
        const ssize_t received = Receive(socket.fd(), buffer.get(), capacity, 0);
        if (received < 0)
            return {errno, result.interrupted};
        if (received == 0)
            return {ENODATA, result.interrupted};

        const ChunkResult chunk = WalkChunk(buffer.get(), static_cast<std::size_t>(received),
                                            sequence, local.nl_pid, result.interrupted,
                                            onMessage);
        if (chunk.state == ReplyState::Failed)
            return {chunk.error, result.interrupted};
        if (chunk.state == ReplyState::Done)
            return result;
    }
}

DumpResult DumpConsistent(std::uint16_t type, const void* request, std::size_t requestSize,
                          const std::function<void(const Message&)>& onMessage,
                          const std::function<void()>& onRestart, int attempts)
{
    DumpResult result;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt != 0)
            onRestart();
        result = Dump(type, request, requestSize, onMessage);
        if (result.error != 0 || !result.interrupted)
            return result;
    }
    // Still changing after every attempt: what the last dump gave is the best there is.
    return result;
}

}  // namespace vesparo::netlink
