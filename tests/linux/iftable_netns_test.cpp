// The real interface-table library and address query against links this test makes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <string_view>

#include "netquery/linux/iftable_loader.h"
#include "netquery/local_addresses.h"
#include "tests/support/fake_table.h"
#include "tests/support/netns.h"
#include "text/hardware_address.h"

using namespace vesparo;
using namespace vesparo::iftable;
using vesparo::testing::NetworkNamespace;

namespace {

constexpr std::uint64_t GiB = 1ull << 30;

std::string RealLibrary() { return vesparo::testing::BinDirectory() + "/libvesparo-iftable.so"; }

// The length is bounded by the field because a description that fills bDescr has no zero byte
// after it; the link named longalias makes exactly that case.
std::string Description(const MIB_IFROW& row)
{
    const auto* text = reinterpret_cast<const char*>(row.bDescr);
    return std::string(text, strnlen(text, sizeof(row.bDescr)));
}

// The table as the program reads it, copied out of the buffer.
std::vector<MIB_IFROW> ReadTable()
{
    IfTableLibrary library;
    const OpenResult opened = library.Open(RealLibrary());
    EXPECT_EQ(opened.outcome, OpenOutcome::Bound) << opened.reason;
    TableBuffer buffer;
    const auto rows = ReadIfTable(library.getIfTable(), buffer);
    return std::vector<MIB_IFROW>(rows.begin(), rows.end());
}

// Rows are found by interface index, since an alias changes the description: i1 is described as
// "i1 (uplink)". A link without a row throws, which GoogleTest reports as a failure of the running
// test.
MIB_IFROW Row(const std::vector<MIB_IFROW>& rows, const std::string& link)
{
    const unsigned index = NetworkNamespace::Index(link);
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const MIB_IFROW& r) { return r.dwIndex == index; });
    if (found == rows.end())
        throw std::runtime_error("no row for " + link);
    return *found;
}

}  // namespace

TEST(InterfaceTableInNamespace, RowsMatchWhatTheKernelReports)
{
    VESPARO_ENTER_NAMESPACE(ns);
    const std::string longAlias(255, 'a');
    // No command here adds 127.0.0.1. The kernel gives it to lo once lo is up, and the address
    // check at the end expects it first.
    ns->Ip("link set lo up");
    // The two ends of a veth pair mirror each other, so what va sends is what vb receives, and the
    // expected counters below are the same two numbers crossed over. Both ends must be up before
    // anything is sent, or the frames are dropped.
    ns->Ip("link add name va mtu 65535 address 02:00:00:00:00:0a type veth peer name vb mtu 65535 address 02:00:00:00:00:0b");
    ns->Ip("link set va up");
    ns->Ip("link set vb up");
    ns->Ip("link add name i1 address 02:00:00:00:01:01 type ifb");
    ns->Ip("link set dev i1 alias uplink");
    ns->Ip("link add name longalias type ifb");
    ns->Ip("link set dev longalias alias " + longAlias);
    // The shell's printf turns the octal escapes 303 and 251 into the bytes C3 A9, the UTF-8 form
    // of the accented letter. The name must come back from the table as those same bytes.
    ns->Ip("link add name \"caf$(printf '\\303\\251')\" type ifb");
    // A tun device has no hardware address at all; it needs the tun driver's device node.
    const bool haveTun = std::filesystem::exists("/dev/net/tun");
    if (haveTun)
        ns->Ip("tuntap add dev t0 mode tun");
    else
        std::cout << "no /dev/net/tun here: the link without a hardware address is not covered\n";
    ns->Ip("addr add 10.1.0.1/24 dev va");
    ns->Ip("addr add 10.1.0.2/24 dev va");     // a secondary
    ns->Ip("addr add 10.2.0.1/16 dev i1");     // on a link that is down

    // Chosen to overflow 32 bits: a counter cut to 32 bits would show 1 GiB + 123, that is
    // 1,073,741,947, in place of the full number.
    const std::uint64_t past4GiB = 5 * GiB + 123;
    NetworkNamespace::SendBytes("va", past4GiB);
    NetworkNamespace::SendBytes("vb", 1000);

    const std::vector<MIB_IFROW> rows = ReadTable();
    // The rows are lo, va, vb, i1, longalias and the accented name, plus t0 where tun exists. The
    // assertion stops the test here, as the lookups below would throw on a missing row.
    ASSERT_EQ(rows.size(), haveTun ? 7u : 6u);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                               [](const MIB_IFROW& a, const MIB_IFROW& b) { return a.dwIndex < b.dwIndex; }));
    std::set<std::string> described;
    for (const MIB_IFROW& row : rows) {
        described.insert(Description(row));
        EXPECT_LE(row.dwPhysAddrLen, 8u);
    }
    // "longalias (" is 11 characters, the alias 255 and the closing bracket 1: 267 in all, of
    // which the first 256 are kept and the bracket is lost.
    const std::string longDescription = ("longalias (" + longAlias + ")").substr(0, 256);
    std::set<std::string> expectedDescriptions{"lo", "va", "vb", "i1 (uplink)", longDescription, "caf\xC3\xA9"};
    if (haveTun)
        expectedDescriptions.insert("t0");
    EXPECT_EQ(described, expectedDescriptions);
    EXPECT_EQ(Description(Row(rows, "longalias")).size(), 256u);

    const struct {
        const char* link;
        const char* address;
        std::uint64_t in;
        std::uint64_t out;
    } expected[] = {
        {"lo", "00-00-00-00-00-00", 0, 0},
        {"va", "02-00-00-00-00-0A", 1000, past4GiB},
        {"vb", "02-00-00-00-00-0B", past4GiB, 1000},
        {"i1", "02-00-00-00-01-01", 0, 0},
        {"t0", "00-00-00-00-00-00", 0, 0},
    };
    for (const auto& e : expected) {
        if (!haveTun && std::string_view(e.link) == "t0")
            continue;
        const MIB_IFROW row = Row(rows, e.link);
        EXPECT_EQ(FormatHardwareAddress(row.bPhysAddr, row.dwPhysAddrLen), e.address) << e.link;
        EXPECT_EQ(row.InOctets, e.in) << e.link;
        EXPECT_EQ(row.OutOctets, e.out) << e.link;
        // The literals above prove the counters are the bytes sent; this proves that they also
        // agree with the kernel's own count for the link.
        EXPECT_EQ(std::make_pair(row.InOctets, row.OutOctets), NetworkNamespace::KernelCounters(e.link)) << e.link;
    }
    // An empty address is formatted as six zero bytes, just like lo's real all-zero address, so
    // only the length shows that t0 has none.
    if (haveTun) {
        EXPECT_EQ(Row(rows, "t0").dwPhysAddrLen, 0u);
    }
    EXPECT_EQ(Row(rows, "va").dwPhysAddrLen, 6u);

    EXPECT_EQ(QueryLocalAddresses(),
              (std::vector<std::string>{"127.0.0.1", "10.1.0.1", "10.1.0.2", "10.2.0.1"}));
}

TEST(InterfaceTableInNamespace, EveryOneOfThousandsOfLinksIsListed)
{
    VESPARO_ENTER_NAMESPACE(ns);
    constexpr int kLinks = 1700;   // more than the first buffer holds
    std::vector<std::string> batch = vesparo::testing::IfbLinks("m", kLinks);
    for (int i = 0; i < 600; ++i)
        batch.push_back("addr add 10.3." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + "/32 dev m" +
                        std::to_string(i));
    ns->IpBatch(batch);

    const std::vector<MIB_IFROW> rows = ReadTable();
    ASSERT_EQ(rows.size(), kLinks + 1u);
    std::set<std::string> names;
    for (const MIB_IFROW& row : rows)
        names.insert(Description(row));
    EXPECT_EQ(names.size(), kLinks + 1u);
    EXPECT_TRUE(names.count("m1699"));
    EXPECT_EQ(QueryLocalAddresses().size(), 600u);

    // Asked with too small a buffer, the library says how much it needs.
    std::vector<std::uint64_t> storage(1000 / 8);
    auto* small = reinterpret_cast<MIB_IFTABLE*>(storage.data());
    std::uint32_t size = 1000;
    IfTableLibrary library;
    ASSERT_EQ(library.Open(RealLibrary()).outcome, OpenOutcome::Bound);
    EXPECT_EQ(library.getIfTable()(small, &size, 0), ERROR_INSUFFICIENT_BUFFER);
    // The call overwrites size with the bytes the whole table takes, lo's row included.
    EXPECT_EQ(size, IfTableSize(kLinks + 1));
    // A null table with size zero is the plain way to ask for the size; a null size pointer leaves
    // nowhere to answer and is a parameter error.
    size = 0;
    EXPECT_EQ(library.getIfTable()(nullptr, &size, 0), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(library.getIfTable()(small, nullptr, 0), ERROR_INVALID_PARAMETER);
}
