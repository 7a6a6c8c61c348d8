#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <sys/wait.h>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/fake_table.h"
#include "tests/support/file_content.h"

namespace fs = std::filesystem;

namespace vesparo::testing {

namespace {

// Held while a program file is copied and while a child is forked: a child forked by another
// thread meanwhile would inherit the copy's open descriptor, and the copied program then could
// not be started (ETXTBSY).
std::mutex copyOrFork;

}  // namespace

Program::Program(const std::string& library)
{
    const std::lock_guard<std::mutex> lock(copyOrFork);
    fs::copy_file(BinDirectory() + "/vesparo", install_.path() / "vesparo");
    if (library != "none") {
        const std::string from = library.empty() ? BinDirectory() + "/libvesparo-iftable.so"
                                                 : FixtureLibrary(library);
        fs::copy_file(from, install_.path() / "libvesparo-iftable.so");
    }
}

Program::~Program() { Stop(); }

bool Program::RunAs(uid_t uid, gid_t gid)
{
    if (::geteuid() != 0)
        return false;
    fs::permissions(install_.path(), fs::perms(0755));
    if (::chown(work_.path().c_str(), uid, gid) != 0)
        return false;
    user_ = std::pair{uid, gid};
    return true;
}

void ExpectOneLineAndStatus1(Program& program, const std::string& start, std::string& said)
{
    const auto status = program.WaitForExit(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by a signal: " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    said = program.Stderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind(start, 0), 0u) << said;
}

std::pair<uid_t, gid_t> NobodyUser()
{
    const passwd* nobody = ::getpwnam("nobody");
    return nobody != nullptr ? std::pair{nobody->pw_uid, nobody->pw_gid} : std::pair<uid_t, gid_t>{65534, 65534};
}

void Program::Start(const std::map<std::string, std::optional<std::string>>& environment,
                    const std::vector<std::string>& arguments, const std::vector<std::string>& launcher)
{
    // In a sanitizer build: leaks of the libraries below the program are left out (the
    // suppressions match the allocating library anywhere in its stack, so the stacks are full).
    std::map<std::string, std::string> variables = {
        {"QT_QPA_PLATFORM", "offscreen"},
        {"LC_ALL", "C"},
        {"ASAN_OPTIONS", "fast_unwind_on_malloc=0"},
        {"LSAN_OPTIONS", "print_suppressions=0:suppressions=" + BinDirectory() + "/lsan-suppressions.txt"},
        // No session bus unless the test brings one: left unset, libdbus would start a bus of its
        // own for the display (dbus-launch --autolaunch), which outlives the program, is found
        // again by any later program on a display of the same number, and holds up the server.
        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
    for (const char* name : {"PATH", "HOME", "DISPLAY", "XDG_RUNTIME_DIR"})
        if (const char* value = std::getenv(name))
            variables[name] = value;
    for (const auto& [name, value] : environment) {
        if (value)
            variables[name] = *value;
        else
            variables.erase(name);
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables)
        entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string program = (install_.path() / "vesparo").string();
    const std::string errors = (logs_.path() / "stderr").string();
    const std::string work = workingDirectory().string();
    std::vector<char*> argv;
    for (const std::string& word : launcher)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    child_.End();   // one program at a time
    const std::optional<std::pair<uid_t, gid_t>> user = user_;
    const std::lock_guard<std::mutex> lock(copyOrFork);
    const pid_t forked = ::fork();
    if (forked == 0) {
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (err < 0 || null < 0)
            ::_exit(126);
        if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->second) != 0 || ::setuid(user->first) != 0))
            ::_exit(126);
        if (::chdir(work.c_str()) != 0)
            ::_exit(126);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    child_ = ChildProcess(forked);
    if (!child_.held())
        throw std::runtime_error("fork failed");
}

void Program::Stop()
{
    child_.End();
    // In a sanitizer build, a report from the program fails the test that ran it.
    const std::string said = Stderr();
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        if (said.find(report) != std::string::npos)
            ADD_FAILURE() << "the program reported:\n" << said;
}

std::string Program::Stderr() const { return FileContent(logs_.path() / "stderr").value_or(""); }

std::string Program::OwnStderr() const
{
    std::istringstream all(Stderr());
    std::string own;
    for (std::string line; std::getline(all, line);)
        if (line.rfind("vesparo: ", 0) == 0)
            own += line + "\n";
    return own;
}

std::optional<std::string> Program::ReadStatus() const { return FileContent(statusFile()); }

bool Program::WaitForStatus(const std::function<bool(const std::optional<std::string>&)>& done,
                            std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done(ReadStatus())) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace vesparo::testing
