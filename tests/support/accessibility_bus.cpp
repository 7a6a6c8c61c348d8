/*
 * Starts a private session bus for one X display and reads a program's windows through the
 * accessibility bus that hangs on it. The constructor checks the tools, writes the Python reader
 * into the runtime folder, forks the daemon and takes its address from a pipe. A program started
 * with Environment() then shows up on that bus. ListRows(), Window() and ErrorBoxTexts() each pass
 * a keyword to Read(), which runs the reader and splits its zero-terminated texts, so running()
 * has to be true before they are of use.
 */
#include "tests/support/accessibility_bus.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace vesparo::testing {

namespace {

// Waits for the list (or the error box) in the window of process argv[1] and prints the
// texts of its rows (or of its labels), each followed by a zero byte.
constexpr const char* kReadScript = R"(
import sys, time, pyatspi
pid, what = int(sys.argv[1]), sys.argv[2]
role = {"list": pyatspi.ROLE_LIST, "alert": pyatspi.ROLE_ALERT, "window": pyatspi.ROLE_LIST}[what]
def find(accessible, role, depth=0):
    if accessible is None or depth > 12:
        return None
    if accessible.getRole() == role:
        return accessible
    for i in range(accessible.childCount):
        found = find(accessible.getChildAtIndex(i), role, depth + 1)
        if found is not None:
            return found
    return None
def labels(accessible, depth=0):
    if accessible is None or depth > 12:
        return []
    own = [accessible.name] if accessible.getRole() == pyatspi.ROLE_LABEL else []
    return own + [t for i in range(accessible.childCount) for t in labels(accessible.getChildAtIndex(i), depth + 1)]
deadline = time.time() + 10
while True:
    apps = [a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.get_process_id() == pid]
    found = find(apps[0], role) if apps else None
    if found is not None and what == "window":
        # Each top-level window as role and name, then the list's name, description and whether
        # it has the keyboard focus, once the list has rows and the focus (or the time is up).
        focused = found.getState().contains(pyatspi.STATE_FOCUSED)
        if found.childCount > 0 and (focused or time.time() > deadline):
            windows = [apps[0].getChildAtIndex(i) for i in range(apps[0].childCount)]
            texts = [t for w in windows for t in (w.getRoleName(), w.name)]
            texts += [found.name, found.description, "focused" if focused else "not focused"]
            break
    elif found is not None:
        texts = [found.getChildAtIndex(i).name for i in range(found.childCount)] if what == "list" else labels(found)
        if texts:
            break
    if time.time() > deadline:
        sys.exit("no %s with texts on the accessibility bus for process %d" % (what, pid))
    time.sleep(0.1)
out = sys.stdout.buffer
for text in texts:
    out.write(text.encode("utf-8") + b"\0")
)";

// Reads to the end of the pipe before pclose, so a command with much output is not cut off. The
// bytes are appended by count, which keeps the zero bytes Read() splits at. `status` is the wait
// status, or -1 when no pipe could be opened, so callers need only compare it with 0.
std::string Run(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    std::array<char, 4096> buffer;
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        output.append(buffer.data(), n);
    status = ::pclose(pipe);
    return output;
}

// Between single quotes the shell takes every character as it stands, so `text` must not hold a
// single quote itself.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

// Every early return sets `whyNot` and leaves daemon_ without a child, which is how running()
// comes to answer false.
AccessibilityBus::AccessibilityBus(const std::string& display, std::string& whyNot) : display_(display)
{
    int status = 0;
    for (const char* tool : {"/usr/bin/dbus-daemon", "/usr/bin/dbus-send", "/usr/bin/python3"})
        if (!fs::exists(tool)) {
            whyNot = std::string(tool) + " is not installed";
            return;
        }
    Run("/usr/bin/python3 -c 'import pyatspi' 2>/dev/null", status);
    if (status != 0) {
        whyNot = "python3-pyatspi is not installed";
        return;
    }
    ::chmod(runtime_.path().c_str(), 0700);
    // The temporary stream is closed at the end of this statement, so the script is on disk before
    // Read() first runs it.
    std::ofstream(runtime_.path() / "read.py") << kReadScript;

    // The bus hands its environment to the services it starts: the accessibility bus makes its
    // socket in this XDG_RUNTIME_DIR and serves this display.
    std::vector<std::string> entries;
    // The inherited values are dropped rather than joined by a second entry of the same name. The
    // lengths 16 and 8 take in the equals sign, so a variable whose name merely begins with
    // DISPLAY is kept.
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, "XDG_RUNTIME_DIR=", 16) != 0 && std::strncmp(*variable, "DISPLAY=", 8) != 0)
            entries.emplace_back(*variable);
    entries.push_back("XDG_RUNTIME_DIR=" + runtime_.path().string());
    entries.push_back("DISPLAY=" + display);
    // These pointers lead into the strings of `entries`, which must not change or grow until
    // execve. Building them before the fork leaves the child nothing to allocate, which matters if
    // another thread held the heap's lock at the fork.
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    int address[2];
    // With close-on-exec on both ends, the daemon does not inherit the read end.
    if (::pipe2(address, O_CLOEXEC) != 0) {
        whyNot = "pipe failed";
        return;
    }
    const pid_t forked = ::fork();
    if (forked == 0) {
        ::dup2(address[1], 3);   // without close-on-exec: where the bus prints its address
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);   // its notes on activations and limits are not the test's
        // --nofork keeps the daemon in the forked process, so the pid held by daemon_ is the bus
        // itself and End() reaches it.
        char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                        const_cast<char*>("--nofork"), const_cast<char*>("--print-address=3"), nullptr};
        ::execve("/usr/bin/dbus-daemon", argv, envp.data());
        ::_exit(127);
    }
    ::close(address[1]);
    // A failed fork (-1) becomes an empty ChildProcess. The write end is closed by now, so the
    // loop below meets the end of the pipe at once instead of waiting.
    daemon_ = ChildProcess(forked);
    std::string line;
    pollfd ready{address[0], POLLIN, 0};
    // Reads one byte at a time up to the newline. The five seconds apply to each wait for a byte,
    // not to the whole line. If execve fails, the child's exit closes the pipe, read gives 0 and
    // the line stays empty.
    for (char c = 0; line.find('\n') == std::string::npos && ::poll(&ready, 1, 5000) > 0 && ::read(address[0], &c, 1) == 1;)
        line.push_back(c);
    ::close(address[0]);
    address_ = line.substr(0, line.find('\n'));
    // held() stays true for a daemon that has already exited, since nothing has reaped it yet, so
    // the empty address is what reveals that case.
    if (!daemon_.held() || address_.empty()) {
        whyNot = "dbus-daemon did not start a session bus";
        daemon_.End();
        return;
    }
    // Starts the accessibility bus now, before any program asks for it.
    Run("env XDG_RUNTIME_DIR=" + Quoted(runtime_.path()) + " DBUS_SESSION_BUS_ADDRESS=" + Quoted(address_) +
            " /usr/bin/dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress"
            " >/dev/null",
        status);
    // dbus-send with --print-reply waits for the answer and fails on an error reply, so a zero
    // status means the accessibility bus has given its address.
    if (status != 0) {
        whyNot = "the session bus has no accessibility bus (at-spi2-core)";
        daemon_.End();
    }
}

AccessibilityBus::~AccessibilityBus() = default;   // the accessibility bus and its registry end with the session bus

// DISPLAY is not among these, so the caller has to set it for the program. The Qt variable turns
// accessibility on without a desktop setting asking for it.
std::map<std::string, std::string> AccessibilityBus::Environment() const
{
    return {{"DBUS_SESSION_BUS_ADDRESS", address_},
            {"XDG_RUNTIME_DIR", runtime_.path().string()},
            {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
}

// The script waits for at least one row, so a list that stays empty gives nullopt after about ten
// seconds, not an empty vector.
std::optional<std::vector<std::string>> AccessibilityBus::ListRows(pid_t pid, std::string& whyNot) const
{
    return Read(pid, "list", whyNot);
}

std::optional<AccessibilityBus::WindowSeen> AccessibilityBus::Window(pid_t pid, std::string& whyNot) const
{
    const auto texts = Read(pid, "window", whyNot);
    if (!texts)
        return std::nullopt;
    // The script sends two texts for each window and three for the list, so the count is odd and
    // at least 5 with one window. Six texts, or three with no window, cannot be split that way.
    if (texts->size() < 5 || texts->size() % 2 != 1) {
        whyNot = "unexpected texts from the accessibility bus";
        return std::nullopt;
    }
    WindowSeen seen;
    // With 7 texts this is 4: indexes 0 to 3 hold two role and name pairs, and 4, 5 and 6 the
    // list's name, description and focus.
    const std::size_t windows = texts->size() - 3;
    for (std::size_t i = 0; i < windows; i += 2)
        seen.windows.emplace_back((*texts)[i], (*texts)[i + 1]);
    seen.listName = (*texts)[windows];
    seen.listDescription = (*texts)[windows + 1];
    // A list without focus is reported as "not focused" once the script's time is up, so it ends
    // as false here and not as nullopt.
    seen.listFocused = (*texts)[windows + 2] == "focused";
    return seen;
}

std::optional<std::vector<std::string>> AccessibilityBus::ErrorBoxTexts(pid_t pid, std::string& whyNot) const
{
    return Read(pid, "alert", whyNot);
}

std::optional<std::vector<std::string>> AccessibilityBus::Read(pid_t pid, const char* what, std::string& whyNot) const
{
    int status = 0;
    const std::string output =
        Run("env XDG_RUNTIME_DIR=" + Quoted(runtime_.path()) + " DISPLAY=" + Quoted(display_) +
                " DBUS_SESSION_BUS_ADDRESS=" + Quoted(address_) + " /usr/bin/python3 " +
                Quoted((runtime_.path() / "read.py").string()) + " " + std::to_string(pid) + " " + what + " 2>&1",
            status);
    if (status != 0) {
        // The command joins standard error to its output, so this carries the script's own exit
        // message or Python's traceback.
        whyNot = output;
        return std::nullopt;
    }
    std::vector<std::string> rows;
    // For "a\0b\0" the ends are found at 1 and 3, giving "a" and "b", and start reaches 4, the
    // size. An empty text is kept as an empty row, so positions stay right for Window().
    for (std::size_t start = 0; start < output.size();) {
        const std::size_t end = output.find('\0', start);
        // Each text ends in a zero byte, so a remainder without one is not a whole text and the
        // entire reading is refused.
        if (end == std::string::npos) {
            whyNot = "unexpected output: " + output;
            return std::nullopt;
        }
        rows.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return rows;
}

}  // namespace vesparo::testing
