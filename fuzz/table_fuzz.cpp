// A hostile interface-table library under the real refresh cycle: any result, any row count,
// any size written back, any row bytes, read several times with Reset clicked in between.
//
// Input: a byte of Reset clicks (bit i: click before cycle i), then records of status (1 byte),
// written size (4), claimed rows (4), row byte count (2) and the row bytes, one per cycle, up to
// four cycles. Sizes above 2 MiB and more than 7 rows are taken as given only for a status byte
// of 0xE0-0xEF and 0xF0-0xFF, so that most runs stay quick.
// The table buffer and the baselines live on from one input to the next, as they do from
// one cycle to the next in the program; only the first input pays for the buffer's 441 KB
// (and one after the buffer grew past 4 MiB).
//
// Asserted beyond "no crash":
// - nothing is read outside the buffer the library was given (AddressSanitizer);
// - every row becomes exactly its five lines, then the address line; those made from
//   numbers (hardware address, In, Out) and the separator hold no line feed or carriage return;
//   the status file is told the number of rows read;
// - every description line holds at most the field's 256 bytes;
// - in Reset mode every In line reads zero and every Out line exactly "0,00 B";
// - baselines are kept only for interfaces the last table that listed any rows listed.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>

#include "monitor/refresh_cycle.h"
#include "netquery/linux/iftable_loader.h"
#include "tests/support/line_list.h"
#include "tests/support/stand_in_timer.h"

using namespace vesparo::iftable;

namespace {

void Trap(bool failed)
{
    if (failed)
        __builtin_trap();
}

bool OneLine(const std::string& line)
{
    return std::memchr(line.data(), '\n', line.size()) == nullptr && std::memchr(line.data(), '\r', line.size()) == nullptr;
}

struct Call {
    std::uint8_t status;
    std::uint32_t written;
    std::uint32_t claimed;
    const std::uint8_t* rows;
    std::size_t rowBytes;
};

Call current;

std::uint32_t HostileGetIfTable(MIB_IFTABLE* table, std::uint32_t* size, std::int32_t)
{
    const std::uint32_t statuses[] = {NO_ERROR, ERROR_INSUFFICIENT_BUFFER, ERROR_GEN_FAILURE};
    const std::uint32_t status = statuses[current.status % 3];
    // Mostly sizes and row counts near the real ones, so each run stays quick; now and then any
    // at all.
    std::uint32_t written = current.written;
    if ((current.status & 0xF0) != 0xE0)
        written %= 2u << 20;
    std::uint32_t claimed = current.claimed;
    if ((current.status & 0xF0) != 0xF0)
        claimed %= 8;
    // The library may write anywhere in the buffer it was given, but no further.
    const std::size_t rowBytes = std::min<std::size_t>(current.rowBytes, *size - kIfTableHeaderSize);
    std::memcpy(reinterpret_cast<unsigned char*>(table) + kIfTableHeaderSize, current.rows, rowBytes);
    table->dwNumEntries = claimed;
    if (status != NO_ERROR)
        *size = written;
    return status;
}

// The hostile library behind the cycle's table seam; the rows it gives are kept for the checks.
class HostileTable final : public vesparo::InterfaceTable {
public:
    const std::string& libraryName() const override { return name_; }
    const std::string& functionName() const override { return name_; }
    vesparo::OpenResult Open() override { return {vesparo::OpenOutcome::Bound, {}}; }
    std::span<const vesparo::InterfaceRow> Read() override
    {
        rows.clear();
        for (const MIB_IFROW& row : vesparo::ReadIfTable(&HostileGetIfTable, buffer_))
            rows.push_back(vesparo::ToInterfaceRow(row));
        return rows;
    }
    void Close() override {}

    // A buffer grown far past its first size makes every later claim of a huge row count
    // cost a huge table; such a buffer is started afresh.
    void Shrink()
    {
        if (buffer_.bytes() > (4u << 20))
            buffer_ = {};
    }

    std::vector<vesparo::InterfaceRow> rows;

private:
    std::string name_ = "hostile";
    vesparo::TableBuffer buffer_;
};

struct Harness {
    vesparo::LineList list;
    vesparo::StandInTimer timer;
    vesparo::BaselineState baseline;
    HostileTable* table = nullptr;
    std::size_t statusRows = 0;
    std::unique_ptr<vesparo::RefreshCycle> cycle;

    Harness()
    {
        auto owned = std::make_unique<HostileTable>();
        table = owned.get();
        vesparo::CycleSources sources;
        sources.table = std::move(owned);
        sources.queryAddresses = [] { return std::vector<std::string>{"192.0.2.1"}; };
        sources.writeStatus = [this](const vesparo::DisplayList&, std::size_t rows) {
            statusRows = rows;
            return std::optional<std::string>();
        };
        sources.separators = {".", ","};
        cycle = std::make_unique<vesparo::RefreshCycle>(list, timer, baseline, std::move(sources));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Harness harness;
    if (size < 1)
        return 0;
    harness.table->Shrink();
    const std::uint8_t clicks = data[0];
    std::unordered_set<std::uint32_t> lastListed;
    for (const auto& [index, baseline] : harness.baseline.InBaseline)
        lastListed.insert(index);
    int cycle = 0;
    for (std::size_t at = 1; size - at >= 11 && cycle < 4; ++cycle) {
        current.status = data[at];
        std::memcpy(&current.written, data + at + 1, 4);
        std::memcpy(&current.claimed, data + at + 5, 4);
        std::size_t length = data[at + 9] | static_cast<std::size_t>(data[at + 10]) << 8;
        at += 11;
        length = std::min(length, size - at);
        current.rows = data + at;
        current.rowBytes = length;
        at += length;

        if ((clicks >> cycle) & 1)
            vesparo::ToggleResetMode(harness.baseline);
        Trap(harness.cycle->Run().end != vesparo::CycleEnd::Refreshed);

        const auto& rows = harness.table->rows;
        const vesparo::LineList& lines = harness.list;
        Trap(lines.Count() != 5 * rows.size() + 1 || harness.statusRows != rows.size());
        for (std::size_t i = 0; i + 1 < lines.Count(); ++i)
            if (i % 5 != 0)
                Trap(!OneLine(lines.Get(i)));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            Trap(lines.Get(5 * r).size() > std::strlen(vesparo::kDescriptionLabel) + MAXLEN_IFDESCR);
            if (harness.baseline.ResetMode)
                Trap(lines.Get(5 * r + vesparo::kInLine) != "In (Byte): 0.00 B" ||
                     lines.Get(5 * r + vesparo::kOutLine) != "Out (Byte): 0,00 B");
        }
        if (!rows.empty()) {
            lastListed.clear();
            for (const auto& row : rows)
                lastListed.insert(row.index);
        }
        for (const auto& [index, baseline] : harness.baseline.InBaseline)
            Trap(lastListed.count(index) == 0);
    }
    return 0;
}
