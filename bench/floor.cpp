/*
 * Does the bare minimum of a refresh with direct system calls, as a yardstick for the real one.
 * KernelFloor sends its dump requests one after another on a new netlink socket, and Drain hands
 * each reply message to a lambda that fills the file-level vectors of links, counters and
 * addresses. JobFloor runs KernelFloor first, then turns those vectors into the window's lines and
 * the status file's bytes and swaps the file into place. The vectors, the receive buffer and the
 * strings are kept between calls for their storage, without any locking, so calls must not
 * overlap.
 */
#include "bench/floor.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vesparo::bench {

namespace {

// The name may fill all 16 bytes without a terminating zero, so it is read with strnlen. A link
// without a hardware address keeps zeros. `counted` tells whether rx and tx came with the link
// dump; without it they are zero and the statistics dump has to supply them.
struct Link {
    char name[16];
    std::uint8_t address[8];
    std::uint64_t rx;
    std::uint64_t tx;
    bool counted;
};

// One entry of the statistics dump. JobFloor pairs it with a link by position, not by index.
struct Counters {
    std::uint32_t index;
    std::uint64_t rx;
    std::uint64_t tx;
};

template <typename Header>
bool Request(int fd, std::uint16_t type, unsigned char family, std::uint32_t seq, std::uint32_t extMask = 0)
{
    // The mask attribute comes last so that the message length alone decides whether it is sent.
    // For a link dump the length is 40 bytes with a mask and 32 without, where the filled-in
    // attribute simply stays behind.
    struct {
        nlmsghdr header;
        Header body;
        rtattr maskHeader;
        std::uint32_t mask;
    } request{};
    request.header.nlmsg_len = extMask != 0 ? sizeof(request) : NLMSG_LENGTH(sizeof(Header));
    request.maskHeader.rta_len = RTA_LENGTH(sizeof(std::uint32_t));
    request.maskHeader.rta_type = IFLA_EXT_MASK;
    request.mask = extMask;
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = seq;
    // Both ifinfomsg and ifaddrmsg begin with the one-byte address family, so copying a single
    // byte serves either header.
    std::memcpy(&request.body, &family, 1);
    return ::send(fd, &request, request.header.nlmsg_len, 0) == static_cast<ssize_t>(request.header.nlmsg_len);
}

bool RequestStats(int fd, std::uint32_t seq)
{
    struct {
        nlmsghdr header;
        if_stats_msg body;
    } request{};
    request.header.nlmsg_len = sizeof(request);
    request.header.nlmsg_type = RTM_GETSTATS;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = seq;
    // Limits the reply to the 64-bit link counters, the one statistics attribute read below.
    request.body.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);
    return ::send(fd, &request, sizeof(request), 0) == static_cast<ssize_t>(sizeof(request));
}

// Reads one dump's reply, handing each data message to `f`.
// NLMSG_OK, without its comparison of the signed length with the unsigned message length.
bool MessageFits(const nlmsghdr* h, int left)
{
    // `left` can drop below zero, because NLMSG_NEXT subtracts the aligned length: a last message
    // of 33 bytes takes 36 off and leaves -3. The signed test comes first and stops there, before
    // the cast would turn -3 into a huge number.
    return left >= static_cast<int>(sizeof(nlmsghdr)) && h->nlmsg_len >= sizeof(nlmsghdr) &&
           h->nlmsg_len <= static_cast<unsigned>(left);
}

template <typename F>
void Drain(int fd, std::vector<unsigned char>& buffer, F&& f)
{
    // A dump may span several datagrams, so reading goes on until its closing message. Returning
    // right there matters: one more recv would block, as the kernel has nothing further to send.
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            return;
        int left = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); MessageFits(h, left); h = NLMSG_NEXT(h, left)) {
            // An error reply ends the reading too; the caller keeps what was handed to `f` until
            // then.
            if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR)
                return;
            f(h);
        }
    }
}

}  // namespace

namespace {

// What the last KernelFloor read, kept for the texts and for the next read's storage.
std::vector<Link> links;
std::vector<Counters> counters;
std::vector<std::uint32_t> addresses;

}  // namespace

std::size_t KernelFloor(bool skipStatistics)
{
    // Allocated on the first call only, so later calls do not pay for it. Clearing the vectors
    // likewise keeps their capacity.
    static std::vector<unsigned char> buffer(64 * 1024);
    links.clear();
    counters.clear();
    addresses.clear();
    bool uncounted = false;

    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return 0;
    // A mask of 0 leaves the attribute out of the request altogether.
    if (Request<ifinfomsg>(fd, RTM_GETLINK, AF_UNSPEC, 1, skipStatistics ? RTEXT_FILTER_SKIP_STATS : 0)) {
        Drain(fd, buffer, [&uncounted](nlmsghdr* h) {
            Link link{};
            auto* info = static_cast<ifinfomsg*>(NLMSG_DATA(h));
            int length = static_cast<int>(IFLA_PAYLOAD(h));
            for (auto* a = IFLA_RTA(info); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
                if (a->rta_type == IFLA_IFNAME)
                    std::memcpy(link.name, RTA_DATA(a), std::min<std::size_t>(RTA_PAYLOAD(a), 16));
                else if (a->rta_type == IFLA_ADDRESS)
                    std::memcpy(link.address, RTA_DATA(a), std::min<std::size_t>(RTA_PAYLOAD(a), 8));
                else if (a->rta_type == IFLA_STATS64 && RTA_PAYLOAD(a) >= sizeof(rtnl_link_stats64)) {
                    rtnl_link_stats64 stats;
                    // Attributes are aligned to 4 bytes only, while the structure has 64-bit
                    // fields, so it is copied out rather than read in place.
                    std::memcpy(&stats, RTA_DATA(a), sizeof(stats));
                    link.rx = stats.rx_bytes;
                    link.tx = stats.tx_bytes;
                    link.counted = true;
                }
            }
            // A single link without counters is enough to ask for the statistics dump.
            uncounted = uncounted || !link.counted;
            links.push_back(link);
        });
    }
    // A kernel that honours the mask for the link statistics too (7.3) sends the counters only
    // in a statistics dump, as the library then asks for them.
    if (uncounted && RequestStats(fd, 3)) {
        Drain(fd, buffer, [](nlmsghdr* h) {
            auto* info = static_cast<if_stats_msg*>(NLMSG_DATA(h));
            // What remains after the netlink header and the fixed part is attributes; a message of
            // exactly 28 bytes has none and gives 0.
            int length = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof(if_stats_msg)));
            auto* a = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(info) + NLMSG_ALIGN(sizeof(if_stats_msg)));
            for (; RTA_OK(a, length); a = RTA_NEXT(a, length))
                if (a->rta_type == IFLA_STATS_LINK_64 && RTA_PAYLOAD(a) >= sizeof(rtnl_link_stats64)) {
                    rtnl_link_stats64 stats;
                    std::memcpy(&stats, RTA_DATA(a), sizeof(stats));
                    counters.push_back({info->ifindex, stats.rx_bytes, stats.tx_bytes});
                }
        });
    }
    if (Request<ifaddrmsg>(fd, RTM_GETADDR, AF_INET, 2)) {
        Drain(fd, buffer, [](nlmsghdr* h) {
            auto* info = static_cast<ifaddrmsg*>(NLMSG_DATA(h));
            int length = static_cast<int>(IFA_PAYLOAD(h));
            for (auto* a = IFA_RTA(info); RTA_OK(a, length); a = RTA_NEXT(a, length))
                if (a->rta_type == IFA_LOCAL && RTA_PAYLOAD(a) >= 4) {
                    std::uint32_t address;
                    std::memcpy(&address, RTA_DATA(a), 4);
                    addresses.push_back(address);
                }
        });
    }
    ::close(fd);
    // Entries of the statistics dump count as well: 3 links, 3 counters and 2 addresses give 8.
    // JobFloor takes 0 as a failure.
    return links.size() + counters.size() + addresses.size();
}

namespace {

void AppendCount(std::string& to, const char* label, std::uint64_t bytes)
{
    // Large enough for the greatest count: a label of 12 characters, 17 digits, two decimals and
    // the unit make 35, so n is always the full length. 1536 bytes read "1.50 KB".
    char text[64];
    const int n = std::snprintf(text, sizeof(text), "%s%.2f KB", label, static_cast<double>(bytes) / 1024.0);
    to.append(text, static_cast<std::size_t>(n));
}

}  // namespace

std::size_t JobFloor(int folder)
{
    if (KernelFloor(true) == 0)
        return 0;
    static std::string lines;
    static std::string status;
    lines.clear();
    status.clear();
    // Where the link dump came without counters, the statistics dump has them, in the same
    // order here (both dumps walk the links alike).
    for (std::size_t i = 0; i < links.size(); ++i) {
        const Link& link = links[i];
        // The link's own value is also used when the statistics dump has fewer entries than there
        // are links: with two entries, an uncounted third link shows 0.00 KB.
        const std::uint64_t rx = link.counted || i >= counters.size() ? link.rx : counters[i].rx;
        const std::uint64_t tx = link.counted || i >= counters.size() ? link.tx : counters[i].tx;
        lines.append("Description: ").append(link.name, strnlen(link.name, sizeof(link.name))).push_back('\n');
        char address[32];
        const int n = std::snprintf(address, sizeof(address), "MAC-adress: %02X-%02X-%02X-%02X-%02X-%02X\n",
                                    link.address[0], link.address[1], link.address[2], link.address[3],
                                    link.address[4], link.address[5]);
        lines.append(address, static_cast<std::size_t>(n));
        // Positions rather than pointers, since appending may move the string's storage. They mark
        // where the In and Out texts begin, so the status file copies them instead of formatting
        // the numbers again.
        const std::size_t in = lines.size();
        AppendCount(lines, "In (Byte): ", rx);
        const std::size_t out = lines.size();
        AppendCount(lines, "Out (Byte): ", tx);
        status.append(lines, in, out - in).append("\r\n");
        status.append(lines, out, lines.size() - out).append("\r\n");
        lines.append("-------------------------------------------------\n");
    }
    for (const std::uint32_t address : addresses) {
        // Network order puts the first part of the address first in memory, so reading byte by
        // byte gives the dotted form on any machine.
        const auto* b = reinterpret_cast<const unsigned char*>(&address);
        char text[24];
        const int n = std::snprintf(text, sizeof(text), "%u.%u.%u.%u\n\r", b[0], b[1], b[2], b[3]);
        lines.append(text, static_cast<std::size_t>(n));
    }

    constexpr const char* kTemporary = ".Status.lx.floor";
    // O_EXCL makes this fail, and the function return 0, when the temporary name is already taken.
    const int file = ::openat(folder, kTemporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0)
        return 0;
    const bool written = ::write(file, status.data(), status.size()) == static_cast<ssize_t>(status.size());
    // close comes first in the condition so that the descriptor is released even after a short
    // write, which counts as a failure.
    if (::close(file) != 0 || !written)
        return 0;
    // The exchange swaps the two names in one step, so a reader finds either the old status file
    // or the complete new one. Afterwards the temporary name holds the old file, which is removed.
    if (::renameat2(folder, kTemporary, folder, "Status.lx", RENAME_EXCHANGE) == 0)
        return ::unlinkat(folder, kTemporary, 0) == 0 ? status.size() : 0;
    // Reached when the exchange fails, as on the first refresh, when there is no Status.lx to swap
    // with; a plain rename then puts the new file in place.
    return ::renameat(folder, kTemporary, folder, "Status.lx") == 0 ? status.size() : 0;
}

}  // namespace vesparo::bench
