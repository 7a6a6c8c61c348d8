#pragma once
// Windows programs of the cross build run under Wine inside a network namespace of the test's
// own. The Wine server reads the links of the namespace it starts in, so each namespace gets a
// prefix (and so a server) of its own, made on first use and ended with the object.

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/netns.h"
#include "tests/support/temp_dir.h"

namespace vesparo::testing {

// The cross-built program `name` (e.g. "vesparo.exe"), or why it cannot run here.
std::optional<std::filesystem::path> WindowsProgram(const std::string& name, std::string& whyNot);

class WineInNamespace {
public:
    explicit WineInNamespace(const NetworkNamespace& ns) : ns_(ns) {}
    ~WineInNamespace();
    WineInNamespace(const WineInNamespace&) = delete;
    WineInNamespace& operator=(const WineInNamespace&) = delete;

    // Runs `program` with `arguments` in `workingDirectory` until it ends; its standard output
    // without the CRs Wine's console adds. Throws when it exits with a failure.
    std::string Run(const std::filesystem::path& program, const std::filesystem::path& workingDirectory,
                    const std::string& arguments = "") const;
    // Starts `program` in `workingDirectory` and returns at once; it runs until this object
    // ends the prefix's server. `environment` is put before the command ("DISPLAY=:93", say).
    void Start(const std::filesystem::path& program, const std::filesystem::path& workingDirectory,
               const std::string& environment = "") const;

private:
    std::string Command(const std::filesystem::path& program, const std::filesystem::path& workingDirectory,
                        const std::string& environment, const std::string& arguments) const;

    const NetworkNamespace& ns_;
    TempDir prefix_;
    TempDir output_;
};

}  // namespace vesparo::testing

// Skips the test with the reason when the cross build's `name` or Wine is not there.
#define VESPARO_NEED_WINDOWS_PROGRAM(variable, name)                                        \
    std::string variable##WhyNot;                                                           \
    const auto variable = ::vesparo::testing::WindowsProgram(name, variable##WhyNot);       \
    if (!variable)                                                                          \
        GTEST_SKIP() << variable##WhyNot
