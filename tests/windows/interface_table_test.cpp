// The Windows data sources against the system under the test (Wine's view of the machine's
// links); sources_netns_test.cpp compares them with links of known counts.

#include <gtest/gtest.h>

#include <algorithm>

#include "netquery/interface_table.h"
#include "netquery/local_addresses.h"
#include "netquery/windows/interface_table.h"

using namespace vesparo;

TEST(SystemInterfaceTable, BindsIpHelperAndReadsRowsEveryCycle)
{
    const auto table = SystemInterfaceTable();
    EXPECT_EQ(table->libraryName(), "IPHLPAPI.DLL");
    for (int cycle = 0; cycle < 3; ++cycle) {
        const OpenResult opened = table->Open();
        ASSERT_EQ(opened.outcome, OpenOutcome::Bound) << opened.reason;
        const auto rows = table->Read();
        ASSERT_FALSE(rows.empty());
        for (const InterfaceRow& row : rows) {
            EXPECT_LE(row.description.size(), 256u);
            EXPECT_LE(row.physicalAddressLength, 8u);
        }
        // The rows stay readable until the table is closed.
        EXPECT_NE(rows.front().index, 0u);
        table->Close();
        EXPECT_TRUE(table->Read().empty());
    }
    table->Close();   // harmless when not bound
}

TEST(SystemInterfaceTable, OutcomesOfAMissingLibraryAndAMissingFunction)
{
    const auto missing = SystemFolderInterfaceTable(L"vesparo-no-such-library.dll");
    const OpenResult noLibrary = missing->Open();
    EXPECT_EQ(noLibrary.outcome, OpenOutcome::LibraryMissing);
    EXPECT_FALSE(noLibrary.reason.empty());
    EXPECT_TRUE(missing->Read().empty());

    // KERNEL32.DLL is in the system folder but has no GetIfTable2.
    const auto withoutFunction = SystemFolderInterfaceTable(L"KERNEL32.DLL");
    const OpenResult noFunction = withoutFunction->Open();
    EXPECT_EQ(noFunction.outcome, OpenOutcome::FunctionMissing);
    EXPECT_FALSE(noFunction.reason.empty());
    EXPECT_TRUE(withoutFunction->Read().empty());
}

TEST(QueryLocalAddresses, ListsTheLoopbackAddressInDottedForm)
{
    const std::vector<std::string> addresses = QueryLocalAddresses();
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
    for (const std::string& address : addresses)
        EXPECT_EQ(std::count(address.begin(), address.end(), '.'), 3) << address;
}
