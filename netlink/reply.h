#pragma once

#include <cstddef>
#include <cstdint>

#include "netlink/message.h"

namespace vesparo::netlink {

enum class ReplyState { More, Done, Failed };

struct ChunkResult {
    ReplyState state = ReplyState::More;
    int error = 0;             // an errno value when Failed
};

// Walks the messages of one datagram of a dump reply, handing each data message to `onMessage`.
// Messages with another request's sequence number are skipped. NLMSG_DONE ends the reply, a
// non-zero NLMSG_ERROR fails it. `interrupted` is set when the kernel flags the dump as
// inconsistent (NLM_F_DUMP_INTR); the caller then dumps again.
template <typename F>
ChunkResult WalkChunk(const unsigned char* data, std::size_t size, std::uint32_t sequence, bool& interrupted,
                      F&& onMessage);

}  // namespace vesparo::netlink

#include "netlink/reply_impl.h"
