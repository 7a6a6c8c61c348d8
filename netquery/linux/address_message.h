#pragma once

#include <string>
#include <vector>

#include "netlink/message.h"

namespace vesparo {

// Appends the dotted IPv4 address of an RTM_NEWADDR message (its own address, IFA_LOCAL, else
// IFA_ADDRESS); anything else, or a message too short to hold one, adds nothing.
void AppendAddress(const netlink::Message& message, std::vector<std::string>& addresses);

}  // namespace vesparo
