/*
 * Puts the calling thread into a fresh network namespace, drives that namespace with `ip`, and
 * sends and reads byte counts on its links. Create keeps a descriptor of the namespace the thread
 * came from; the destructor goes back through it and then deletes the new one by name. Since setns
 * moves only the calling thread, an object must be destroyed on the thread that created it. Ip,
 * IpBatch and Exec pass the namespace by name and end in Shell, which throws on failure, while
 * Index and SendBytes act on whichever namespace the caller is in.
 */
#include "tests/support/netns.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vesparo::testing {

void Shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    // system() gives -1 when no child could be made, otherwise a wait status, so an exit code is
    // read only after a normal exit; death by a signal counts as failure too.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("command failed: " + command);
}

namespace {

// Cleaning up must not throw; a namespace left behind is said, not passed over.
void RemoveNamespace(const std::string& name)
{
    if (std::system(("ip netns del " + name).c_str()) != 0)
        std::fprintf(stderr, "could not remove network namespace %s\n", name.c_str());
}

}  // namespace

std::unique_ptr<NetworkNamespace> NetworkNamespace::Create(std::string& whyNot)
{
    if (::geteuid() != 0) {
        whyNot = "needs root to create a network namespace";
        return nullptr;
    }
    // The process id keeps test programs running at once apart, and the atomic counter does so for
    // threads and repeated calls within one: process 4242 makes vesparo-t4242-0, then
    // vesparo-t4242-1.
    static std::atomic<int> counter{0};
    const std::string name = "vesparo-t" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    if (std::system(("ip netns add " + name + " 2>/dev/null").c_str()) != 0) {
        whyNot = "cannot create a network namespace with `ip netns add` here";
        return nullptr;
    }
    // Opened before setns, while it still refers to the old namespace; thread-self matters because
    // threads of one process can be in different namespaces.
    const int home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (home < 0 || target < 0 || ::setns(target, CLONE_NEWNET) != 0) {
        // The error text is taken before the closes and the cleanup command below, which may
        // change errno.
        whyNot = std::string("cannot enter the namespace: ") + std::strerror(errno);
        if (target >= 0)
            ::close(target);
        if (home >= 0)
            ::close(home);
        RemoveNamespace(name);
        return nullptr;
    }
    ::close(target);
    // From here the object owns `home`, and its destructor undoes the switch. `target` can be
    // closed because the thread itself now keeps the namespace in use.
    std::unique_ptr<NetworkNamespace> made(new NetworkNamespace(name, home));
    // /proc/sys/net shows the namespace of the thread that opens it: this one, now. A kernel
    // without IPv6 has no such files and sends nothing of IPv6's anyway.
    for (const char* knob : {"/proc/sys/net/ipv6/conf/all/disable_ipv6", "/proc/sys/net/ipv6/conf/default/disable_ipv6"})
        std::ofstream(knob) << "1\n";
    return made;
}

NetworkNamespace::~NetworkNamespace()
{
    ::setns(home_, CLONE_NEWNET);
    ::close(home_);
    RemoveNamespace(name_);
}

void NetworkNamespace::Ip(const std::string& arguments) const { Shell("ip -n " + name_ + " " + arguments); }

void NetworkNamespace::IpBatch(const std::vector<std::string>& lines) const
{
    // A writable array, since mkstemp replaces the X's in place with the name it chose.
    char path[] = "/tmp/vesparo-ip-batch-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    std::string text;
    for (const std::string& line : lines)
        text.append(line).append("\n");
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    try {
        // Thrown inside the try so that a short write also removes the file.
        if (!written)
            throw std::runtime_error("cannot write the batch file");
        Ip(std::string("-batch ") + path);
    } catch (...) {
        ::unlink(path);
        throw;
    }
    ::unlink(path);
}

void NetworkNamespace::Exec(const std::string& command) const
{
    Shell("ip netns exec " + name_ + " " + command);
}

// Gives 0 when the caller's namespace has no such link.
unsigned NetworkNamespace::Index(const std::string& link) { return ::if_nametoindex(link.c_str()); }

void NetworkNamespace::SendBytes(const std::string& link, std::uint64_t bytes)
{
    const unsigned index = Index(link);
    const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (index == 0 || fd < 0)
        throw std::runtime_error("cannot open a raw socket on " + link);
    // Not from /sys, which may show another namespace's links.
    ifreq request{};
    std::strncpy(request.ifr_name, link.c_str(), IFNAMSIZ - 1);
    if (::ioctl(fd, SIOCGIFMTU, &request) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot read the MTU of " + link);
    }
    // The MTU leaves out the 14-byte Ethernet header, so an MTU of 1500 allows frames of 1514
    // bytes.
    const std::size_t largest = static_cast<std::size_t>(request.ifr_mtu) + ETH_HLEN;
    // A link set up a moment ago gets its carrier a little later, from the kernel's link
    // watch; until then it drops what it is given without counting it as sent. So frames go
    // out once the link runs (or after a few seconds, for a link that never will).
    for (int wait = 0; wait < 500; ++wait) {
        ifreq flags{};
        std::strncpy(flags.ifr_name, link.c_str(), IFNAMSIZ - 1);
        // A failed query ends the wait as well; otherwise it gives up after 500 rounds of 10 ms,
        // about 5 seconds, and sends anyway.
        if (::ioctl(fd, SIOCGIFFLAGS, &flags) != 0 || (flags.ifr_flags & IFF_RUNNING) != 0)
            break;
        ::usleep(10'000);
    }
    constexpr std::size_t kSmallest = 60;
    std::vector<unsigned char> frame(largest, 0);
    std::memset(frame.data(), 0xFF, ETH_ALEN);              // broadcast
    frame[6] = 0x02;                                        // a local source address
    frame[12] = 0x88;                                       // the local experimental type,
    frame[13] = 0xB5;                                       // which no one here answers

    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = static_cast<int>(index);
    to.sll_halen = ETH_ALEN;
    std::memset(to.sll_addr, 0xFF, ETH_ALEN);
    while (bytes > 0) {
        std::size_t size = bytes < largest ? static_cast<std::size_t>(bytes) : largest;
        // Never leaves a remainder of 1 to 59 bytes. With 1540 bytes to go and a largest frame of
        // 1514, 26 would be left, so this frame shrinks to 1480 and the last one is 60.
        if (bytes - size != 0 && bytes - size < kSmallest)
            size = static_cast<std::size_t>(bytes - kSmallest);   // keep the last frame whole
        if (size < ETH_HLEN) {
            ::close(fd);
            throw std::runtime_error("frames are at least 14 bytes");
        }
        const ssize_t sent = ::sendto(fd, frame.data(), size, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        if (sent < 0) {
            if (errno == ENOBUFS || errno == EINTR || errno == EAGAIN)
                continue;   // dropped before it was counted: send it again
            ::close(fd);
            throw std::runtime_error(std::string("sendto: ") + std::strerror(errno));
        }
        // Reached only after a successful send, so a retried frame is not subtracted twice and the
        // total stays exact.
        bytes -= size;
    }
    ::close(fd);
}

std::vector<NetworkNamespace::LinkCounters> NetworkNamespace::AllKernelCounters()
{
    std::vector<LinkCounters> links;
    std::ifstream in("/proc/net/dev");
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t colon = line.find(':');
        // The two heading lines have no colon and are skipped here.
        if (colon == std::string::npos)
            continue;
        LinkCounters link;
        link.name = line.substr(0, colon);
        link.name.erase(0, link.name.find_first_not_of(' '));
        std::istringstream fields(line.substr(colon + 1));
        // Eight receive columns come before the transmit ones, so bytes received are field 0 and
        // bytes sent field 8.
        std::uint64_t value[9] = {};
        for (auto& v : value)
            fields >> v;
        link.received = value[0];
        link.sent = value[8];
        links.push_back(std::move(link));
    }
    return links;
}

std::pair<std::uint64_t, std::uint64_t> NetworkNamespace::KernelCounters(const std::string& link)
{
    for (const LinkCounters& counted : AllKernelCounters()) {
        if (counted.name == link)
            return {counted.received, counted.sent};
    }
    // Throwing keeps a missing link distinct from one whose counters are both zero.
    throw std::runtime_error("no such link in /proc/net/dev: " + link);
}

std::vector<std::string> IfbLinks(const std::string& prefix, int count)
{
    std::vector<std::string> lines;
    // The lines leave out the word `ip`, as IpBatch expects: prefix "t" and count 2 give "link add
    // name t0 type ifb" and the same for t1.
    for (int i = 0; i < count; ++i)
        lines.push_back("link add name " + prefix + std::to_string(i) + " type ifb");
    return lines;
}

}  // namespace vesparo::testing
