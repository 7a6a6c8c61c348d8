#include "tests/support/wine.h"

#include <cstdlib>

#include "tests/support/file_content.h"

namespace vesparo::testing {

namespace {

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::optional<std::filesystem::path> WindowsProgram(const std::string& name, std::string& whyNot)
{
    const std::filesystem::path program = std::filesystem::path(VESPARO_WINDOWS_BIN_DIR) / name;
    if (!std::filesystem::exists(program)) {
        whyNot = "no Windows build of " + name + " at " + program.string() +
                 " (build it with cmake/mingw-w64-i686.cmake, or set VESPARO_WINDOWS_BIN_DIR)";
        return std::nullopt;
    }
    if (std::system("command -v wine >/dev/null 2>&1") != 0) {
        whyNot = "wine is not installed";
        return std::nullopt;
    }
    return program;
}

WineInNamespace::~WineInNamespace()
{
    // The prefix's server lingers for a few seconds after its last program; end it now so that
    // nothing outlives the namespace and the prefix can be removed.
    const std::string prefix = Quoted((prefix_.path() / "wine").string());
    // Best effort: a server already gone is what is wanted.
    [[maybe_unused]] const int status = std::system(("WINEPREFIX=" + prefix + " wineserver -k >/dev/null 2>&1; WINEPREFIX=" +
                                                     prefix + " wineserver -w >/dev/null 2>&1").c_str());
}

std::string WineInNamespace::Command(const std::filesystem::path& program, const std::filesystem::path& workingDirectory,
                                     const std::string& environment, const std::string& arguments) const
{
    // A UTF-8 locale, so that Wine hands link names to the program as the kernel holds them.
    return "cd " + Quoted(workingDirectory.string()) + " && env LC_ALL=C.UTF-8 " + environment + " " +
           Quoted(VESPARO_WINE_RUN) + " " + Quoted((prefix_.path() / "wine").string()) + " " +
           Quoted(program.string()) + " " + arguments;
}

void WineInNamespace::Start(const std::filesystem::path& program, const std::filesystem::path& workingDirectory,
                            const std::string& environment) const
{
    const std::filesystem::path log = output_.path() / "started.log";
    ns_.Exec("sh -c " + Quoted(Command(program, workingDirectory, environment, "") + " >" + Quoted(log.string()) +
                               " 2>&1 </dev/null &"));
}

std::string WineInNamespace::StartedOutput() const
{
    return FileContent(output_.path() / "started.log").value_or("");
}

std::string WineInNamespace::Run(const std::filesystem::path& program, const std::filesystem::path& workingDirectory,
                                 const std::string& arguments) const
{
    const std::filesystem::path out = output_.path() / "stdout";
    ns_.Exec("sh -c " + Quoted(Command(program, workingDirectory, "", arguments) + " >" + Quoted(out.string())));
    std::string text = FileContent(out).value_or("");
    std::erase(text, '\r');
    return text;
}

}  // namespace vesparo::testing
