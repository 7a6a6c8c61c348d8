#pragma once
// The usual namespace of the process tests: lo (down) and one veth pair, va and vb, whose MTU
// lets a single frame carry 64 KiB so that gigabytes take a moment.

#include <string>

#include "tests/support/netns.h"

namespace vesparo::testing {

inline void MakeVethPair(const NetworkNamespace& ns)
{
    ns.Ip("link add name va mtu 65535 type veth peer name vb mtu 65535");
    ns.Ip("link set va up");
    ns.Ip("link set vb up");
}

// The status file such a namespace gives: lo's lines, then the pair's in index order.
inline std::string PairStatus(const std::string& vaIn, const std::string& vaOut, const std::string& vbIn,
                              const std::string& vbOut, const std::string& loOut = "0.00 B")
{
    const std::string va = "In (Byte): " + vaIn + "\r\nOut (Byte): " + vaOut + "\r\n";
    const std::string vb = "In (Byte): " + vbIn + "\r\nOut (Byte): " + vbOut + "\r\n";
    const bool vaFirst = NetworkNamespace::Index("va") < NetworkNamespace::Index("vb");
    return "In (Byte): 0.00 B\r\nOut (Byte): " + loOut + "\r\n" + (vaFirst ? va + vb : vb + va);
}

}  // namespace vesparo::testing
