// What Windows and the file's Properties read from vesparo.exe itself: the manifest, the
// version information and the PE header's versions, read back from the built program.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/program_folder.h"

namespace {

// Checks vesparo.exe as a file on disk, never starting it. The manifest and icon tests map it
// through ProgramImage and walk its resources, the version test asks the version API by path, and
// the header test parses the raw bytes. The expected version and Windows numbers come from
// VESPARO_EXPECTED_ macros set outside this code. ASSERT guards what later steps dereference,
// while EXPECT lets a test go on and report further differences. The tests share no state, so
// their order does not matter.
std::filesystem::path Program() { return vesparo::testing::ProgramFolder() / "vesparo.exe"; }

// The program's resources, without running it.
class ProgramImage {
public:
    // Mapping as a data file runs none of the program's code. A failed load leaves a null module,
    // which each test checks through get().
    ProgramImage() : module_(LoadLibraryExW(Program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    ~ProgramImage()
    {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }
    // A copy would hold the same module handle and free it a second time.
    ProgramImage(const ProgramImage&) = delete;
    ProgramImage& operator=(const ProgramImage&) = delete;
    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

// Called once for each resource name of the type, with the address of the caller's int in the last
// argument. Returning FALSE would end the enumeration at the first name and hide a second
// manifest.
BOOL CALLBACK CountName(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count)
{
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// Returns the manifest's bytes, or an empty string when there is none. The resource is not
// zero-terminated, so its length comes from SizeofResource, and the copy stays valid after the
// module is freed.
std::string Manifest(HMODULE module)
{
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));   // RT_MANIFEST
    if (found == nullptr)
        return {};
    HGLOBAL loaded = LoadResource(module, found);
    const auto* bytes = static_cast<const char*>(LockResource(loaded));
    return bytes != nullptr ? std::string(bytes, SizeofResource(module, found)) : std::string();
}

std::wstring VersionString(const std::vector<char>& info, const wchar_t* name)
{
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    // The length counts characters with the terminating zero: "Vesparo" gives 8, of which 7 are
    // copied. Refusing 0 here keeps the subtraction below from wrapping round.
    if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0)
        return {};
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);   // without the terminating zero
}

// Widens char by char without decoding, which is right for ASCII text such as a version number.
std::wstring Widen(const char* text) { return std::wstring(text, text + std::strlen(text)); }

TEST(ProgramResources, OneManifestRunsAsInvokerPerMonitorDpiAwareWithCommonControls6OnWindows7On)
{
    ProgramImage image;
    ASSERT_NE(image.get(), nullptr) << Program() << ": error " << GetLastError();
    // A second manifest (the tool chain's default one, say) would leave it open which one counts.
    int manifests = 0;
    EnumResourceNamesW(image.get(), MAKEINTRESOURCEW(24), &CountName, reinterpret_cast<LONG_PTR>(&manifests));
    EXPECT_EQ(manifests, 1);

    const std::string manifest = Manifest(image.get());
    ASSERT_FALSE(manifest.empty()) << "no manifest";
    for (const char* part : {
             R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
             R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
             R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>)",
             R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor</dpiAwareness>)",
             "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",   // Windows 7
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",   // Windows 10 and 11
             R"(version=")" VESPARO_EXPECTED_VERSION R"(.0")",
         })
        EXPECT_NE(manifest.find(part), std::string::npos) << "the manifest lacks " << part << ":\n" << manifest;
}

TEST(ProgramResources, VersionInformationNamesTheProductItsVersionAndCopyright)
{
    const std::wstring program = Program().wstring();
    DWORD ignored = 0;
    // The size is 0 on failure, which leaves the vector empty for the next check.
    std::vector<char> info(GetFileVersionInfoSizeW(program.c_str(), &ignored));
    ASSERT_FALSE(info.empty()) << "no version information: error " << GetLastError();
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root block's pointer leads into info's buffer, so info must outlive fixed. Here the
    // length is in bytes, not in characters as for the strings.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof *fixed);
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    // MAKELONG takes the low word first, hence minor before major: version 2.5 gives 0x00020005.
    // Below, the patch goes in the high word over a fourth part of 0, so patch 3 gives 0x00030000.
    const DWORD high = MAKELONG(VESPARO_EXPECTED_MINOR, VESPARO_EXPECTED_MAJOR);
    const DWORD low = MAKELONG(0, VESPARO_EXPECTED_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const std::wstring version = Widen(VESPARO_EXPECTED_VERSION);
    const struct {
        const wchar_t* name;
        std::wstring value;
    } strings[] = {
        {L"ProductName", L"Vesparo"},
        {L"ProductVersion", version},
        {L"FileVersion", version},
        {L"FileDescription", L"Vesparo network interface monitor"},
        {L"LegalCopyright", L"Copyright (c) 2026 The Vesparo developers"},
        {L"OriginalFilename", L"vesparo.exe"},
    };
    for (const auto& [name, value] : strings)
        EXPECT_EQ(VersionString(info, name), value) << name;
}

// The program's icon has a frame for each size the shell asks for at 100 to 200 % (16 to 64 px)
// and for Explorer's large views (256 px), each one the system picks for its size and can draw.
TEST(ProgramResources, IconHasAFrameForEverySizeTheShellAsksFor)
{
    const ProgramImage image;
    ASSERT_NE(image.get(), nullptr);
    HRSRC group = FindResourceW(image.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));   // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    auto* directory = static_cast<BYTE*>(LockResource(LoadResource(image.get(), group)));
    ASSERT_NE(directory, nullptr);
    // GRPICONDIR: reserved, type, count; then 14-byte entries: width, height (0 is 256), colours,
    // reserved, planes, bits per pixel, bytes, resource id.
    WORD count = 0;
    // Copied rather than read through a cast pointer, as a byte pointer promises no alignment for
    // a WORD.
    std::memcpy(&count, directory + 4, sizeof count);
    std::vector<int> widths;
    for (WORD i = 0; i < count; ++i) {
        // Entries follow the 6-byte header, so entry 2 starts at 6 + 28 = 34.
        const BYTE* entry = directory + 6 + 14 * i;
        WORD bits = 0;
        std::memcpy(&bits, entry + 6, sizeof bits);
        EXPECT_EQ(entry[0], entry[1]) << "frame " << i << " is not square";
        EXPECT_EQ(bits, 32) << "frame " << i;
        widths.push_back(entry[0] == 0 ? 256 : entry[0]);
    }
    // Compares order and count too: an added, missing or reordered frame fails.
    EXPECT_EQ(widths, (std::vector<int>{16, 20, 24, 32, 48, 64, 256}));

    for (const int size : {16, 20, 24, 32, 48, 64, 256}) {
        SCOPED_TRACE(size);
        // The lookup returns the best fit, not just an exact match, so it is the width list above
        // that shows each size has its own frame.
        const int id = LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(id, 0);
        HRSRC frame = FindResourceW(image.get(), MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));   // RT_ICON
        ASSERT_NE(frame, nullptr);
        auto* bytes = static_cast<BYTE*>(LockResource(LoadResource(image.get(), frame)));
        HICON icon = CreateIconFromResourceEx(bytes, SizeofResource(image.get(), frame), TRUE, 0x00030000, size, size,
                                              LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr) << "the frame cannot be drawn";
        ICONINFO info{};
        // GetIconInfo hands out new bitmaps that belong to the caller. DestroyIcon does not free
        // them, so both are deleted separately below.
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP colour{};
        GetObjectW(info.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(colour.bmWidth, size);
        EXPECT_EQ(colour.bmHeight, size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

TEST(ProgramResources, HeaderAsksForTheOldestSupportedWindows)
{
    std::ifstream file(Program(), std::ios::binary);
    // Without the extra parentheses round the first iterator this line would declare a function. A
    // file that cannot be opened gives an empty vector, which the size check stops.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), sizeof(IMAGE_DOS_HEADER));
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, bytes.data(), sizeof dos);
    ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
    // The optional header's version fields sit at the same place in the 32- and 64-bit forms.
    IMAGE_NT_HEADERS nt;
    // The offset comes from the file itself, so the end of the headers is checked before the copy
    // reads there.
    ASSERT_GE(bytes.size(), static_cast<std::size_t>(dos.e_lfanew) + sizeof nt);
    std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof nt);
    ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt.OptionalHeader.MajorOperatingSystemVersion, VESPARO_EXPECTED_WINDOWS_MAJOR);
    EXPECT_EQ(nt.OptionalHeader.MinorOperatingSystemVersion, VESPARO_EXPECTED_WINDOWS_MINOR);
    // Windows refuses to start a program whose subsystem version is newer than its own, so too
    // high a number here shuts out the oldest supported system.
    EXPECT_EQ(nt.OptionalHeader.MajorSubsystemVersion, VESPARO_EXPECTED_WINDOWS_MAJOR);
    EXPECT_EQ(nt.OptionalHeader.MinorSubsystemVersion, VESPARO_EXPECTED_WINDOWS_MINOR);
    // The GUI subsystem keeps Windows from opening a console window with the program.
    EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace
