// How long one replacement of Status.lx takes while a reader reads it, and how often it is
// replaced: the time a reader adds to a refresh. Not a test; run it under Wine from the build:
//   tools/wine-run.sh build-windows-i686/wine-prefix build-windows-i686/bin/status_file_timing.exe [CALLS]
// in a folder of its own, which it works in and empties again.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "monitor/status_file.h"
#include "tests/support/line_list.h"

using namespace vesparo;
using Clock = std::chrono::steady_clock;

namespace {

// Each block gets the same figures, and they change with the round: round 8 gives 8.00 KB in and
// 1.50 KB out, since 8 % 7 is 1.
LineList Blocks(int interfaces, int round)
{
    return BlockList(
        static_cast<std::size_t>(interfaces), [round](std::size_t) { return std::to_string(round) + ".00 KB"; },
        [round](std::size_t) { return std::to_string(round % 7) + ".50 KB"; });
}

// `share` says what others may do with the file while this handle is open. A failed open is simply
// skipped, and the caller's loop tries again.
void ReadOnce(DWORD share)
{
    const HANDLE file =
        CreateFileW(L"Status.lx", GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    char buffer[4096];
    DWORD got = 0;
    // The data is thrown away; reading to the end keeps the handle open as long as a real read
    // would.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    CloseHandle(file);
}

struct Reader {
    const char* name;
    std::function<void(const std::atomic<bool>& stop)> run;   // empty: no reader
};

}  // namespace

int main(int argc, char** argv)
{
    const int calls = argc > 1 ? std::atoi(argv[1]) : 300;
    const auto folder = std::filesystem::temp_directory_path() / ("vesparo-timing-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    // Status.lx is named without a folder throughout, so the working directory decides which file
    // is meant.
    std::filesystem::current_path(folder);

    const Reader readers[] = {
        {"no reader", {}},
        {"share read, polling every 10 ms",
         [](const std::atomic<bool>& stop) {
             while (!stop) {
                 ReadOnce(FILE_SHARE_READ);
                 Sleep(10);
             }
         }},
        {"share mode 0, holding on",
         [](const std::atomic<bool>& stop) {
             // One handle for the whole run. Share mode 0 refuses any other open of the file until
             // the handle is closed.
             const HANDLE file = CreateFileW(L"Status.lx", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             while (!stop)
                 Sleep(10);
             CloseHandle(file);
         }},
        {"full sharing, tight loop",
         [](const std::atomic<bool>& stop) {
             while (!stop)
                 ReadOnce(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
         }},
    };
    std::printf("%-32s %9s %9s %9s %9s %9s\n", "reader", "replaced", "median", "99th", "longest", "mean");
    for (const Reader& reader : readers) {
        // Puts a file in place before the reader starts, because the readers open only an existing
        // one.
        if (ReplaceStatusFile(Blocks(4, 0), 4).end != StatusFileEnd::Replaced) {
            std::fprintf(stderr, "cannot write Status.lx in %s\n", folder.string().c_str());
            return 1;
        }
        std::atomic<bool> stop{false};
        std::thread thread;
        // Calling an empty function would throw, so no thread is started for it. The flag goes by
        // std::cref because std::thread copies its arguments and an atomic cannot be copied.
        if (reader.run)
            thread = std::thread(reader.run, std::cref(stop));
        // Time for the reader to open the file before the first measured call.
        Sleep(50);
        std::vector<double> ms;
        int replaced = 0;
        for (int i = 1; i <= calls; ++i) {
            // Built before the clock starts, so only the replacement is timed.
            const LineList list = Blocks(4, i);
            const auto start = Clock::now();
            const StatusFileResult result = ReplaceStatusFile(list, 4);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            // A call that finds the file held still counts in the times, but not in the replaced
            // share.
            replaced += result.end == StatusFileEnd::Replaced;
            if (result.end == StatusFileEnd::Failed) {
                std::fprintf(stderr, "%s: %s\n", reader.name, result.reason.c_str());
                return 1;
            }
            Sleep(10);
        }
        // The flag must be set before the join, or the reader would never return. The join also
        // ensures that its handle is closed before the next round writes its first file.
        stop = true;
        if (thread.joinable())
            thread.join();
        // The median and the 99th percentile are read by position: with 300 calls they are entries
        // 150 and 297, and the longest is entry 299.
        std::sort(ms.begin(), ms.end());
        double sum = 0;
        for (double m : ms)
            sum += m;
        std::printf("%-32s %8.0f%% %7.3fms %7.3fms %7.3fms %7.3fms\n", reader.name, 100.0 * replaced / calls,
                    ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back(), sum / ms.size());
    }
    // Windows does not remove a folder that is a process's working directory, so the program steps
    // out of it first.
    std::filesystem::current_path(folder.parent_path());
    std::filesystem::remove_all(folder);
    return 0;
}
