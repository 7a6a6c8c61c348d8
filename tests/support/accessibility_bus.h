#pragma once
// A private session bus with its accessibility bus, through which the test reads the real
// window as a screen reader would: one text per row the list shows, the error box's texts.

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace vesparo::testing {

class AccessibilityBus {
public:
    // Starts the bus for programs on X display `display`; `whyNot` says why not when it cannot
    // (check running()).
    AccessibilityBus(const std::string& display, std::string& whyNot);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool running() const { return daemon_.held(); }

    // What a program needs in its environment to be seen on the bus.
    std::map<std::string, std::string> Environment() const;

    // The rows of the list in the window of process `pid`, or nullopt with `whyNot`.
    std::optional<std::vector<std::string>> ListRows(pid_t pid, std::string& whyNot) const;
    // The program's windows as a screen reader meets them, once its list has rows.
    struct WindowSeen {
        std::vector<std::pair<std::string, std::string>> windows;   // role ("frame", say) and name of each
        std::string listName;
        std::string listDescription;
        bool listFocused = false;
    };
    std::optional<WindowSeen> Window(pid_t pid, std::string& whyNot) const;
    // The texts of its error box, once one is open.
    std::optional<std::vector<std::string>> ErrorBoxTexts(pid_t pid, std::string& whyNot) const;

private:
    std::optional<std::vector<std::string>> Read(pid_t pid, const char* what, std::string& whyNot) const;

    TempDir runtime_;   // XDG_RUNTIME_DIR: the accessibility bus's socket is made there
    std::string display_;
    std::string address_;
    ChildProcess daemon_;   // the session bus, ended before its folder goes
};

}  // namespace vesparo::testing
