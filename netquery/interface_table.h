#pragma once
// The interface table as the refresh cycle sees it, whatever library the system provides it in.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vesparo {

struct InterfaceRow {
    std::uint32_t index = 0;                  // the system's interface index; baselines key on it
    std::string_view description;             // at most 256 bytes
    std::uint32_t physicalAddressLength = 0;  // valid bytes of physicalAddress, 0 to 8
    std::array<std::uint8_t, 8> physicalAddress{};
    std::uint64_t inOctets = 0;
    std::uint64_t outOctets = 0;
};

enum class OpenOutcome { Bound, LibraryMissing, FunctionMissing };

struct OpenResult {
    OpenOutcome outcome = OpenOutcome::LibraryMissing;
    std::string reason;   // the loader's words when not Bound
};

// The interface-table library, bound for one refresh cycle at a time.
class InterfaceTable {
public:
    virtual ~InterfaceTable() = default;
    // For messages: the library's name, and the table function it must export.
    virtual const std::string& libraryName() const = 0;
    virtual const std::string& functionName() const = 0;
    // Loads the library and looks the table function up; nothing stays loaded unless Bound.
    virtual OpenResult Open() = 0;
    // The rows in the table's own order, valid until the next Read or Close; empty when the
    // read fails or nothing is bound.
    virtual std::span<const InterfaceRow> Read() = 0;
    // Releases the library; harmless when nothing is bound.
    virtual void Close() = 0;
};

// The system's own table, from the library this platform's program always uses.
std::unique_ptr<InterfaceTable> SystemInterfaceTable();

}  // namespace vesparo
