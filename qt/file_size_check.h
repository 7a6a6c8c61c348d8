#pragma once
// A file size limit (RLIMIT_FSIZE) bounds the files the program writes: the in-memory copy of the
// interface-table library it loads (library_copy.h) as well as the status file. Past the limit
// the kernel sends SIGXFSZ, whose default kills the process with a core dump and no word, so the
// program ignores it and a write past the limit fails with EFBIG, which a refresh reports as any
// failed copy or write.

// Ignores SIGXFSZ, whatever disposition the program was started with.
void IgnoreFileSizeSignal();

// Throws, naming the limit and the library's size, when the limit is below that size: no refresh
// could ever load the library. A limit that passes can still stop refreshing later (a larger
// library put in place, say), which then says so in one line as any refresh that fails does.
void CheckFileSizeForRefreshing();
