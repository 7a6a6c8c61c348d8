#include "monitor/refresh_cycle.h"

#include <cstring>
#include <ostream>

#include "monitor/status_file.h"
#include "netquery/local_addresses.h"
#include "text/address_line.h"
#include "text/byte_count.h"
#include "text/hardware_address.h"

namespace vesparo {

namespace {

// Closes the list's update batch however the cycle ends.
class UpdateBatch {
public:
    explicit UpdateBatch(DisplayList& list) : list_(list) { list_.BeginUpdate(); }
    ~UpdateBatch() { End(); }
    UpdateBatch(const UpdateBatch&) = delete;
    UpdateBatch& operator=(const UpdateBatch&) = delete;

    void End()
    {
        if (open_) {
            open_ = false;
            list_.EndUpdate();
        }
    }

private:
    DisplayList& list_;
    bool open_ = true;
};

// Releases the library however the cycle ends.
class BoundTable {
public:
    explicit BoundTable(InterfaceTableBinding binding) : binding_(binding) {}
    ~BoundTable() { Close(); }
    BoundTable(const BoundTable&) = delete;
    BoundTable& operator=(const BoundTable&) = delete;

    const InterfaceTableBinding& binding() const { return binding_; }
    void Close() { CloseInterfaceTable(binding_); }

private:
    InterfaceTableBinding binding_;
};

std::string Join(const char* label, std::string_view text)
{
    std::string line;
    line.reserve(std::strlen(label) + text.size());
    line.append(label).append(text);
    return line;
}

std::string_view Description(const MIB_IFROW& row)
{
    const auto* text = reinterpret_cast<const char*>(row.bDescr);
    const void* zero = std::memchr(text, '\0', sizeof(row.bDescr));
    return {text, zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - text)
                                  : sizeof(row.bDescr)};
}

}  // namespace

RefreshCycle::RefreshCycle(DisplayList& list, RefreshTimer& timer, WindowCloser& window,
                           BaselineState& baseline, std::ostream& diagnostics, CycleSources sources)
    : list_(list), timer_(timer), window_(window), baseline_(baseline), diagnostics_(diagnostics),
      sources_(std::move(sources))
{
    if (!sources_.queryAddresses)
        sources_.queryAddresses = [] { return QueryLocalAddresses(); };
    if (!sources_.writeStatus)
        sources_.writeStatus = [](const DisplayList& list, std::size_t n) { WriteStatusFile(list, n); };
}

void RefreshCycle::Run()
{
    timer_.Stop();
    UpdateBatch batch(list_);
    list_.Clear();

    OpenResult opened = OpenInterfaceTable(sources_.libraryPath);
    if (opened.outcome == OpenOutcome::LibraryMissing) {
        diagnostics_ << "vesparo: refreshing stopped: cannot load the interface table library "
                     << sources_.libraryPath << ": " << opened.reason << std::endl;
        return;
    }
    if (opened.outcome == OpenOutcome::FunctionMissing) {
        diagnostics_ << "vesparo: closing: the interface table library has no " << kGetIfTableSymbol
                     << ": " << opened.reason << std::endl;
        window_.CloseWindow();
        return;
    }
    BoundTable table(opened.binding);

    inText_.clear();
    outText_.clear();
    const std::span<const MIB_IFROW> rows = ReadInterfaceTable(table.binding(), buffer_);
    for (const MIB_IFROW& row : rows)
        AddBlock(row);

    list_.Add(FormatAddressLine(sources_.queryAddresses()));
    sources_.writeStatus(list_, rows.size());

    batch.End();
    table.Close();
    timer_.Start();
}

void RefreshCycle::AddBlock(const MIB_IFROW& row)
{
    list_.Add(Join(kDescriptionLabel, Description(row)));
    list_.Add(Join(kHardwareAddressLabel, FormatHardwareAddress(row.bPhysAddr, row.dwPhysAddrLen)));
    const std::uint64_t received = row.InOctets;
    const std::uint64_t sent = row.OutOctets;
    FormatByteCount(received, sources_.separators, inText_);
    FormatByteCount(sent, sources_.separators, outText_);
    ApplyBaseline(baseline_, row.dwIndex, received, inText_, outText_, sources_.separators);
    list_.Add(Join(kInLabel, inText_));
    list_.Add(Join(kOutLabel, outText_));
    list_.Add(kBlockSeparator);
}

}  // namespace vesparo
