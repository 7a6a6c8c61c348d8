#pragma once
// The interface table from the kernel's dumps: GetIfTable's work, with the dump passed in so
// that the same code runs against the kernel and against crafted replies.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "iftable/iftable.h"
#include "netlink/dump.h"

namespace vesparo::iftable {

// netlink::DumpConsistent's shape: one dump of `type`, every data message to `onMessage`,
// `onRestart` before a repeat of a dump that came out inconsistent.
using DumpFunction = std::function<netlink::DumpResult(
    std::uint16_t type, const void* request, std::size_t requestSize,
    const std::function<void(const netlink::Message&)>& onMessage, const std::function<void()>& onRestart)>;

// GetIfTable's contract, reading through `dump`.
std::uint32_t FillTable(MIB_IFTABLE* table, std::uint32_t* size, const DumpFunction& dump);

}  // namespace vesparo::iftable
