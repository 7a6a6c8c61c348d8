// The program for a long while (600 s unless given) in a namespace whose links churn: its
// resident memory and open descriptors after the first minute and at the end, and the longest
// time the status file went without being replaced. Not part of the test suite.
//
// `vesparo_soak reset [links]` instead: the real window on a virtual X server, Reset clicked,
// then links (2,000 unless given) that come and go twenty at a time, each seen by the program
// in Reset mode before it goes; resident memory after Reset and a first 200 links, and at the
// end, with readings every 500 links between. Ten links that stay come first, so that the ones that come and go are listed below the
// rows the window shows: the window keeps the layouts of up to 512 texts it drew, which would
// otherwise come and go with them by up to about half a MiB.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/netns.h"
#include "tests/support/program.h"
#include "tests/support/xvfb.h"

using namespace std::chrono;
using vesparo::testing::NetworkNamespace;
using vesparo::testing::Program;
namespace fs = std::filesystem;

namespace {

// VmRSS, or another of /proc/<pid>/status's figures (RssAnon: the heap and other memory of
// the program's own, without the pages of files such as libraries).
long ResidentKiB(pid_t pid, const std::string& field = "VmRSS:")
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + field.size());
    return -1;
}

long Descriptors(pid_t pid)
{
    std::error_code error;
    const auto entries = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
    return error ? -1 : std::distance(fs::begin(entries), fs::end(entries));
}

// The number of interfaces in a whole status file whose every Out line reads as in Reset mode,
// or -1.
long ResetInterfaces(const std::optional<std::string>& content)
{
    if (!content)
        return -1;
    long lines = 0;
    for (std::size_t start = 0; start < content->size(); ++lines) {
        const std::size_t end = content->find("\r\n", start);
        if (end == std::string::npos)
            return -1;
        const std::string line = content->substr(start, end - start);
        if (lines % 2 == 0 ? line.rfind("In (Byte): ", 0) != 0 : line != "Out (Byte): 0,00 B")
            return -1;
        start = end + 2;
    }
    return lines % 2 == 0 ? lines / 2 : -1;
}

// The lowest of a few readings a little apart: resident memory moves by a page or two from one
// refresh to the next.
long SettledResidentKiB(pid_t pid, const std::string& field = "VmRSS:")
{
    long lowest = -1;
    for (int i = 0; i < 10; ++i) {
        const long now = ResidentKiB(pid, field);
        lowest = lowest < 0 ? now : std::min(lowest, now);
        std::this_thread::sleep_for(milliseconds(150));
    }
    return lowest;
}

int ResetChurn(int links)
{
    std::string whyNot;
    auto ns = NetworkNamespace::Create(whyNot);
    if (!ns) {
        std::fprintf(stderr, "soak: %s\n", whyNot.c_str());
        return 1;
    }
    vesparo::testing::VirtualDisplay display(whyNot);
    if (!display.running()) {
        std::fprintf(stderr, "soak: %s\n", whyNot.c_str());
        return 1;
    }
    constexpr int kStaying = 10;
    ns->IpBatch(vesparo::testing::IfbLinks("f", kStaying));
    Program program;
    program.Start({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.name()}});
    // The Reset button's middle, on a screen with no window manager.
    const std::string click = "DISPLAY=" + display.name() + " xdotool mousemove --sync 434 282 click 1";
    if (!program.WaitForStatus([](auto& s) { return s.has_value(); }) || std::system(click.c_str()) != 0 ||
        !program.WaitForStatus([](auto& s) { return ResetInterfaces(s) == 1 + kStaying; })) {
        std::fprintf(stderr, "soak: Reset mode never showed: %s\n", program.Stderr().c_str());
        return 1;
    }

    constexpr int kAtOnce = 20;
    constexpr int kWarmUp = 200;
    int made = 0;
    long rssStart = -1;
    long anonStart = -1;
    bool seen = true;
    while (made < links + kWarmUp && seen) {
        if (made == kWarmUp) {
            rssStart = SettledResidentKiB(program.pid());
            anonStart = SettledResidentKiB(program.pid(), "RssAnon:");
        }
        if (made > kWarmUp && (made - kWarmUp) % 500 == 0)
            std::printf("after %d links: resident %ld KiB, of it the program's own %ld KiB\n", made - kWarmUp,
                        SettledResidentKiB(program.pid()), SettledResidentKiB(program.pid(), "RssAnon:"));
        std::vector<std::string> add;
        std::vector<std::string> remove;
        for (int i = 0; i < kAtOnce; ++i, ++made) {
            add.push_back("link add name c" + std::to_string(made) + " type ifb");
            remove.push_back("link del dev c" + std::to_string(made));
        }
        ns->IpBatch(add);
        seen = program.WaitForStatus([](auto& s) { return ResetInterfaces(s) == 1 + kStaying + kAtOnce; });
        ns->IpBatch(remove);
        seen = seen && program.WaitForStatus([](auto& s) { return ResetInterfaces(s) == 1 + kStaying; });
    }
    const long rssEnd = SettledResidentKiB(program.pid());
    const long anonEnd = SettledResidentKiB(program.pid(), "RssAnon:");
    const bool running = program.Running();
    std::printf("soak reset: %d links came and went in Reset mode, %s, program %s\n", made - kWarmUp,
                seen ? "each seen by the program" : "NOT ALL SEEN", running ? "running" : "ENDED");
    std::printf("resident after Reset and %d links: %ld KiB, after %d more: %ld KiB (growth %ld KiB)\n", kWarmUp,
                rssStart, made - kWarmUp, rssEnd, rssEnd - rssStart);
    std::printf("of it the program's own (RssAnon): %ld KiB, then %ld KiB (growth %ld KiB)\n", anonStart, anonEnd,
                anonEnd - anonStart);
    std::printf("standard error: %s\n", program.OwnStderr().empty() ? "(nothing)" : program.OwnStderr().c_str());
    const bool ok = seen && running && rssEnd - rssStart <= 32;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "reset")
        return ResetChurn(argc > 2 ? std::atoi(argv[2]) : 2000);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    std::string whyNot;
    auto ns = NetworkNamespace::Create(whyNot);
    if (!ns) {
        std::fprintf(stderr, "soak: %s\n", whyNot.c_str());
        return 1;
    }
    ns->IpBatch(vesparo::testing::IfbLinks("s", 20));

    Program program;
    program.Start();
    const auto start = steady_clock::now();
    auto lastChange = start;
    ino_t lastInode = 0;
    double longestGap = 0;
    long rssAtMinute = -1, fdsAtMinute = -1;
    int round = 0;
    auto nextChurn = start;
    while (steady_clock::now() - start < std::chrono::seconds(seconds)) {
        const auto now = steady_clock::now();
        struct stat info{};
        if (::stat(program.statusFile().c_str(), &info) == 0 && info.st_ino != lastInode) {
            if (lastInode != 0)
                longestGap = std::max(longestGap, duration<double>(now - lastChange).count());
            lastInode = info.st_ino;
            lastChange = now;
        }
        if (now >= nextChurn) {   // a link added, one renamed and one removed, five times a second
            const std::string r = std::to_string(round);
            std::vector<std::string> churn = {"link add name k" + r + " type ifb",
                                              "link set dev k" + r + " name j" + r};
            if (round > 0)
                churn.push_back("link del dev j" + std::to_string(round - 1));
            ns->IpBatch(churn);
            ++round;
            nextChurn = now + milliseconds(200);
        }
        if (rssAtMinute < 0 && now - start >= minutes(1)) {
            rssAtMinute = ResidentKiB(program.pid());
            fdsAtMinute = Descriptors(program.pid());
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    const long rssEnd = ResidentKiB(program.pid());
    const long fdsEnd = Descriptors(program.pid());
    const bool running = program.Running();
    std::printf("soak: %d s, %d churn rounds, program %s\n", seconds, round, running ? "running" : "ENDED");
    std::printf("resident after 1 min: %ld KiB, at the end: %ld KiB (growth %ld KiB)\n", rssAtMinute, rssEnd,
                rssEnd - rssAtMinute);
    std::printf("open descriptors after 1 min: %ld, at the end: %ld\n", fdsAtMinute, fdsEnd);
    std::printf("longest time without a new status file: %.3f s\n", longestGap);
    std::printf("standard error: %s\n", program.OwnStderr().empty() ? "(nothing)" : program.OwnStderr().c_str());
    const bool ok = running && rssEnd - rssAtMinute <= 1024 && fdsEnd == fdsAtMinute && longestGap <= 1.0;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
