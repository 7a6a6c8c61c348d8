// The real vesparo.exe writing Status.lx while Windows programs read it the ways they do, and
// the faults that do stop it. status_readers.sh runs this under Wine with a
// Linux-side reader of the same file beside it, and gives the folders in the environment:
//   VESPARO_STATUS_FOLDER    where the readers' program runs (the Linux-side reader reads there)
//   VESPARO_READONLY_FOLDER  a folder that cannot be written, holding a whole Status.lx
//   VESPARO_FULL_FOLDER      an empty folder on a small file system of its own, to fill

#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "text/windows/system_error_text.h"
#include "text/windows/utf16.h"
#include "win32/tests/vesparo_process.h"

using namespace vesparo;
using namespace vesparo::testing;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A folder the wrapper made, given as a Linux path, as a path of Wine's drive for the root.
std::optional<fs::path> FolderFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    std::string path = std::string("Z:") + value;
    std::replace(path.begin(), path.end(), '/', '\\');
    return fs::path(path);
}

// vesparo.exe started in `folder`, ended at the end if it still runs.
class Program {
public:
    explicit Program(const fs::path& folder)
    {
        const fs::path program = ProgramFolder() / "vesparo.exe";
        std::wstring commandLine = L"\"" + program.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION created{};
        if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                           &startup, &created)) {
            CloseHandle(created.hThread);
            process_ = created.hProcess;
            id_ = created.dwProcessId;
        }
    }
    ~Program()
    {
        if (process_ == nullptr)
            return;
        if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_, 99);
            WaitForSingleObject(process_, 10000);
        }
        CloseHandle(process_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return process_ != nullptr; }
    std::vector<HWND> Boxes() const { return VesparoWindows(id_, L"#32770"); }
    HWND Window() const
    {
        const auto found = VesparoWindows(id_, L"TForm1");
        return found.empty() ? nullptr : found.front();
    }
    // The text of the one box's message, or "" when there is not exactly one box.
    std::string BoxText() const
    {
        const auto boxes = Boxes();
        if (boxes.size() != 1)
            return "";
        for (HWND child : Children(boxes[0]))
            if (WindowText(child).find(L"Status.lx") != std::wstring::npos)
                return Utf8FromUtf16(WindowText(child));
        return "";
    }
    // Closes the window; the exit status, if it ends.
    std::optional<DWORD> Close() const
    {
        PostMessageW(Window(), WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_, 15000) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD status = 0;
        GetExitCodeProcess(process_, &status);
        return status;
    }

private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
};

// The file as a Windows reader that shares it as `share` finds it; nothing when it cannot be
// opened or read.
std::optional<std::string> ReadShared(const fs::path& file, DWORD share)
{
    const HANDLE handle =
        CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) && got > 0)
        content.append(buffer, got);
    CloseHandle(handle);
    if (!ok)
        return std::nullopt;
    return content;
}

// Whether `content` is a whole status file of `lines` lines (any number when 0): In and Out
// lines in turn, each ending in CR LF.
bool Whole(const std::string& content, std::size_t lines = 0)
{
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < content.size()) {
        const std::size_t end = content.find("\r\n", at);
        if (end == std::string::npos)
            return false;
        const char* prefix = count % 2 == 0 ? "In (Byte): " : "Out (Byte): ";
        if (content.compare(at, std::strlen(prefix), prefix) != 0 || end - at <= std::strlen(prefix))
            return false;
        ++count;
        at = end + 2;
    }
    return count > 0 && count % 2 == 0 && (lines == 0 || count == lines);
}

std::size_t LineCount(const std::string& content)
{
    std::size_t count = 0;
    for (std::size_t at = content.find("\r\n"); at != std::string::npos; at = content.find("\r\n", at + 2))
        ++count;
    return count;
}

// When Status.lx was last written, from its directory entry: asking opens no handle that could
// keep it from being replaced.
std::optional<ULONGLONG> WrittenAt(const fs::path& file)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    return (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

// Datagrams to the loopback interface, so that its counters change while the program runs.
class Traffic {
public:
    Traffic()
    {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
        thread_ = std::thread([this] {
            const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(9);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const char payload[512] = {};
            while (!stop_) {
                sendto(s, payload, sizeof payload, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            closesocket(s);
        });
    }
    ~Traffic()
    {
        stop_ = true;
        thread_.join();
        WSACleanup();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct ReaderCount {
    const char* reader;
    long reads = 0;
    long unreadable = 0;   // opens refused, for a moment, while the file was being replaced
    long broken = 0;       // empty or partly written
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

TEST(StatusFileReaders, ThreeWindowsReadersInTurnNeitherStopTheRefreshingNorFindTheFileBroken)
{
    const std::optional<fs::path> given = FolderFromEnvironment("VESPARO_STATUS_FOLDER");
    const fs::path folder = given ? *given : fs::temp_directory_path() / ("vesparo-readers-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder);
    const fs::path file = folder / "Status.lx";
    Traffic traffic;
    Program program(folder);
    ASSERT_TRUE(program.started());
    std::string first;
    ASSERT_TRUE(Eventually(
        [&] {
            first = ReadShared(file, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE).value_or("");
            return Whole(first);
        },
        30000))
        << "no whole Status.lx";
    const std::size_t lines = LineCount(first);

    // Watched from beside the readers: when the file was replaced, and any box.
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<Clock::time_point> replaced;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> held;   // by the reader of share mode 0
    std::atomic<int> boxesSeen{0};
    std::thread watcher([&] {
        std::optional<ULONGLONG> last = WrittenAt(file);
        int round = 0;
        while (!stop) {
            const auto written = WrittenAt(file);
            if (written && written != last) {
                const std::lock_guard lock(mutex);
                replaced.push_back(Clock::now());
                last = written;
            }
            if (++round % 10 == 0 && !program.Boxes().empty())
                ++boxesSeen;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    std::set<std::string> contents;
    const auto check = [&](ReaderCount& count, const std::optional<std::string>& content) {
        if (!content) {
            ++count.unreadable;
            return;
        }
        ++count.reads;
        if (!Whole(*content, lines))
            ++count.broken;
        else if (contents.size() < 1000)
            contents.insert(*content);
    };
    constexpr auto kPhase = std::chrono::seconds(10);
    const auto start = Clock::now();
    std::vector<Clock::time_point> phases{start};

    // Polling as .NET's File.ReadAllText does: share reading only.
    ReaderCount polling{"share read, polling every 10 ms"};
    for (const auto end = Clock::now() + kPhase; Clock::now() < end;) {
        check(polling, ReadShared(file, FILE_SHARE_READ));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    phases.push_back(Clock::now());

    // Sharing nothing, holding the file for 2 s at a time, then letting it go for 1.5 s.
    ReaderCount holding{"share mode 0, holding 2 s at a time"};
    for (const auto end = Clock::now() + kPhase; Clock::now() < end;) {
        const HANDLE handle =
            CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            ++holding.unreadable;
            continue;
        }
        const auto from = Clock::now();
        std::string content;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0)
            content.append(buffer, got);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        CloseHandle(handle);
        {
            const std::lock_guard lock(mutex);
            held.emplace_back(from, Clock::now());
        }
        check(holding, content);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }

    phases.push_back(Clock::now());

    // Sharing everything, reading in a tight loop.
    ReaderCount tight{"full sharing, tight loop"};
    for (const auto end = Clock::now() + kPhase; Clock::now() < end;)
        check(tight, ReadShared(file, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    const auto finish = Clock::now();
    phases.push_back(finish);

    stop = true;
    watcher.join();
    const ReaderCount* counts[] = {&polling, &holding, &tight};
    for (std::size_t phase = 0; phase < std::size(counts); ++phase) {
        const ReaderCount* count = counts[phase];
        const auto in = std::count_if(replaced.begin(), replaced.end(), [&](Clock::time_point t) {
            return t >= phases[phase] && t < phases[phase + 1];
        });
        std::printf("%s: %ld reads, %ld broken, %ld opens refused; %ld replacements in %.1f s\n", count->reader,
                    count->reads, count->broken, count->unreadable, static_cast<long>(in),
                    Seconds(phases[phase + 1] - phases[phase]));
        EXPECT_GT(count->reads, 0) << count->reader;
        EXPECT_EQ(count->broken, 0) << count->reader << ": empty or partly written files";
    }
    EXPECT_EQ(boxesSeen, 0) << "a box came up: " << program.BoxText();
    EXPECT_GT(contents.size(), 1u) << "the counters did not change";

    // Replaced at least once in every second that no reader held the file: between two
    // replacements, the time nobody held it is under a second (a refresh is due every 100 ms).
    // The polling reader holds it for moments, the one of share mode 0 for its 2 s. The reader
    // in a tight loop holds it nearly all the time, so there a replacement only gets through
    // when a move falls in a moment between two reads: at least one a second on the whole.
    const auto longest = [&](Clock::time_point from, Clock::time_point to, bool leaveOutHolds) {
        double most = 0;
        Clock::time_point previous = from;
        std::vector<Clock::time_point> ends;
        std::copy_if(replaced.begin(), replaced.end(), std::back_inserter(ends),
                     [&](Clock::time_point t) { return t >= from && t < to; });
        ends.push_back(to);
        for (const auto at : ends) {
            auto free = at - previous;
            if (leaveOutHolds) {
                for (const auto& [heldFrom, heldTo] : held)
                    if (std::min(heldTo, at) > std::max(heldFrom, previous))
                        free -= std::min(heldTo, at) - std::max(heldFrom, previous);
            }
            most = std::max(most, Seconds(free));
            previous = at;
        }
        return most;
    };
    const double longestFree = longest(start, phases[2], true);
    std::printf("%zu replacements in %.1f s; longest time unreplaced: %.2f s, of it not held %.2f s, under the "
                "tight loop %.2f s\n",
                replaced.size(), Seconds(finish - start), longest(start, phases[2], false), longestFree,
                longest(phases[2], finish, false));
    EXPECT_LT(longestFree, 1.0);
    EXPECT_GE(std::count_if(replaced.begin(), replaced.end(), [&](Clock::time_point t) { return t >= phases[2]; }),
              static_cast<long>(Seconds(finish - phases[2])))
        << "under the tight loop, fewer than one replacement a second";

    ASSERT_NE(program.Window(), nullptr);
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutW(program.Window(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer), 0)
        << "the window does not answer";
    EXPECT_EQ(program.Close(), std::optional<DWORD>(0));
    if (!given)
        fs::remove_all(folder);
}

TEST(StatusFileReaders, AFileHeldForLongIsToldOnceAndRefreshingGoesOn)
{
    const fs::path folder = fs::temp_directory_path() / ("vesparo-held-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder);
    const fs::path file = folder / "Status.lx";
    Program program(folder);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(Eventually([&] { return Whole(ReadShared(file, FILE_SHARE_READ).value_or("")); }, 30000));
    const HANDLE holder =
        CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const auto heldAt = WrittenAt(file);
    // A hundred refreshes later: 10 s and a little more.
    const bool told = Eventually([&] { return !program.Boxes().empty(); }, 30000);
    const auto whenTold = WrittenAt(file);
    CloseHandle(holder);
    ASSERT_TRUE(told) << "no box about the held file";
    EXPECT_EQ(whenTold, heldAt) << "replaced while held";
    EXPECT_EQ(program.BoxText(), "Cannot write \"Status.lx\": replace: " + SystemErrorText(ERROR_SHARING_VIOLATION) +
                                     " (folder \"" + folder.string() + "\")");
    // Let go: replaced again while the box is still up, and no second box.
    EXPECT_TRUE(Eventually([&] { return WrittenAt(file) != heldAt; }, 10000)) << "refreshing stopped";
    EXPECT_EQ(program.Boxes().size(), 1u);
    PostMessageW(program.Boxes().front(), WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(Eventually([&] { return program.Boxes().empty(); }));
    const auto afterBox = WrittenAt(file);
    EXPECT_TRUE(Eventually([&] { return WrittenAt(file) != afterBox; }, 10000)) << "refreshing stopped";
    EXPECT_TRUE(program.Boxes().empty());
    EXPECT_EQ(program.Close(), std::optional<DWORD>(0));
    fs::remove_all(folder);
}

namespace {

// Starts the program in `folder`, waits for its one box and checks that refreshing stopped with
// it: the box stays alone, and Status.lx is left as it was when the box came.
void ExpectOneBoxAndTheFileLeft(const fs::path& folder, const std::string& reasonStart, const std::string& why,
                                const std::function<void()>& afterFirstFile = {})
{
    const fs::path file = folder / "Status.lx";
    Program program(folder);
    ASSERT_TRUE(program.started());
    if (afterFirstFile) {
        ASSERT_TRUE(Eventually([&] { return Whole(ReadShared(file, FILE_SHARE_READ).value_or("")); }, 30000));
        afterFirstFile();
    }
    ASSERT_TRUE(Eventually([&] { return !program.Boxes().empty(); }, 30000)) << "no box";
    const std::optional<std::string> left = ReadShared(file, FILE_SHARE_READ);
    const std::string text = program.BoxText();
    const std::string folderText = " (folder \"" + folder.string() + "\")";
    EXPECT_EQ(text, "Cannot write \"Status.lx\": " + reasonStart + why + folderText);
    // Ten more refreshes' time: nothing changes and no second box comes.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(program.Boxes().size(), 1u);
    EXPECT_EQ(ReadShared(file, FILE_SHARE_READ), left);
    if (left) {
        EXPECT_TRUE(Whole(*left)) << *left;
    }
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string().rfind(".Status.lx.", 0), 0u) << "left behind: " << entry.path();
}

}  // namespace

TEST(StatusFileFaults, AFolderNamedStatusLx)
{
    const fs::path folder = fs::temp_directory_path() / ("vesparo-faults-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder / "Status.lx");
    ExpectOneBoxAndTheFileLeft(folder, "replace: ", SystemErrorText(ERROR_ACCESS_DENIED) + ": a folder has that name");
    EXPECT_TRUE(fs::is_directory(folder / "Status.lx"));
    fs::remove_all(folder);
}

TEST(StatusFileFaults, AWorkingFolderThatCannotBeWritten)
{
    const auto folder = FolderFromEnvironment("VESPARO_READONLY_FOLDER");
    if (!folder)
        GTEST_SKIP() << "VESPARO_READONLY_FOLDER is not set: status_readers.sh makes it, as root with a "
                        "read-only mount or else as a folder without the right to write";
    const std::string before = ReadShared(*folder / "Status.lx", FILE_SHARE_READ).value_or("");
    ASSERT_TRUE(Whole(before)) << "the folder is to hold a whole Status.lx";
    // A folder mounted read-only says so; one without the right to write in it, access denied.
    const HANDLE probe = CreateFileW((*folder / "probe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_EQ(probe, INVALID_HANDLE_VALUE) << "the folder can be written";
    const DWORD error = GetLastError();
    ExpectOneBoxAndTheFileLeft(*folder, "create: ", SystemErrorText(error));
    EXPECT_EQ(ReadShared(*folder / "Status.lx", FILE_SHARE_READ), before);
}

TEST(StatusFileFaults, AFullDisk)
{
    const auto folder = FolderFromEnvironment("VESPARO_FULL_FOLDER");
    if (!folder)
        GTEST_SKIP() << "VESPARO_FULL_FOLDER is not set: status_readers.sh makes it, as root with a "
                        "mount namespace of its own";
    ExpectOneBoxAndTheFileLeft(*folder, "write: ", SystemErrorText(ERROR_DISK_FULL), [&] {
        const HANDLE filler = CreateFileW((*folder / "filler").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(filler, INVALID_HANDLE_VALUE);
        const std::vector<char> block(4096, 'x');
        DWORD written = 0;
        while (WriteFile(filler, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) && written > 0) {
        }
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
        CloseHandle(filler);
    });
}
