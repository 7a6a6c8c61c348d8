// Each address query reads the addresses afresh, of the namespace the caller is in at that
// moment.

#include <gtest/gtest.h>

#include <string>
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
