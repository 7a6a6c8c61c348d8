#pragma once
// A virtual X server of the test's own, for the real window under a real window system.

#include <string>

#include "tests/support/child_process.h"

namespace vesparo::testing {

class VirtualDisplay {
public:
    // Starts Xvfb on a free display with a screen of `size` ("1024x768"); `whyNot` says why not
    // when it cannot (check running()).
    explicit VirtualDisplay(std::string& whyNot, const std::string& size = "640x640");
    ~VirtualDisplay() = default;   // the server ends with its ChildProcess
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool running() const { return server_.held() && !name_.empty(); }
    const std::string& name() const { return name_; }   // ":93", say
    // Sends the server `signal` (SIGSTOP to freeze it, SIGCONT to let it go on); false when it
    // is not running.
    bool Signal(int signal) const { return server_.Signal(signal); }

private:
    ChildProcess server_;
    std::string name_;
};

}  // namespace vesparo::testing
