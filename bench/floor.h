#pragma once
// The least any refresh must pay for its data: one link dump and one IPv4 address dump on one
// fresh netlink socket, parsed for name, hardware address, 64-bit counters and addresses; and,
// where the link dump came without the counters, the statistics dump that has them.

#include <cstddef>

namespace vesparo::bench {

// Returns the number of links plus addresses seen, so that nothing is optimised away.
// `skipStatistics` asks the kernel to leave out the per-protocol statistics of each link, as
// the interface-table library does; the counters are then read as the library reads them.
std::size_t KernelFloor(bool skipStatistics = false);

}  // namespace vesparo::bench
