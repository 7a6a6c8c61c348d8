// IPHLPAPI.DLL comes from the system folder only: a copy planted beside the program and in its
// working directory, which a load by name would take, is never the one the table reads.

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

#include "tests/support/file_content.h"
#include "tests/support/program_folder.h"
#include "text/windows/system_error_text.h"

namespace fs = std::filesystem;

namespace {

// The probe copy's own name, so that a Wine setting for it touches no other program.
constexpr const wchar_t* kProbeName = L"vesparo-planted-probe.exe";

// Under Wine a DLL it has built in is loaded in place of a copy found elsewhere unless the
// settings say otherwise. This says so for the probe copy alone, so that a load by name takes
// the planted copy as Windows would; on Windows the key means nothing.
class PreferPlantedCopies {
public:
    PreferPlantedCopies()
    {
        const std::wstring key = std::wstring(L"Software\\Wine\\AppDefaults\\") + kProbeName + L"\\DllOverrides";
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key_, nullptr) !=
            ERROR_SUCCESS)
            key_ = nullptr;
        const wchar_t value[] = L"native,builtin";
        if (key_ != nullptr)
            ::RegSetValueExW(key_, L"iphlpapi", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value));
    }
    ~PreferPlantedCopies()
    {
        if (key_ != nullptr) {
            ::RegDeleteValueW(key_, L"iphlpapi");
            ::RegCloseKey(key_);
        }
    }
    PreferPlantedCopies(const PreferPlantedCopies&) = delete;
    PreferPlantedCopies& operator=(const PreferPlantedCopies&) = delete;

private:
    HKEY key_ = nullptr;
};

// Runs `program` with `argument` in `folder` and returns what it printed.
std::string Output(const fs::path& program, const std::wstring& argument, const fs::path& folder)
{
    const fs::path out = folder / "output.txt";
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    const HANDLE file = ::CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "cannot create " + out.string();
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = file;
    startup.hStdError = file;
    PROCESS_INFORMATION process{};
    std::wstring command = L"\"" + program.wstring() + L"\" " + argument;
    const BOOL started = ::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          folder.c_str(), &startup, &process);
    ::CloseHandle(file);
    if (!started)
        return "cannot start " + program.string() + ": " + vesparo::SystemErrorText(::GetLastError());
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    std::string text = vesparo::testing::FileContent(out).value_or("");
    std::erase(text, '\r');
    return text;
}

}  // namespace

TEST(SystemInterfaceTable, ACopyPlantedBesideTheProgramOrInItsWorkingDirectoryIsNeverLoaded)
{
    const fs::path bin = vesparo::testing::ProgramFolder();
    ASSERT_FALSE(bin.empty());
    const fs::path folder = fs::temp_directory_path() / ("vesparo-planted-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The probe runs from the folder that also holds the planted copy and is its working directory.
    const fs::path probe = folder / kProbeName;
    fs::copy_file(bin / "interface_probe.exe", probe);
    fs::copy_file(bin / "fixtures" / "planted" / "IPHLPAPI.dll", folder / "IPHLPAPI.dll");

    std::string control;
    std::string table;
    {
        const PreferPlantedCopies prefer;
        control = Output(probe, L"--by-name", folder);
        table = Output(probe, L"", folder);
    }
    fs::remove_all(folder);

    // A load by name takes the planted copy, so the plant is a real one here.
    ASSERT_EQ(control, "by-name 4242\n") << control;
    EXPECT_NE(table.find("row "), std::string::npos) << table;
    EXPECT_EQ(table.find("row 4242 "), std::string::npos) << table;
}
