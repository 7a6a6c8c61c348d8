// Each address query reads the addresses afresh, of the namespace the caller is in at that
// moment.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "netquery/local_addresses.h"
#include "tests/support/netns.h"

using namespace vesparo;

TEST(AddressQueryInNamespace, EachQueryReadsTheCallersNamespaceAfresh)
{
    std::vector<std::string> outside;
    {
        VESPARO_ENTER_NAMESPACE(first);
        first->Ip("link set lo up");
        first->Ip("link add name a0 type ifb");
        first->Ip("addr add 10.4.0.1/24 dev a0");
        EXPECT_EQ(QueryLocalAddresses(), (std::vector<std::string>{"127.0.0.1", "10.4.0.1"}));
        // Addresses that come and go between refreshes are seen at the next one.
        first->Ip("addr add 10.6.0.2/24 dev a0");
        EXPECT_EQ(QueryLocalAddresses(), (std::vector<std::string>{"127.0.0.1", "10.4.0.1", "10.6.0.2"}));
        first->Ip("addr del 10.4.0.1/24 dev a0");
        EXPECT_EQ(QueryLocalAddresses(), (std::vector<std::string>{"127.0.0.1", "10.6.0.2"}));

        // Another namespace, entered by the same thread: its own addresses, not the first's.
        VESPARO_ENTER_NAMESPACE(second);
        second->Ip("link add name b0 type ifb");
        second->Ip("addr add 10.5.0.1/24 dev b0");
        EXPECT_EQ(QueryLocalAddresses(), (std::vector<std::string>{"10.5.0.1"}));
    }
    // Back where the test started, the first namespace's addresses are gone with it.
    for (const std::string& address : QueryLocalAddresses()) {
        EXPECT_NE(address, "10.6.0.2");
        EXPECT_NE(address, "10.5.0.1");
    }
}

// A privileged process can send datagrams to any netlink socket's port. Only what the kernel
// sent is a reply: forged errors for the query's own sequence number and port change nothing.
TEST(AddressQueryInNamespace, DatagramsFromOtherSocketsAreNotReplies)
{
    VESPARO_ENTER_NAMESPACE(ns);
    ns->Ip("link set lo up");
    ns->Ip("link add name a0 type ifb");
    ns->Ip("addr add 10.4.0.1/24 dev a0");

    // A process's first netlink socket is given the process id as its port, and the query's
    // socket is the only one here once the forger has a port of its own. Sequence numbers count
    // up from 1 for the whole test program: each forged datagram holds an error for each of a
    // thousand of them.
    const auto port = static_cast<std::uint32_t>(::getpid());
    std::vector<std::vector<unsigned char>> forgeries;
    for (std::uint32_t first = 1; first < 10000; first += 1000) {
        std::vector<unsigned char>& datagram = forgeries.emplace_back();
        for (std::uint32_t sequence = first; sequence < first + 1000; ++sequence) {
            nlmsghdr header{};
            header.nlmsg_len = NLMSG_LENGTH(sizeof(nlmsgerr));
            header.nlmsg_type = NLMSG_ERROR;
            header.nlmsg_seq = sequence;
            header.nlmsg_pid = port;
            nlmsgerr error{};
            error.error = -EPERM;
            const std::size_t at = datagram.size();
            datagram.resize(at + NLMSG_ALIGN(header.nlmsg_len));
            std::memcpy(datagram.data() + at, &header, sizeof(header));
            std::memcpy(datagram.data() + at + NLMSG_HDRLEN, &error, sizeof(error));
        }
    }
    const int forger = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    ASSERT_GE(forger, 0) << std::strerror(errno);
    sockaddr_nl own{};
    own.nl_family = AF_NETLINK;
    own.nl_pid = port ^ 0x40000000U;
    ASSERT_EQ(::bind(forger, reinterpret_cast<sockaddr*>(&own), sizeof(own)), 0) << std::strerror(errno);

    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    std::thread sender([&] {
        sockaddr_nl to{};
        to.nl_family = AF_NETLINK;
        to.nl_pid = port;
        for (std::size_t i = 0; !stop; i = (i + 1) % forgeries.size())
            if (::sendto(forger, forgeries[i].data(), forgeries[i].size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to),
                         sizeof(to)) >= 0)
                ++delivered;
    });
    // Queries until a hundred forged datagrams have reached their sockets (a send succeeds only
    // while a socket has that port), or a bound that only a stuck forger would reach.
    int queries = 0;
    int wrong = 0;
    for (; delivered < 100 && queries < 200000; ++queries)
        if (QueryLocalAddresses() != std::vector<std::string>{"127.0.0.1", "10.4.0.1"})
            ++wrong;
    stop = true;
    sender.join();
    ::close(forger);

    EXPECT_EQ(wrong, 0) << "of " << queries << " queries";
    EXPECT_GE(delivered.load(), 100) << "forged datagrams that reached a query's socket";
}
