#pragma once
// "Status.lx": the In and Out lines of every interface block, for other programs to read.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "monitor/display_list.h"

namespace vesparo {

inline constexpr const char* kStatusFileName = "Status.lx";

// The file's bytes for the first `interfaces` blocks of `list`: each In line, then its Out
// line, each ending in CR LF.
std::string StatusFileContent(const DisplayList& list, std::size_t interfaces);

// Replaces "Status.lx" in the working directory with the content, so that a reader sees the
// whole old or the whole new file. When that fails, the old file stays as it was, nothing is
// left behind, and the result is the reason:
// "Cannot write "Status.lx": <step>: <why> (folder "<working directory>")".
// On Linux a replaced file of the user the program runs as keeps the old one's read and write
// bits; any other gets the mode of a new file (0666 less the umask), never an execute, setuid,
// setgid or sticky bit. A file the user may not write is a failure at step "open", left
// untouched. Where the folder lets no new file take the file's place (no write permission, or a
// sticky folder such as /tmp with another user's file) but the file itself may be written, and
// it is a regular file with no other hard link, it is written over in place instead: never
// emptied first, and cut to the new length last; a file with more links is a failure at step
// "rewrite", left untouched. A reader meanwhile may then find the new content's beginning followed
// by the rest of the old (a mix of the two, of the old length or longer), never an empty file;
// a rewrite that fails part way (step "rewrite", a full disk say) can leave such a mix.
// On Windows a file that another program holds open so that it cannot be replaced just now is
// such a failure too; ReplaceStatusFile tells that case apart.
[[nodiscard]] std::optional<std::string> WriteStatusFile(const DisplayList& list, std::size_t interfaces);

// What one replacement of the file came to.
enum class StatusFileEnd {
    Replaced,   // the new content is in place
    Held,       // another program holds the old file so that it cannot be replaced now: the old
                // file stays whole, and a later call replaces it once that program lets go
    Failed,     // any other failure: the old file stays as it was
};

struct StatusFileResult {
    StatusFileEnd end = StatusFileEnd::Replaced;
    std::string reason;   // as WriteStatusFile gives it; empty when Replaced

    StatusFileResult() = default;
    StatusFileResult(StatusFileEnd e, std::string why) : end(e), reason(std::move(why)) {}
    // WriteStatusFile's result: replaced, or failed for the reason given.
    StatusFileResult(std::optional<std::string> failure)   // NOLINT: converts on purpose
        : end(failure ? StatusFileEnd::Failed : StatusFileEnd::Replaced), reason(failure ? std::move(*failure) : "")
    {
    }
};

// WriteStatusFile with a file held by another program told apart from a failure. Only Windows
// lets a program hold a file so (by opening it without sharing it for deletion, or, under Wine,
// by having it open at all); on Linux a replacement is never held.
[[nodiscard]] StatusFileResult ReplaceStatusFile(const DisplayList& list, std::size_t interfaces);

}  // namespace vesparo
