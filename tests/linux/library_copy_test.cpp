// Loading the interface-table library from a copy of the file as it is now.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <link.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "iftable/iftable.h"
#include "netquery/linux/library_copy.h"
#include "tests/support/fake_table.h"
#include "tests/support/file_content.h"
#include "tests/support/temp_dir.h"

using namespace vesparo::iftable;
using vesparo::LoadCurrentCopy;
using vesparo::LoadedCopy;
using vesparo::testing::FileContent;
using vesparo::testing::FixtureLibrary;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kSmall = 1536;   // what fixtures/fixed-small reads
constexpr std::uint64_t kLarge = 2560;   // fixtures/fixed-large

// What the library behind `handle` reads as the first row's received bytes.
std::uint64_t Received(void* handle)
{
    auto* getIfTable = reinterpret_cast<decltype(&GetIfTable)>(::dlsym(handle, "GetIfTable"));
    if (getIfTable == nullptr)
        return 0;
    std::vector<std::uint64_t> buffer(IfTableSize(4) / 8 + 1);
    auto size = static_cast<std::uint32_t>(buffer.size() * 8);
    auto* table = reinterpret_cast<MIB_IFTABLE*>(buffer.data());
    return getIfTable(table, &size, 0) == NO_ERROR && table->dwNumEntries == 1 ? table->table[0].InOctets : 0;
}

void WriteInPlace(const fs::path& to, const std::string& content)
{
    const int fd = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
}

// The start of an ELF object of the word size this program is not.
std::string OtherWordSizeHeader()
{
    std::string bytes(256, '\0');
    const char ident[] = {0x7F, 'E', 'L', 'F', sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64, ELFDATA2LSB, EV_CURRENT};
    std::copy(std::begin(ident), std::end(ident), bytes.begin());
    bytes[16] = ET_DYN;
    return bytes;
}

// Where the object in `bytes` keeps its section table, which linkers put after everything else.
std::size_t SectionTableOffset(const std::string& bytes)
{
    ElfW(Ehdr) header;
    std::memcpy(&header, bytes.data(), sizeof(header));
    return header.e_shoff;
}

// A handle that is closed at the end of the scope, as a cycle closes its own.
struct Handle {
    explicit Handle(LoadedCopy loaded) : copy(std::move(loaded)) {}
    ~Handle()
    {
        if (copy.handle != nullptr)
            ::dlclose(copy.handle);
    }
    LoadedCopy copy;
};

class LibraryCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vesparo::ReleaseResidentCopies();
        fs::copy_file(FixtureLibrary("fixed-small"), library);
    }
    vesparo::testing::TempDir folder;
    fs::path library = folder.path() / "libvesparo-iftable.so";
};

}  // namespace

TEST_F(LibraryCopyTest, UnchangedFileKeepsItsCopy)
{
    Handle first(LoadCurrentCopy(library));
    Handle second(LoadCurrentCopy(library));
    ASSERT_NE(first.copy.handle, nullptr) << first.copy.reason;
    EXPECT_EQ(second.copy.handle, first.copy.handle);
    EXPECT_EQ(Received(second.copy.handle), kSmall);
}

TEST_F(LibraryCopyTest, ChangedFileIsCopiedAgainAndTheOldCopyStaysIntact)
{
    const std::string large = FileContent(FixtureLibrary("fixed-large")).value();
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"copied over in place", [&] { WriteInPlace(library, large); }},
        {"renamed over", [&] {
             fs::copy_file(FixtureLibrary("fixed-large"), folder.path() / "new.so");
             fs::rename(folder.path() / "new.so", library);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vesparo::ReleaseResidentCopies();
        fs::remove(library);
        fs::copy_file(FixtureLibrary("fixed-small"), library);
        Handle before(LoadCurrentCopy(library));
        ASSERT_EQ(Received(before.copy.handle), kSmall);
        c.change();
        // The first look after the change sees a file that may still be being written.
        Handle seen(LoadCurrentCopy(library));
        EXPECT_EQ(Received(seen.copy.handle), kSmall);
        Handle after(LoadCurrentCopy(library));
        ASSERT_NE(after.copy.handle, nullptr) << after.copy.reason;
        EXPECT_EQ(Received(after.copy.handle), kLarge);
        EXPECT_FALSE(vesparo::StillCurrent(library, before.copy));
        EXPECT_TRUE(vesparo::StillCurrent(library, after.copy));
        // Still held (a cycle under way): what it runs has not changed under it.
        EXPECT_EQ(Received(before.copy.handle), kSmall);
    }
}

TEST_F(LibraryCopyTest, FilesThatCannotBeLoadedSaySoNamingTheFile)
{
    Handle loaded(LoadCurrentCopy(library));
    ASSERT_NE(loaded.copy.handle, nullptr);
    const std::string real = FileContent(vesparo::testing::BinDirectory() + "/libvesparo-iftable.so").value();
    const struct {
        const char* what;
        std::function<void()> change;
        const char* reason;
    } cases[] = {
        {"removed", [&] { fs::remove(library); }, ": cannot open shared object file: No such file or directory"},
        // Caught while being copied over: its segments reach past its end, and the loader
        // would fault on them.
        {"cut short", [&] { WriteInPlace(library, {real.begin(), real.begin() + 4096}); }, ": the file is cut short"},
        // Every part the loader maps is there, but the tables at the end are not yet.
        {"cut short before its section table", [&] { WriteInPlace(library, real.substr(0, SectionTableOffset(real))); },
         ": the file is cut short"},
        {"not a library", [&] { WriteInPlace(library, {'h', 'i', '\n'}); }, ": file too short"},
        // A library of the other word size is the loader's to name, not a file cut short.
        {"another word size", [&] { WriteInPlace(library, OtherWordSizeHeader()); }, ": wrong ELF class"},
        // Read without end, never, or only at a cost in every cycle: none is copied.
        {"a FIFO", [&] { fs::remove(library); ASSERT_EQ(::mkfifo(library.c_str(), 0600), 0); }, ": not a regular file"},
        {"a device", [&] { fs::remove(library); fs::create_symlink("/dev/zero", library); }, ": not a regular file"},
        {"far too large", [&] { fs::resize_file(library, std::uintmax_t{1} << 31); }, ": too large to be the library"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!fs::exists(library))
            fs::copy_file(FixtureLibrary("fixed-small"), library);
        c.change();
        Handle failed(LoadCurrentCopy(library));
        EXPECT_EQ(failed.copy.handle, nullptr);
        EXPECT_EQ(failed.copy.reason.rfind(library.string() + ": ", 0), 0u) << failed.copy.reason;
        EXPECT_NE(failed.copy.reason.find(c.reason), std::string::npos) << failed.copy.reason;
        fs::remove(library);
    }
}

TEST_F(LibraryCopyTest, HalfCopiedOverTheLastGoodCopyServesUntilTheCopyEnds)
{
    Handle first(LoadCurrentCopy(library));
    ASSERT_EQ(Received(first.copy.handle), kSmall);
    const std::string large = FileContent(FixtureLibrary("fixed-large")).value();
    const std::string small = FileContent(FixtureLibrary("fixed-small")).value();
    // What the looks find while `cp` or `dd conv=notrunc` writes over the file: emptied, then
    // part of the new content; or the new content's start over the old's rest, the same size
    // each time, so that only the times tell the writes apart.
    std::string mixed = small;
    std::copy(large.begin(), large.begin() + 4096, mixed.begin());
    const std::string during[] = {"", large.substr(0, 4096), large.substr(0, 8192), mixed};
    for (const std::string& content : during) {
        SCOPED_TRACE(content.size());
        WriteInPlace(library, content);
        Handle seen(LoadCurrentCopy(library));
        ASSERT_NE(seen.copy.handle, nullptr) << seen.copy.reason;
        EXPECT_EQ(Received(seen.copy.handle), kSmall);
    }
    // Caught still in the middle of the writing: the part-written file is not loaded.
    for (int look = 0; look < 3; ++look) {
        Handle seen(LoadCurrentCopy(library));
        ASSERT_NE(seen.copy.handle, nullptr) << seen.copy.reason;
        EXPECT_EQ(Received(seen.copy.handle), kSmall) << "look " << look;
    }
    WriteInPlace(library, large);
    Handle changed(LoadCurrentCopy(library));
    EXPECT_EQ(Received(changed.copy.handle), kSmall);
    Handle after(LoadCurrentCopy(library));
    EXPECT_EQ(Received(after.copy.handle), kLarge);
}

// Each new content of the file is a new copy; the copy before it must really go once released,
// or a file that is touched now and then would cost a descriptor and a mapping each time, for
// as long as the program runs.
TEST_F(LibraryCopyTest, ReleasedCopiesOfTheRealLibraryGo)
{
    fs::remove(library);
    fs::copy_file(vesparo::testing::BinDirectory() + "/libvesparo-iftable.so", library);
    const auto descriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    const auto copiesMapped = [] {
        std::ifstream maps("/proc/self/maps");
        std::set<std::string> copies;   // by inode
        for (std::string line; std::getline(maps, line);) {
            std::istringstream fields(line);
            std::string range, permissions, offset, device, inode, name;
            fields >> range >> permissions >> offset >> device >> inode >> name;
            if (name.rfind("/memfd:libvesparo-iftable", 0) == 0)
                copies.insert(inode);
        }
        return copies;
    };
    // The copies of other tests' libraries in this process stay as long as their files are
    // used; only this file's copies are counted.
    const std::set<std::string> others = copiesMapped();
    const auto ownCopiesMapped = [&] {
        std::size_t own = 0;
        for (const std::string& copy : copiesMapped())
            own += others.count(copy) == 0 ? 1 : 0;
        return own;
    };
    std::ptrdiff_t before = 0;
    for (int change = 0; change < 20; ++change) {
        SCOPED_TRACE(change);
        for (int look = 0; look < 2; ++look) {   // the second takes the changed file
            Handle loaded(LoadCurrentCopy(library));
            ASSERT_NE(loaded.copy.handle, nullptr) << loaded.copy.reason;
            Received(loaded.copy.handle);   // a whole read, as a cycle makes
        }
        if (change == 0)
            before = descriptors();
        EXPECT_EQ(descriptors(), before);
        EXPECT_LE(ownCopiesMapped(), 1u);
        // New content, as far as anyone can tell without reading it: a later modification time.
        fs::last_write_time(library, fs::last_write_time(library) + std::chrono::seconds(1));
    }
}
