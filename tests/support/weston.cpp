/*
 * Starts Wayland compositors as child processes and waits until clients can connect to them. Each
 * constructor checks that the programs are installed, prepares a private runtime folder, forks,
 * and execs with an environment built by hand, so little of the test's own session reaches the
 * compositor. It then polls until the sockets exist. Constructors don't report failure by
 * throwing: they fill whyNot and return, taking the last line of the compositor's log as the
 * reason where there is one. The caller therefore has to ask running() before it uses a socket
 * name.
 */
#include "tests/support/weston.h"

#include "tests/support/command_output.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace vesparo::testing {

namespace {

// Absolute paths, so the file that access() checks is the very one exec starts; no PATH search
// comes between them.
constexpr const char* kWeston = "/usr/bin/weston";
constexpr const char* kXWayland = "/usr/bin/Xwayland";
constexpr const char* kSway = "/usr/bin/sway";
constexpr const char* kSwaymsg = "/usr/bin/swaymsg";
constexpr const char* kMutter = "/usr/bin/mutter";
constexpr const char* kDbusDaemon = "/usr/bin/dbus-daemon";
// Serves as both user id and group id when sway gives up root.
constexpr uid_t kNobody = 65534;

std::string LastLine(const fs::path& log)
{
    // A log that is missing or empty gives "", so a message built from it simply ends after its
    // colon.
    std::ifstream in(log);
    std::string line;
    std::string last;
    while (std::getline(in, line))
        last = line;
    return last;
}

// What follows `marker` on the first line of `log` that has it.
std::optional<std::string> After(const fs::path& log, const std::string& marker)
{
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (const auto at = line.find(marker); at != std::string::npos)
            return line.substr(at + marker.size());
    return std::nullopt;
}

// In the child: standard input and output on /dev/null, standard error to `log` (or /dev/null).
void Quiet(const fs::path& log)
{
    // Both descriptors are close-on-exec, but the copies dup2 makes are not, so the new program
    // inherits 0, 1 and 2 without the extra originals.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const int errors = log.empty() ? null : ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
    }
    // When the log cannot be opened, standard error stays as it was inherited.
    if (errors >= 0)
        ::dup2(errors, 2);
}

// The first entry of `folder` whose name starts with `prefix` and ends with `suffix`, as a path.
std::optional<fs::path> Entry(const fs::path& folder, const std::string& prefix, const std::string& suffix,
                              const std::string& notSuffix = "")
{
    // With the error code, a folder that cannot be opened yields an empty range instead of an
    // exception, and the result is nullopt.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename();
        // An empty `end` matches every name, which is why an empty notSuffix has to be tested
        // separately below: otherwise it would exclude everything.
        const auto ends = [&](const std::string& end) {
            return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
        };
        if (name.rfind(prefix, 0) == 0 && ends(suffix) && (notSuffix.empty() || !ends(notSuffix)))
            return entry.path();
    }
    return std::nullopt;
}

}  // namespace

HeadlessWeston::HeadlessWeston(std::string& whyNot, bool withX, const std::string& xServer, int scale)
{
    if (::access(kWeston, X_OK) != 0) {
        whyNot = "weston is not installed";
        return;
    }
    if (withX && ::access(kXWayland, X_OK) != 0) {
        whyNot = "Xwayland is not installed";
        return;
    }
    // Clients refuse a runtime folder that others may read.
    ::chmod(runtime_.path().c_str(), 0700);
    socket_ = "vesparo-wayland-" + std::to_string(::getpid());
    const fs::path log = runtime_.path() / "weston.log";
    const std::string runtime = "XDG_RUNTIME_DIR=" + runtime_.path().string();
    const std::string display = "DISPLAY=" + xServer;
    // The argument array keeps only pointers into these strings, so they must stay alive and
    // unchanged until the fork.
    const std::string socketOption = "--socket=" + socket_;
    const std::string logOption = "--log=" + log.string();
    const std::string scaleOption = "--scale=" + std::to_string(scale);
    // No idle time: the desktop shell would otherwise blank and lock the output mid-test.
    std::vector<const char*> arguments = {"weston", xServer.empty() ? "--backend=headless-backend.so" : "--backend=x11-backend.so",
                                          socketOption.c_str(), logOption.c_str(), "--no-config", "--idle-time=0",
                                          scaleOption.c_str()};
    if (!xServer.empty()) {
        for (const char* option : {"--use-pixman", "--width=1024", "--height=768"})
            arguments.push_back(option);
    }
    if (withX)
        arguments.push_back("--xwayland");
    // execve finds the end of the list by this null, so it must come after the optional arguments.
    arguments.push_back(nullptr);
    // Without an X server the second slot is already null and ends the environment there, leaving
    // XDG_RUNTIME_DIR alone in it.
    char* envp[] = {const_cast<char*>(runtime.c_str()), xServer.empty() ? nullptr : const_cast<char*>(display.c_str()),
                    nullptr};
    const pid_t forked = ::fork();
    // If exec fails, _exit ends the child without running the test program's exit handlers or
    // destructors a second time; the parent notices in its wait loop that the child is gone.
    if (forked == 0) {
        Quiet({});
        ::execve(kWeston, const_cast<char* const*>(arguments.data()), envp);
        ::_exit(127);
    }
    compositor_ = ChildProcess(forked);
    if (!compositor_.held()) {
        whyNot = "fork failed";
        return;
    }
    const fs::path listening = runtime_.path() / socket_;
    // Weston opens the X server's sockets itself and starts XWayland when the first X client
    // comes; the log names the display.
    const auto ready = [&] {
        if (!fs::exists(listening))
            return false;
        if (!withX)
            return true;
        // The socket alone is not enough with X: clients also need the display name. For "xserver
        // listening on display :1" this stores ":1", so ready() fills xDisplay_ as well as
        // answering.
        const auto display = After(log, "xserver listening on display ");
        if (display)
            xDisplay_ = *display;
        return display.has_value();
    };
    // 400 rounds of 25 ms make the 10 s of the message below. A compositor that dies early ends
    // the wait at once, with its last log line as the reason.
    for (int i = 0; i < 400 && !ready(); ++i) {
        if (!compositor_.Running()) {
            whyNot = "weston did not start: " + LastLine(log);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Looks once more, since the loop may have ended on its count just as the sockets appeared.
    if (!ready()) {
        whyNot = "weston did not open its sockets within 10 s: " + LastLine(log);
        compositor_.End();
    }
}

HeadlessSway::HeadlessSway(std::string& whyNot)
{
    if (::access(kSway, X_OK) != 0 || ::access(kSwaymsg, X_OK) != 0) {
        whyNot = "sway is not installed";
        return;
    }
    const bool asNobody = ::geteuid() == 0;
    // Under mode 0700 only the owner may enter the folder, so nobody must own it for sway to
    // create its sockets there.
    if (asNobody && ::chown(runtime_.path().c_str(), kNobody, kNobody) != 0) {
        whyNot = "cannot hand sway's runtime folder to nobody";
        return;
    }
    ::chmod(runtime_.path().c_str(), 0700);
    ::chmod(clientRuntime_.path().c_str(), 0700);
    const fs::path config = runtime_.path() / "config";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // sway is forked.
    std::ofstream(config) << "xwayland disable\n";
    const fs::path log = runtime_.path() / "sway.log";
    std::vector<std::string> entries = {"XDG_RUNTIME_DIR=" + runtime_.path().string(), "PATH=/usr/bin:/bin",
                                        "HOME=" + runtime_.path().string(), "WLR_BACKENDS=headless",
                                        "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"};
    std::vector<char*> envp;
    // envp points into the strings of `entries`, which must not grow or change from here to the
    // exec.
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t forked = ::fork();
    if (forked == 0) {
        // Comes before the change of user, so the log is opened with the test's own rights and can
        // also take the message below.
        Quiet(log);
        // Groups go first, then the group id, then the user id: once the user id is given up, the
        // process may no longer change its groups.
        if (asNobody && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                         ::setresuid(kNobody, kNobody, kNobody) != 0)) {
            // Standard error is the log by now, so LastLine carries this text into whyNot. The
            // size less one leaves out the terminating null.
            static const char kCannot[] = "cannot become the user nobody\n";
            (void)!::write(2, kCannot, sizeof kCannot - 1);
            ::_exit(126);
        }
        ::execle(kSway, "sway", "--config", config.c_str(), static_cast<char*>(nullptr), envp.data());
        ::_exit(127);
    }
    compositor_ = ChildProcess(forked);
    if (!compositor_.held()) {
        whyNot = "fork failed";
        return;
    }
    // Sway picks its socket names itself, so they are searched for. The ".lock" file beside the
    // Wayland socket shares its prefix and must be passed over. Names are stored only once both
    // sockets are there.
    const auto ready = [&] {
        const auto wayland = Entry(runtime_.path(), "wayland-", "", ".lock");
        const auto ipc = Entry(runtime_.path(), "sway-ipc.", ".sock");
        if (wayland && ipc) {
            socket_ = wayland->string();
            ipcSocket_ = ipc->string();
        }
        return wayland && ipc;
    };
    for (int i = 0; i < 400 && !ready(); ++i) {
        if (!compositor_.Running()) {
            whyNot = asNobody ? "sway, run as nobody, did not start: " + LastLine(log)
                              : "sway did not start: " + LastLine(log);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!ready()) {
        whyNot = "sway did not open its sockets within 10 s: " + LastLine(log);
        compositor_.End();
    }
}

std::string HeadlessSway::WindowOf(const std::string& appId) const
{
    // Walks the tree depth first, a node before its children and tiled children before floating
    // ones, and prints the first view whose app_id equals the argument. Without a match it prints
    // nothing, which becomes the empty result.
    static const char* const kFind = R"(
import json, sys
def views(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from views(child)
for view in views(json.load(sys.stdin)):
    if view.get("app_id") == sys.argv[1]:
        print(view["type"], view["border"], view["deco_rect"]["height"],
              "%dx%d" % (view["window_rect"]["width"], view["window_rect"]["height"]), view["name"])
        break
)";
    std::ofstream(runtime_.path() / "find.py") << kFind;
    // The IPC socket is named explicitly, so the query reaches this object's sway whatever the
    // test's environment says.
    const std::string command = std::string(kSwaymsg) + " -r -s '" + ipcSocket_ + "' -t get_tree | /usr/bin/python3 '" +
                                (runtime_.path() / "find.py").string() + "' '" + appId + "'";
    std::string output = CommandOutput(command);
    // Drops the newline that print adds, so callers can compare the whole string.
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

NestedMutter::NestedMutter(std::string& whyNot, const std::string& xServer)
{
    if (::access(kMutter, X_OK) != 0 || ::access(kDbusDaemon, X_OK) != 0) {
        whyNot = "mutter or dbus-daemon is not installed";
        return;
    }
    ::chmod(runtime_.path().c_str(), 0700);
    socket_ = "vesparo-mutter-" + std::to_string(::getpid());
    const fs::path busSocket = runtime_.path() / "bus";
    const fs::path log = runtime_.path() / "mutter.log";
    const std::string address = "unix:path=" + busSocket.string();
    const std::string addressOption = "--address=" + address;
    // The bus has to be up first, because mutter is given its address in the environment. With
    // --nofork the daemon stays the process forked here, the one bus_ holds.
    const pid_t daemon = ::fork();
    if (daemon == 0) {
        Quiet({});
        ::execl(kDbusDaemon, "dbus-daemon", "--session", "--nofork", addressOption.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bus_ = ChildProcess(daemon);
    // Waits at most 200 times 25 ms, 5 s, and stops early if the daemon ends.
    for (int i = 0; i < 200 && bus_.Running() && !fs::exists(busSocket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // On this return compositor_ has not been started, so running() is false although a bus may
    // still be held until destruction.
    if (!fs::exists(busSocket)) {
        whyNot = "dbus-daemon did not open its socket";
        return;
    }
    std::vector<std::string> entries = {"XDG_RUNTIME_DIR=" + runtime_.path().string(), "HOME=" + runtime_.path().string(),
                                        "PATH=/usr/bin:/bin", "DISPLAY=" + xServer,
                                        "DBUS_SESSION_BUS_ADDRESS=" + address};
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // Naming the socket here lets the wait below look for one known path, with no search as for
    // sway.
    const std::string displayOption = "--wayland-display=" + socket_;
    const pid_t forked = ::fork();
    if (forked == 0) {
        Quiet(log);
        ::execle(kMutter, "mutter", "--nested", "--wayland", "--no-x11", displayOption.c_str(), static_cast<char*>(nullptr),
                 envp.data());
        ::_exit(127);
    }
    compositor_ = ChildProcess(forked);
    if (!compositor_.held()) {
        whyNot = "fork failed";
        return;
    }
    const fs::path listening = runtime_.path() / socket_;
    for (int i = 0; i < 400 && !fs::exists(listening); ++i) {
        if (!compositor_.Running()) {
            whyNot = "mutter did not start: " + LastLine(log);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // A mutter that is alive but has no socket is ended here, so no half-started compositor stays
    // behind.
    if (!fs::exists(listening)) {
        whyNot = "mutter did not open its socket within 10 s: " + LastLine(log);
        compositor_.End();
    }
}

}  // namespace vesparo::testing
