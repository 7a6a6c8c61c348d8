#pragma once

#include <string>
#include <vector>

namespace vesparo {

// Every IPv4 address of the machine's interfaces (the caller's network namespace), secondaries
// included, in the kernel's order, as dotted text. On an error it returns what it had read by
// then; it never throws.
std::vector<std::string> QueryLocalAddresses() noexcept;

}  // namespace vesparo
