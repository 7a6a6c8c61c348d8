/*
 * Turns the command line into a text for the caller, or into no answer when neither option is
 * given; it prints nothing itself.
 */
#include "qt/command_line.h"

#include <string_view>

namespace {

constexpr std::string_view kUsage =
    "Usage: vesparo [--help | --version]\n"
    "Shows the machine's network interfaces in a window, refreshed ten times a second: per\n"
    "interface its description, hardware address, bytes received and bytes sent, then the\n"
    "machine's IPv4 addresses. After every refresh it replaces Status.lx in the working\n"
    "directory with each interface's In and Out lines.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Any other argument is ignored. See vesparo(1).\n";

}  // namespace

std::optional<std::string> CommandLineAnswer(int argc, const char* const* argv)
{
    // The null test also stops at the array's end marker.
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view argument = argv[i];
        // Whole arguments are compared and the first match returns, so --version --help gives the
        // version and --helpme is passed over.
        if (argument == "--help")
            return std::string(kUsage);
        if (argument == "--version")
            return std::string("vesparo " VESPARO_VERSION "\n");
    }
    return std::nullopt;
}
