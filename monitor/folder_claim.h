#pragma once
// One program writes "Status.lx" in a folder: two would replace each other's file ten times a
// second, and its readers would see the two alternate. The first program started in a working
// folder claims it; a second start in that folder finds the claim held and is to say so and end.
//
// A claim is a lock the system drops when its holder ends however it ends, so a crashed program
// leaves nothing that keeps the next one out. It lives in a folder of the user's own, which no
// other user can write: no one else can take or hold a claim in a user's name. So one user's
// claim does not keep out a program of another user in the same folder.

#include <memory>
#include <string>
#include <string_view>

namespace vesparo {

enum class FolderClaimEnd {
    Claimed,         // this program writes the folder's status file
    HeldByAnother,   // another program of this user holds the folder: the message says so
    Unavailable,     // no claim could be made (no private folder to hold it): run as before
};

struct FolderClaim {
    FolderClaimEnd end = FolderClaimEnd::Unavailable;
    // For HeldByAnother, one line naming the folder (escaped as StatusFileFailure escapes it).
    std::string message;
    // Holds the claim until the last copy goes.
    std::shared_ptr<void> hold;
};

// Claims the working folder (found by its identity on the disk, whatever path led to it).
FolderClaim ClaimWorkingFolder();

// The words of a claim held by another program, for the working folder named `folder`.
std::string FolderHeldMessage(std::string_view folder);

}  // namespace vesparo
