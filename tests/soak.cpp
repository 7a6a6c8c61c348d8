// The program for a long while (600 s unless given) in a namespace whose links churn: its
// resident memory and open descriptors after the first minute and at the end, and the longest
// time the status file went without being replaced. Not part of the test suite.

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

using namespace std::chrono;
using vesparo::testing::NetworkNamespace;
using vesparo::testing::Program;
namespace fs = std::filesystem;

namespace {

// Takes the number after "VmRSS:" in the process's status file; atol skips the blanks before it
// and stops at the unit. The result is -1 if the file cannot be read or has no such line.
long ResidentKiB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Counts the entries of the process's fd folder, one for each open descriptor, or gives -1 if the
// folder cannot be opened.
long Descriptors(pid_t pid)
{
    std::error_code error;
    const auto entries = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
    return error ? -1 : std::distance(fs::begin(entries), fs::end(entries));
}

}  // namespace

int main(int argc, char** argv)
{
    // Text that is not a number gives 0, and the loop below then does not run at all.
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    std::string whyNot;
    auto ns = NetworkNamespace::Create(whyNot);
    if (!ns) {
        std::fprintf(stderr, "soak: %s\n", whyNot.c_str());
        return 1;
    }
    // These twenty links stay for the whole run, so the table is never small while other links
    // come and go.
    std::vector<std::string> batch;
    for (int i = 0; i < 20; ++i)
        batch.push_back("link add name s" + std::to_string(i) + " type ifb");
    ns->IpBatch(batch);

    Program program;
    program.Start();
    const auto start = steady_clock::now();
    auto lastChange = start;
    // 0 means no file seen yet: the wait for the very first file is start-up time and is not
    // counted as a gap.
    ino_t lastInode = 0;
    double longestGap = 0;
    long rssAtMinute = -1, fdsAtMinute = -1;
    int round = 0;
    auto nextChurn = start;
    while (steady_clock::now() - start < std::chrono::seconds(seconds)) {
        const auto now = steady_clock::now();
        struct stat info{};
        // A replaced file has a new inode number, so a change of inode marks a new file even when
        // its content is the same.
        if (::stat(program.statusFile().c_str(), &info) == 0 && info.st_ino != lastInode) {
            if (lastInode != 0)
                longestGap = std::max(longestGap, duration<double>(now - lastChange).count());
            lastInode = info.st_ino;
            lastChange = now;
        }
        if (now >= nextChurn) {   // a link added, one renamed and one removed, five times a second
            const std::string r = std::to_string(round);
            // Round 3, for example, adds k3, renames it to j3 and removes j2, so a single churned
            // link is left between rounds and the number of links stays level.
            std::vector<std::string> churn = {"link add name k" + r + " type ifb",
                                              "link set dev k" + r + " name j" + r};
            if (round > 0)
                churn.push_back("link del dev j" + std::to_string(round - 1));
            ns->IpBatch(churn);
            ++round;
            nextChurn = now + milliseconds(200);
        }
        // Taken once, after the first minute, so that start-up allocations do not count as growth.
        // A run shorter than a minute leaves both at -1, and the comparison of descriptors at the
        // end then fails.
        if (rssAtMinute < 0 && now - start >= minutes(1)) {
            rssAtMinute = ResidentKiB(program.pid());
            fdsAtMinute = Descriptors(program.pid());
        }
        // The polling step, which also limits how finely the gaps are measured.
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
    // Passing takes a program still alive, at most 1 MiB of growth since the first minute, exactly
    // as many descriptors as then, and no gap over one second.
    const bool ok = running && rssEnd - rssAtMinute <= 1024 && fdsEnd == fdsAtMinute && longestGap <= 1.0;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
