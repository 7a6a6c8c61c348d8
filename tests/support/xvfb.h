#pragma once
// A virtual X server of the test's own, for the real window under a real window system.

#include <string>
#include <sys/types.h>

namespace vesparo::testing {

class VirtualDisplay {
public:
    // Starts Xvfb on a free display; `whyNot` says why not when it cannot (check running()).
    explicit VirtualDisplay(std::string& whyNot);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& name() const { return name_; }   // ":93", say

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace vesparo::testing
