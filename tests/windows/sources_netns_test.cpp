// The Windows data sources, cross-built and run under Wine, against links of exact counts in a
// network namespace of the test's own: rows, their order, counters and addresses as the kernel
// reports them.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <net/if.h>
#include <sstream>

#include "tests/support/file_content.h"
#include "tests/support/netns.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wine.h"

using vesparo::testing::NetworkNamespace;
using vesparo::testing::TempDir;
using vesparo::testing::WineInNamespace;

namespace {

constexpr std::uint64_t GiB = 1ull << 30;

// One link as either side reports it. The defaulted equality compares all five fields, so a wrong
// counter, name or address makes the whole vector comparison in the tests fail.
struct Row {
    unsigned index = 0;
    std::uint64_t in = 0;
    std::uint64_t out = 0;
    std::string hardwareAddress;
    std::string description;
    bool operator==(const Row&) const = default;
};

// Found by argument-dependent lookup when GoogleTest prints a failed comparison, so it has to stay
// in the same namespace as Row.
std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << row.index << " " << row.in << " " << row.out << " " << row.hardwareAddress << " " << row.description;
}

struct ProbeReport {
    std::vector<Row> rows;
    std::vector<std::string> addresses;
};

// The first word of a line picks its kind. Rows and addresses keep the order in which the probe
// printed them, because the tests compare order too. A line of another kind, even a blank one,
// fails the test, but parsing goes on so that the rest is still compared.
ProbeReport Parse(const std::string& text)
{
    ProbeReport report;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "row") {
            Row row;
            fields >> row.index >> row.in >> row.out >> row.hardwareAddress;
            // Takes the one space after the hardware address. Without it the description would
            // begin with that space and equal no link name. The rest of the line is read whole, so
            // a description may contain spaces.
            fields.get();
            std::getline(fields, row.description);
            report.rows.push_back(row);
        } else if (kind == "address") {
            std::string address;
            fields >> address;
            report.addresses.push_back(address);
        } else {
            ADD_FAILURE() << "the probe said: " << line;
        }
    }
    return report;
}

// Every link of this namespace as the kernel counts it, in index order.
std::vector<Row> KernelRows(const std::map<std::string, std::string>& hardwareAddresses)
{
    std::vector<Row> rows;
    for (const NetworkNamespace::LinkCounters& link : NetworkNamespace::AllKernelCounters()) {
        Row row;
        row.index = NetworkNamespace::Index(link.name);
        row.in = link.received;
        row.out = link.sent;
        const auto address = hardwareAddresses.find(link.name);
        // "?" marks an address the caller did not give. Comparable carries the mark over to the
        // probe's row.
        row.hardwareAddress = address == hardwareAddresses.end() ? "?" : address->second;
        row.description = link.name;
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.index < b.index; });
    return rows;
}

// The IPv4 addresses `ip -j addr` lists, in its order.
std::vector<std::string> KernelAddresses(const NetworkNamespace& ns, const TempDir& scratch)
{
    const std::string file = (scratch.path() / "addresses.json").string();
    ns.Exec("ip -j -4 addr show >" + file);
    const std::string text = vesparo::testing::FileContent(file).value_or("");
    std::vector<std::string> addresses;
    const std::string key = "\"local\":\"";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        at += key.size();
        addresses.push_back(text.substr(at, text.find('"', at) - at));
    }
    return addresses;
}

// The probe's rows with the hardware addresses the test did not choose left out of the comparison.
std::vector<Row> Comparable(std::vector<Row> rows, const std::vector<Row>& kernel)
{
    for (Row& row : rows) {
        // Matched by index, not by position. A row with an index unknown to the kernel stays as it
        // is, so the comparison still shows it.
        const auto match = std::find_if(kernel.begin(), kernel.end(), [&](const Row& k) { return k.index == row.index; });
        if (match != kernel.end() && match->hardwareAddress == "?")
            row.hardwareAddress = "?";
    }
    return rows;
}

}  // namespace

TEST(WindowsSourcesInNamespace, RowsCountersAndAddressesMatchTheKernel)
{
    VESPARO_NEED_WINDOWS_PROGRAM(probe, "interface_probe.exe");
    VESPARO_ENTER_NAMESPACE(ns);
    // lo stays down: Wine talks to itself over loopback and would move its counters.
    ns->Ip("link add name va mtu 65535 address 02:00:00:00:00:0a type veth peer name vb mtu 65535 address 02:00:00:00:00:0b");
    ns->Ip("link set va up");
    ns->Ip("link set vb up");
    ns->Ip("link add name i1 address 02:00:00:00:01:01 type ifb");
    // The shell's printf turns the octal escapes into the bytes C3 A9, an e with an acute accent
    // in UTF-8. The expected rows below spell the same two bytes in hexadecimal.
    ns->Ip("link add name \"caf$(printf '\\303\\251')\" address 02:00:00:00:01:02 type ifb");
    ns->Ip("addr add 10.1.0.1/24 dev va");
    ns->Ip("addr add 10.1.0.2/24 dev va");     // a secondary
    ns->Ip("addr add 10.2.0.1/16 dev i1");     // on a link that is down
    ns->Ip("addr add 10.3.0.1/16 dev vb");

    // Both ends of the pair past 4 GiB in both directions.
    NetworkNamespace::SendBytes("va", 5 * GiB + 123);
    // What one end sends the other receives, so this is va's input and the line above its output.
    // Cut to 32 bits, the two counts would read 77 and 1073741947.
    NetworkNamespace::SendBytes("vb", 4 * GiB + 77);

    TempDir work;
    const WineInNamespace wine(*ns);
    const ProbeReport report = Parse(wine.Run(*probe, work.path()));

    // Read after the probe has finished, so the comparison holds only while no traffic moves the
    // counters in between. lo is not in the map and gets "?".
    const std::vector<Row> kernel = KernelRows({
        {"va", "02:00:00:00:00:0a"},
        {"vb", "02:00:00:00:00:0b"},
        {"i1", "02:00:00:00:01:01"},
        {"caf\xC3\xA9", "02:00:00:00:01:02"},
    });
    // The four links made above and lo.
    ASSERT_EQ(kernel.size(), 5u);
    EXPECT_EQ(Comparable(report.rows, kernel), kernel);
    const auto va = std::find_if(kernel.begin(), kernel.end(), [](const Row& r) { return r.description == "va"; });
    ASSERT_NE(va, kernel.end());
    EXPECT_EQ(va->out, 5 * GiB + 123);   // the kernel really counted past 4 GiB
    EXPECT_EQ(va->in, 4 * GiB + 77);

    // This checks the order against ip's listing. The literal list below checks the content, so
    // two empty lists cannot pass as equal.
    EXPECT_EQ(report.addresses, KernelAddresses(*ns, work));
    std::vector<std::string> sorted = report.addresses;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"10.1.0.1", "10.1.0.2", "10.2.0.1", "10.3.0.1"}));
}

TEST(WindowsSourcesInNamespace, ManyLinksAndMoreAddressesThanTheFirstListHolds)
{
    VESPARO_NEED_WINDOWS_PROGRAM(probe, "interface_probe.exe");
    VESPARO_ENTER_NAMESPACE(ns);
    constexpr int kLinks = 300;
    constexpr int kAddresses = 500;   // the first list holds 64
    std::vector<std::string> batch = vesparo::testing::IfbLinks("m", kLinks);
    for (int i = 0; i < kAddresses; ++i)
        batch.push_back("addr add 10.4." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + "/32 dev m" +
                        std::to_string(i % kLinks));
    ns->IpBatch(batch);

    TempDir work;
    const WineInNamespace wine(*ns);
    const ProbeReport report = Parse(wine.Run(*probe, work.path()));
    // With an empty map each kernel row has "?" as its hardware address, which leaves index,
    // counters and name to compare.
    EXPECT_EQ(Comparable(report.rows, KernelRows({})), KernelRows({}));
    EXPECT_EQ(report.rows.size(), kLinks + 1u);
    EXPECT_EQ(report.addresses.size(), static_cast<std::size_t>(kAddresses));
    EXPECT_EQ(report.addresses, KernelAddresses(*ns, work));
}
