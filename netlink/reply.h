#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <linux/netlink.h>

#include "netlink/message.h"

namespace vesparo::netlink {

// The errno value that a negative status of the kernel's stands for; a status no errno could
// give (INT_MIN, say, from a forged reply) reads as a protocol error.
inline int ErrnoFromStatus(int status)
{
    if (status < 0 && status > -4096)
        return -status;
    if (status > 0 && status < 4096)
        return status;
    return EPROTO;
}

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
                      F&& onMessage)
{
    constexpr std::size_t kHeader = sizeof(nlmsghdr);
    std::size_t offset = 0;
    while (size - offset >= kHeader) {
        nlmsghdr header;
        std::memcpy(&header, data + offset, kHeader);
        if (header.nlmsg_len < kHeader || header.nlmsg_len > size - offset)
            return {ReplyState::Failed, EBADMSG};

        const unsigned char* payload = data + offset + kHeader;
        const std::size_t payloadSize = header.nlmsg_len - kHeader;
        const std::size_t step = Align4(header.nlmsg_len);
        offset = step >= size - offset ? size : offset + step;

        if (header.nlmsg_seq != sequence)
            continue;
        if ((header.nlmsg_flags & NLM_F_DUMP_INTR) != 0)
            interrupted = true;

        if (header.nlmsg_type == NLMSG_DONE) {
            int status = 0;
            if (ReadStruct(payload, payloadSize, status) && status < 0)
                return {ReplyState::Failed, ErrnoFromStatus(status)};
            return {ReplyState::Done, 0};
        }
        if (header.nlmsg_type == NLMSG_ERROR) {
            int status = 0;
            if (!ReadStruct(payload, payloadSize, status))
                return {ReplyState::Failed, EBADMSG};
            if (status != 0)
                return {ReplyState::Failed, ErrnoFromStatus(status)};
            continue;   // an acknowledgement
        }
        if (header.nlmsg_type < NLMSG_MIN_TYPE)
            continue;   // NOOP, OVERRUN
        onMessage(Message{header.nlmsg_type, header.nlmsg_flags, payload, payloadSize});
    }
    return {ReplyState::More, 0};
}

}  // namespace vesparo::netlink
