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

// The least a whole refresh does: KernelFloor(true), then the texts of every line the window
// shows for what it read (description, hardware address, In and Out with two decimals, the
// separator, the address line), the status file's bytes from the In and Out lines, written to
// a new file in the folder `folder` names and exchanged with the status file there, the old one
// removed. Returns the status file's length, or 0 when a step failed.
std::size_t JobFloor(int folder);

}  // namespace vesparo::bench
