// A kernel whose dump replies go wrong, for a program started with this library preloaded: on
// NETLINK_ROUTE sockets the requests are swallowed and every receive gets what
// VESPARO_STALLED_REPLY names instead of the kernel's reply. Other sockets are left alone.
//   silent    nothing ever comes: each receive waits out the socket's timeout
//   endless   a reply that never ends: data messages of the request, one datagram a millisecond
//   foreign   the end of the reply, but from another port than the kernel's
//   sequence  the end of a reply from the kernel, but to another request

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>

namespace {

thread_local std::uint32_t lastSequence = 0;

bool IsNetlink(int fd)
{
    int domain = 0;
    socklen_t size = sizeof(domain);
    return ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0 && domain == AF_NETLINK;
}

void Sleep(long nanoseconds)
{
    timespec wait{nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

// One message of `type` for `sequence` in `message`'s buffer, from `port`.
ssize_t Reply(msghdr* message, std::uint16_t type, std::uint32_t sequence, std::uint32_t port)
{
    struct {
        nlmsghdr header;
        ifinfomsg body;
    } reply{};
    reply.header.nlmsg_len = sizeof(reply);
    reply.header.nlmsg_type = type;
    reply.header.nlmsg_flags = NLM_F_MULTI;
    reply.header.nlmsg_seq = sequence;
    if (message->msg_iovlen < 1 || message->msg_iov[0].iov_len < sizeof(reply)) {
        errno = EINVAL;
        return -1;
    }
    std::memcpy(message->msg_iov[0].iov_base, &reply, sizeof(reply));
    if (message->msg_name != nullptr && message->msg_namelen >= sizeof(sockaddr_nl)) {
        sockaddr_nl from{};
        from.nl_family = AF_NETLINK;
        from.nl_pid = port;
        std::memcpy(message->msg_name, &from, sizeof(from));
        message->msg_namelen = sizeof(from);
    }
    message->msg_flags = 0;
    return sizeof(reply);
}

}  // namespace

extern "C" {

ssize_t sendto(int fd, const void* buffer, size_t length, int flags, const sockaddr* to, socklen_t toLength)
{
    static auto* real = reinterpret_cast<decltype(&sendto)>(::dlsym(RTLD_NEXT, "sendto"));
    if (!IsNetlink(fd) || length < sizeof(nlmsghdr))
        return real(fd, buffer, length, flags, to, toLength);
    nlmsghdr header;
    std::memcpy(&header, buffer, sizeof(header));
    lastSequence = header.nlmsg_seq;
    return static_cast<ssize_t>(length);
}

ssize_t recvmsg(int fd, msghdr* message, int flags)
{
    static auto* real = reinterpret_cast<decltype(&recvmsg)>(::dlsym(RTLD_NEXT, "recvmsg"));
    if (!IsNetlink(fd))
        return real(fd, message, flags);
    const char* chosen = std::getenv("VESPARO_STALLED_REPLY");
    const std::string_view mode = chosen != nullptr ? chosen : "silent";
    if (mode == "endless") {
        Sleep(1'000'000);
        return Reply(message, RTM_NEWLINK, lastSequence, 0);
    }
    if (mode == "foreign") {
        Sleep(1'000'000);
        return Reply(message, NLMSG_DONE, lastSequence, 4242);
    }
    if (mode == "sequence") {
        Sleep(1'000'000);
        return Reply(message, NLMSG_DONE, lastSequence + 1000, 0);
    }
    timeval wait{};
    socklen_t size = sizeof(wait);
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, &size) != 0 || (wait.tv_sec == 0 && wait.tv_usec == 0))
        wait.tv_sec = 3600;   // no timeout: as good as for ever
    Sleep(wait.tv_sec * 1'000'000'000L + wait.tv_usec * 1000L);
    errno = EAGAIN;
    return -1;
}

}  // extern "C"
