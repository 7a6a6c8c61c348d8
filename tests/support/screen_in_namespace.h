#pragma once
// A test of the real window on a virtual X server of its own, started inside a network
// namespace of the test's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/netns.h"
#include "tests/support/xvfb.h"

namespace vesparo::testing {

class ScreenInNamespace : public ::testing::Test {
protected:
    // `tools`: the X clients the test acts on the window with; without one it is skipped.
    // `size`: the screen's, in pixels.
    explicit ScreenInNamespace(std::vector<std::string> tools, std::string size = "640x640")
        : tools_(std::move(tools)), size_(std::move(size))
    {
    }

    // Skips the test, saying why, where a tool, the namespace or the server cannot be had.
    void SetUp() override
    {
        for (const std::string& tool : tools_)
            if (!std::filesystem::exists(tool))
                GTEST_SKIP() << tool << " is not installed";
        std::string whyNot;
        ns = NetworkNamespace::Create(whyNot);
        if (!ns)
            GTEST_SKIP() << whyNot;
        display = std::make_unique<VirtualDisplay>(whyNot, size_);
        if (!display->running())
            GTEST_SKIP() << whyNot;
    }

    // Declared first so that the display, started inside the namespace, goes before it.
    std::unique_ptr<NetworkNamespace> ns;
    std::unique_ptr<VirtualDisplay> display;

private:
    std::vector<std::string> tools_;
    std::string size_;
};

}  // namespace vesparo::testing
