#pragma once
// Telling the user, once, that a kernel reply ran past the bounds a dump keeps to.

namespace vesparo {

// Writes one line on standard error naming `what` (the link dump, the address dump) the first
// time in the process that any such reply ran past them; later ones are read as failed without
// a word, as the first was.
void NoteStalledReply(const char* what);

}  // namespace vesparo
