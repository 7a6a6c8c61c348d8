#pragma once
// A headless Wayland compositor of the test's own, with a runtime folder of its own, for the real
// window under a real Wayland session.

#include <filesystem>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace vesparo::testing {

class HeadlessWeston {
public:
    // Starts Weston's headless backend; `whyNot` says why not when it cannot (check running()).
    explicit HeadlessWeston(std::string& whyNot);
    ~HeadlessWeston() = default;   // the compositor ends with its ChildProcess
    HeadlessWeston(const HeadlessWeston&) = delete;
    HeadlessWeston& operator=(const HeadlessWeston&) = delete;

    bool running() const { return compositor_.held(); }
    // What a client needs: XDG_RUNTIME_DIR and WAYLAND_DISPLAY.
    const std::filesystem::path& runtimeDirectory() const { return runtime_.path(); }
    const std::string& socket() const { return socket_; }

private:
    TempDir runtime_;
    std::string socket_;
    ChildProcess compositor_;
};

}  // namespace vesparo::testing
