#pragma once

// The interface table that libvesparo-iftable.so fills. The library and its loader (with the
// test libraries that stand in for it, and the tests of these) include this header, so they
// always agree on the layout; the rest of the program sees the rows through
// netquery/interface_table.h. The names follow the Windows table's but the layout is this
// library's own, so they live in the library's namespace.

#include <cstddef>
#include <cstdint>

namespace vesparo::iftable {

inline constexpr std::uint32_t MAXLEN_IFDESCR = 256;
inline constexpr std::uint32_t MAXLEN_PHYSADDR = 8;

// Results of GetIfTable.
inline constexpr std::uint32_t NO_ERROR = 0;
inline constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr std::uint32_t ERROR_GEN_FAILURE = 31;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr std::uint32_t ERROR_TIMEOUT = 1460;

struct MIB_IFROW {
    std::uint32_t dwIndex;
    std::uint32_t dwPhysAddrLen;                // valid bytes of bPhysAddr, 0 to 8
    std::uint8_t bPhysAddr[MAXLEN_PHYSADDR];
    std::uint64_t InOctets;                     // bytes received, the kernel's 64-bit counter
    std::uint64_t OutOctets;                    // bytes sent
    std::uint8_t bDescr[MAXLEN_IFDESCR];        // ends at the first zero byte or with the field
};

struct MIB_IFTABLE {
    std::uint32_t dwNumEntries;
    MIB_IFROW table[1];                         // dwNumEntries rows follow in the caller's buffer
};

// The library's one export, under its plain C name (C linkage ignores the namespace).
//
// Fills `table`, whose buffer is `*size` bytes long, with one row per interface of the caller's
// network namespace, in interface-index order. When the buffer is too small (or `table` is null)
// it writes the size it needs to `*size` and returns ERROR_INSUFFICIENT_BUFFER. `order` is
// accepted for the caller's sake; the rows are always in index order. Nothing is thrown: an
// allocation that fails gives ERROR_NOT_ENOUGH_MEMORY, a kernel reply that runs past its time or
// size (netlink/dump.h) ERROR_TIMEOUT, any other failure ERROR_GEN_FAILURE.
extern "C" std::uint32_t GetIfTable(MIB_IFTABLE* table, std::uint32_t* size, std::int32_t order);

inline constexpr std::size_t kIfTableHeaderSize = offsetof(MIB_IFTABLE, table);

// The library and its loader are built together, so they cannot disagree; the layout is pinned
// all the same, so that a change to a field, or an ABI that places the fields otherwise, stops
// the build instead of moving the counters. The row is 288 bytes everywhere. The header is the
// row count padded to the row's alignment, a 64-bit integer's: 4 bytes on i386, 8 elsewhere.
static_assert(sizeof(MIB_IFROW) == 288);
static_assert(offsetof(MIB_IFROW, dwPhysAddrLen) == 4 && offsetof(MIB_IFROW, bPhysAddr) == 8);
static_assert(offsetof(MIB_IFROW, InOctets) == 16 && offsetof(MIB_IFROW, OutOctets) == 24);
static_assert(offsetof(MIB_IFROW, bDescr) == 32);
#if defined(__i386__)
static_assert(alignof(MIB_IFROW) == 4 && kIfTableHeaderSize == 4);
#else
static_assert(alignof(MIB_IFROW) == 8 && kIfTableHeaderSize == 8);
#endif
static_assert(alignof(MIB_IFROW) == alignof(std::uint64_t) && sizeof(MIB_IFROW) % alignof(MIB_IFROW) == 0);

// How many bytes a table of `rows` rows takes.
constexpr std::size_t IfTableSize(std::size_t rows)
{
    return kIfTableHeaderSize + rows * sizeof(MIB_IFROW);
}

}  // namespace vesparo::iftable
