#pragma once
// What a shell command prints on its standard output.

#include <array>
#include <cstdio>
#include <string>

namespace vesparo::testing {

// The command's standard output; `status` its exit status as pclose gives it.
inline std::string CommandOutput(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    std::array<char, 4096> buffer;
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        output.append(buffer.data(), n);
    const int ended = ::pclose(pipe);
    if (status != nullptr)
        *status = ended;
    return output;
}

}  // namespace vesparo::testing
