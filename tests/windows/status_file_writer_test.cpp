// The Windows status file writer in a folder of the test's own, with readers that hold the
// file open the way Windows programs do.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "monitor/status_file.h"
#include "tests/support/file_content.h"
#include "tests/support/line_list.h"
#include "text/windows/system_error_text.h"

using namespace vesparo;
using vesparo::testing::FileContent;
namespace fs = std::filesystem;

namespace {

// A list of n blocks whose In and Out lines count in `tag`'s unit.
LineList Blocks(std::size_t n, const std::string& tag)
{
    // Block 1 with the tag "KB" reads 1.00 KB in and 1.50 KB out. The expected texts in the tests
    // follow from this.
    return BlockList(
        n, [&tag](std::size_t i) { return std::to_string(i).append(".00 ").append(tag); },
        [&tag](std::size_t i) { return std::to_string(i).append(".50 ").append(tag); });
}

// Holds Status.lx open for reading, sharing it as `share` says.
class Reader {
public:
    // A failed open does not throw, so a test has to check open() before it relies on the hold.
    explicit Reader(DWORD share)
        : file_(::CreateFileW(L"Status.lx", GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr))
    {
    }
    ~Reader() { Close(); }
    bool open() const { return file_ != INVALID_HANDLE_VALUE; }
    // Resetting the handle makes a second call harmless. The destructor calls this again after a
    // test has let go by hand.
    void Close()
    {
        if (file_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE file_;
};

class StatusFileWriter : public ::testing::Test {
protected:
    // The process id and the test name keep parallel runs and the tests of one run apart.
    // Leftovers of an earlier run with the same id are removed first. The writer and the readers
    // name Status.lx without a folder, so the working directory must be this one.
    void SetUp() override
    {
        previous_ = fs::current_path();
        folder_ = fs::temp_directory_path() /
                  ("vesparo-status-" + std::to_string(::GetCurrentProcessId()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::current_path(folder_);
    }
    // The old working directory comes back first, because Windows would refuse to remove the
    // current one. Readers are locals of the test body, so their handles are closed by now.
    void TearDown() override
    {
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }

    // Everything in the folder but Status.lx.
    std::vector<std::string> Others() const
    {
        std::vector<std::string> others;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            if (entry.path().filename() != "Status.lx")
                others.push_back(entry.path().filename().string());
        }
        return others;
    }

    fs::path previous_;
    fs::path folder_;
};

}  // namespace

TEST_F(StatusFileWriter, WritesEachInAndOutLineWithCrLfAndReplacesTheOldFile)
{
    ASSERT_EQ(WriteStatusFile(Blocks(2, "KB"), 2), std::nullopt);
    EXPECT_EQ(FileContent("Status.lx"),
              "In (Byte): 0.00 KB\r\nOut (Byte): 0.50 KB\r\nIn (Byte): 1.00 KB\r\nOut (Byte): 1.50 KB\r\n");
    // Shorter than the file before it, so any tail left of the old text would show.
    ASSERT_EQ(WriteStatusFile(Blocks(1, "MB"), 1), std::nullopt);
    EXPECT_EQ(FileContent("Status.lx"), "In (Byte): 0.00 MB\r\nOut (Byte): 0.50 MB\r\n");
    ASSERT_EQ(WriteStatusFile(Blocks(0, "B"), 0), std::nullopt);
    // No blocks give an empty file, not a missing one: FileContent returns an optional, and one
    // without a value would not equal "".
    EXPECT_EQ(FileContent("Status.lx"), "");
    EXPECT_TRUE(Others().empty());
}

TEST_F(StatusFileWriter, AReaderHoldingTheFileKeepsItWholeUntilItLetsGo)
{
    // Windows moves a new file over one whose every opener shares deletion; Wine over none.
    const struct {
        const char* reader;
        DWORD share;
    } readers[] = {
        {"File.ReadAllText", FILE_SHARE_READ},
        {"share mode 0", 0},
        {"fopen", FILE_SHARE_READ | FILE_SHARE_WRITE},
        {"full sharing", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
    };
    const std::string old = "In (Byte): 0.00 B\r\nOut (Byte): 0.50 B\r\n";
    const std::string next = "In (Byte): 0.00 KB\r\nOut (Byte): 0.50 KB\r\n";
    for (const auto& r : readers) {
        SCOPED_TRACE(r.reader);
        // Each round starts from the "B" text, because the round before left the "KB" text behind.
        // It also gives the reader a file to open.
        ASSERT_EQ(ReplaceStatusFile(Blocks(1, "B"), 1).end, StatusFileEnd::Replaced);
        Reader reader(r.share);
        ASSERT_TRUE(reader.open());
        bool replaced = false;
        // Three tries under one hold show that a held file stays held and that nothing piles up
        // beside it. A successful replacement ends the loop.
        for (int refresh = 0; refresh < 3 && !replaced; ++refresh) {   // and so in every refresh while it holds on
            const StatusFileResult held = ReplaceStatusFile(Blocks(1, "KB"), 1);
            // Success is accepted only if the reader shares deletion. Under any other mode a
            // Replaced result leaves this false, and the assertion below then fails.
            replaced = held.end == StatusFileEnd::Replaced && (r.share & FILE_SHARE_DELETE) != 0;
            if (!replaced) {
                ASSERT_EQ(held.end, StatusFileEnd::Held) << held.reason;
                EXPECT_EQ(held.reason, "Cannot write \"Status.lx\": replace: " +
                                           SystemErrorText(ERROR_SHARING_VIOLATION) + " (folder \"" +
                                           folder_.string() + "\")");
            }
            EXPECT_TRUE(Others().empty());
        }
        reader.Close();
        // A reader that lets no one else read it is let go of before the file can be read.
        EXPECT_EQ(FileContent("Status.lx"), replaced ? next : old);
        // The same call that was held goes through as soon as the handle is closed.
        EXPECT_EQ(ReplaceStatusFile(Blocks(1, "KB"), 1).end, StatusFileEnd::Replaced);
        EXPECT_EQ(FileContent("Status.lx"), next);
        EXPECT_TRUE(Others().empty());
    }
    // Where the hold cannot be told apart, it is a failure.
    Reader reader(FILE_SHARE_READ);
    ASSERT_TRUE(reader.open());
    // WriteStatusFile returns only an optional message and has no separate answer for a held file,
    // unlike ReplaceStatusFile.
    const auto failure = WriteStatusFile(Blocks(1, "MB"), 1);
    ASSERT_TRUE(failure.has_value());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(failure->rfind("Cannot write \"Status.lx\": replace: ", 0), 0u) << *failure;
    reader.Close();
    EXPECT_EQ(FileContent("Status.lx"), next);
}

TEST_F(StatusFileWriter, AFolderOrAReadOnlyFileInTheWayIsAFailureThatLeavesItAsItWas)
{
    // Both obstacles end in the same system error. The words between this text and the folder tell
    // them apart.
    const std::string denied = "Cannot write \"Status.lx\": replace: " + SystemErrorText(ERROR_ACCESS_DENIED);
    const std::string folder = " (folder \"" + folder_.string() + "\")";

    fs::create_directory("Status.lx");
    StatusFileResult result = ReplaceStatusFile(Blocks(1, "B"), 1);
    EXPECT_EQ(result.end, StatusFileEnd::Failed);
    EXPECT_EQ(result.reason, denied + ": a folder has that name" + folder);
    EXPECT_TRUE(fs::is_directory("Status.lx"));
    EXPECT_TRUE(Others().empty());
    // The empty folder has to go before a file can take its name.
    fs::remove("Status.lx");

    ASSERT_EQ(ReplaceStatusFile(Blocks(1, "B"), 1).end, StatusFileEnd::Replaced);
    ASSERT_TRUE(::SetFileAttributesW(L"Status.lx", FILE_ATTRIBUTE_READONLY));
    result = ReplaceStatusFile(Blocks(1, "KB"), 1);
    EXPECT_EQ(result.end, StatusFileEnd::Failed);
    EXPECT_EQ(result.reason, denied + ": the file is read-only" + folder);
    EXPECT_EQ(FileContent("Status.lx"), "In (Byte): 0.00 B\r\nOut (Byte): 0.50 B\r\n");
    // The attribute is still set, so the failed attempt did not clear it. The test clears it
    // itself at the end, so that the folder can be removed.
    EXPECT_NE(::GetFileAttributesW(L"Status.lx") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(Others().empty());
    ::SetFileAttributesW(L"Status.lx", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(StatusFileWriter, TextBeyondAsciiIsInTheAnsiCodePage)
{
    // A no-break space as the thousands separator, as in many European locales.
    LineList list;
    // One whole block as the list holds it, of which only the In and Out lines are expected in the
    // file.
    list.Add("Description: if0");
    list.Add("MAC-adress: 00-00-00-00-00-00");
    list.Add("In (Byte): 1\u00A0" "004,14 KB");
    list.Add("Out (Byte): 0,00 B");
    list.Add("-------------------------------------------------");
    list.Add("IP = 192.0.2.5, \n\r");
    const struct {
        UINT codePage;
        const char* space;
    } pages[] = {{1252, "\xA0"}, {1251, "\xA0"}, {1250, "\xA0"}, {65001, "\xC2\xA0"}};
    // The code page belongs to the system, not to the test. The no-break space is the single byte
    // A0 in the three Windows pages listed and C2 A0 in UTF-8, page 65001. On any other page the
    // test is skipped.
    const UINT page = ::GetACP();
    const auto known = std::find_if(std::begin(pages), std::end(pages), [&](const auto& p) { return p.codePage == page; });
    if (known == std::end(pages))
        GTEST_SKIP() << "no expectation for ANSI code page " << page;
    ASSERT_EQ(WriteStatusFile(list, 1), std::nullopt);
    EXPECT_EQ(FileContent("Status.lx"), std::string("In (Byte): 1") + known->space + "004,14 KB\r\nOut (Byte): 0,00 B\r\n");
}
