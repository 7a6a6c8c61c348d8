#include "netquery/linux/library_trust.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vesparo {

namespace {

std::string Octal(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why one file or folder on the way could let another user change what is loaded, or nothing.
std::string WhyUntrusted(const std::string& path, const struct stat& info)
{
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return path + " belongs to user " + std::to_string(info.st_uid) +
               ", neither root nor the user the program runs as";
    // In a sticky folder others may add names but not rename or remove ours.
    if (S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0)
        return {};
    if ((info.st_mode & S_IWOTH) != 0)
        return path + " can be written by every user (mode " + Octal(info.st_mode) + ")";
    if ((info.st_mode & S_IWGRP) != 0)
        return path + " can be written by its group (mode " + Octal(info.st_mode) + ")";
    return {};
}

// The walk from the root down to `path`: a folder that others may write could have had anything
// below it swapped, so the first one that fails is the one to name. Sets `linked` and stops at a
// symbolic link, which is judged where it leads.
std::string WalkDown(const std::string& path, bool& linked)
{
    std::size_t end = 0;
    for (;;) {
        const std::string step = end == 0 ? "/" : path.substr(0, end);
        struct stat info {};
        if (::lstat(step.c_str(), &info) != 0)
            return {};
        if (S_ISLNK(info.st_mode)) {
            linked = true;
            return {};
        }
        if (const std::string why = WhyUntrusted(step, info); !why.empty())
            return "not loaded, since " + why;
        if (end == path.size())
            return {};
        end = path.find('/', end + 1);
        if (end == std::string::npos)
            end = path.size();
    }
}

}  // namespace

std::string WhyLibraryIsUntrusted(const std::string& path)
{
    // The program's own folder comes resolved from the kernel, so mostly one walk does; a path
    // through a link is resolved first and walked again.
    bool linked = false;
    if (std::string why = WalkDown(path, linked); !why.empty() || !linked)
        return why;
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        return {};
    linked = false;
    return WalkDown(real.get(), linked);
}

}  // namespace vesparo
