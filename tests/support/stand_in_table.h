#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "netquery/interface_table.h"

namespace vesparo {

// An interface table held in memory: the rows it reads, the outcome its Open gives, and a count
// of what the cycle asked of it. A row's description must outlive the table.
class StandInTable final : public InterfaceTable {
public:
    const std::string& libraryName() const override { return library; }
    const std::string& functionName() const override { return function; }
    OpenResult Open() override
    {
        ++opens;
        bound = outcome == OpenOutcome::Bound;
        return {outcome, bound ? "" : refusal};
    }
    std::span<const InterfaceRow> Read() override
    {
        EXPECT_TRUE(bound) << "read without a bound library";
        return rows;
    }
    void Close() override { bound = false; }

    std::string library = "table.dll";
    std::string function = "GetTable";
    OpenOutcome outcome = OpenOutcome::Bound;
    std::string refusal = "not here";   // the loader's words when not Bound
    std::vector<InterfaceRow> rows;
    int opens = 0;
    bool bound = false;
};

}  // namespace vesparo
