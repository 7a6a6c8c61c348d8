// The Windows status file writer in a folder of the test's own, with readers that hold the
// file open the way Windows programs do.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "monitor/status_file.h"
#include "tests/support/line_list.h"

using namespace vesparo;
namespace fs = std::filesystem;

namespace {

LineList Blocks(std::size_t n, const std::string& tag)
{
    LineList list;
    for (std::size_t i = 0; i < n; ++i) {
        // Appended, not "literal" + string: GCC 12 at -O3 warns wrongly about the latter.
        const std::string n = std::to_string(i);
        list.Add(std::string("Description: if").append(n));
        list.Add("MAC-adress: 00-00-00-00-00-00");
        list.Add(std::string("In (Byte): ").append(n).append(".00 ").append(tag));
        list.Add(std::string("Out (Byte): ").append(n).append(".50 ").append(tag));
        list.Add("-------------------------------------------------");
    }
    list.Add("IP = 192.0.2.5, \n\r");
    return list;
}

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Holds Status.lx open without letting it be deleted or replaced, as many readers do (the C
// runtime's fopen among them); with `share` FILE_SHARE_READ alone, not even written.
class Reader {
public:
    explicit Reader(DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE)
        : file_(::CreateFileW(L"Status.lx", GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr))
    {
    }
    ~Reader() { Close(); }
    bool open() const { return file_ != INVALID_HANDLE_VALUE; }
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
    EXPECT_EQ(Read("Status.lx"),
              "In (Byte): 0.00 KB\r\nOut (Byte): 0.50 KB\r\nIn (Byte): 1.00 KB\r\nOut (Byte): 1.50 KB\r\n");
    ASSERT_EQ(WriteStatusFile(Blocks(1, "MB"), 1), std::nullopt);
    EXPECT_EQ(Read("Status.lx"), "In (Byte): 0.00 MB\r\nOut (Byte): 0.50 MB\r\n");
    ASSERT_EQ(WriteStatusFile(Blocks(0, "B"), 0), std::nullopt);
    EXPECT_EQ(Read("Status.lx"), "");
    EXPECT_TRUE(Others().empty());
}

TEST_F(StatusFileWriter, WaitsOutAReaderThatLetsGoSoon)
{
    ASSERT_EQ(WriteStatusFile(Blocks(1, "B"), 1), std::nullopt);
    Reader reader;
    ASSERT_TRUE(reader.open());
    std::atomic<bool> done{false};
    std::thread letGo([&] {
        ::Sleep(15);
        reader.Close();
        done = true;
    });
    const auto failure = WriteStatusFile(Blocks(1, "KB"), 1);
    letGo.join();
    EXPECT_EQ(failure, std::nullopt) << *failure;
    EXPECT_EQ(Read("Status.lx"), "In (Byte): 0.00 KB\r\nOut (Byte): 0.50 KB\r\n");
    EXPECT_TRUE(Others().empty());
}

TEST_F(StatusFileWriter, AReaderThatHoldsOnGetsTheFileRewrittenInPlace)
{
    ASSERT_EQ(WriteStatusFile(Blocks(1, "B"), 1), std::nullopt);
    Reader reader;
    ASSERT_TRUE(reader.open());
    for (const char* unit : {"KB", "MB"}) {   // and so in every refresh while it holds on
        EXPECT_EQ(WriteStatusFile(Blocks(1, unit), 1), std::nullopt);
        EXPECT_EQ(Read("Status.lx"), std::string("In (Byte): 0.00 ") + unit + "\r\nOut (Byte): 0.50 " + unit + "\r\n");
        EXPECT_TRUE(Others().empty());
    }
}

TEST_F(StatusFileWriter, AReaderThatLetsNoOneWriteIsAFailureThatKeepsTheOldFileWhole)
{
    ASSERT_EQ(WriteStatusFile(Blocks(1, "B"), 1), std::nullopt);
    Reader reader(FILE_SHARE_READ);
    ASSERT_TRUE(reader.open());
    const auto failure = WriteStatusFile(Blocks(1, "KB"), 1);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->rfind("Cannot write \"Status.lx\": replace: ", 0), 0u) << *failure;
    reader.Close();
    EXPECT_EQ(Read("Status.lx"), "In (Byte): 0.00 B\r\nOut (Byte): 0.50 B\r\n");
    EXPECT_TRUE(Others().empty());
}

TEST_F(StatusFileWriter, TextBeyondAsciiIsInTheAnsiCodePage)
{
    // A no-break space as the thousands separator, as in many European locales.
    LineList list;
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
    const UINT page = ::GetACP();
    const auto known = std::find_if(std::begin(pages), std::end(pages), [&](const auto& p) { return p.codePage == page; });
    if (known == std::end(pages))
        GTEST_SKIP() << "no expectation for ANSI code page " << page;
    ASSERT_EQ(WriteStatusFile(list, 1), std::nullopt);
    EXPECT_EQ(Read("Status.lx"), std::string("In (Byte): 1") + known->space + "004,14 KB\r\nOut (Byte): 0,00 B\r\n");
}

TEST_F(StatusFileWriter, AFolderInTheWayIsAFailureAndLeavesNothingBehind)
{
    fs::create_directory("Status.lx");
    const auto failure = WriteStatusFile(Blocks(1, "B"), 1);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->rfind("Cannot write \"Status.lx\": replace: ", 0), 0u) << *failure;
    EXPECT_TRUE(fs::is_directory("Status.lx"));
    EXPECT_TRUE(Others().empty());
}
