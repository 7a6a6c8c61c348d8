#pragma once
// A refresh holds a few descriptors of its own at once (the library file, its in-memory copy and
// the loader's view of it, the netlink sockets, the new status file). Under a descriptor limit
// that leaves fewer free once the window is made, the first refresh would fail and the window
// stay open without refreshing; this says so before the window opens instead. A limit that
// passes can still stop the refreshing later (a library replaced while it runs needs one more),
// which then says so in one line as any refresh that fails does.
//
// Throws, naming the limit, when fewer than a refresh needs are free.
void CheckDescriptorsForRefreshing();
