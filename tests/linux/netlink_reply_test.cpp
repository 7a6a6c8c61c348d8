/*
 * Builds netlink datagrams in memory and runs them through WalkChunk, to pin down how a reply is
 * judged. Add and Status append messages to a Datagram, Walk passes its bytes on with the expected
 * sequence number and counts the messages handed to the callback, and the tests compare that count
 * with the resulting state, error and interruption flag. No socket is involved, so malformed
 * lengths and statuses can be tried as well.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <vector>

#include "netlink/reply.h"

using namespace vesparo::netlink;

namespace {

constexpr std::uint32_t kSequence = 41;
constexpr std::uint32_t kPort = 9000;   // the socket's, which the kernel's replies carry

// One datagram built message by message.
struct Datagram {
    std::vector<unsigned char> bytes;

    // nlmsg_len covers the header and payload but not the padding: the default payload gives 16 +
    // 4 = 20.
    Datagram& Add(std::uint16_t type, std::uint16_t flags = NLM_F_MULTI, std::uint32_t sequence = kSequence,
                  std::vector<unsigned char> payload = {0, 0, 0, 0})
    {
        nlmsghdr header{};
        header.nlmsg_len = static_cast<std::uint32_t>(sizeof(header) + payload.size());
        header.nlmsg_type = type;
        header.nlmsg_flags = flags;
        header.nlmsg_seq = sequence;
        header.nlmsg_pid = kPort;
        const auto* raw = reinterpret_cast<const unsigned char*>(&header);
        bytes.insert(bytes.end(), raw, raw + sizeof(header));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        // Pads to the 4-byte boundary where the next header has to start. Aligning the total size
        // is enough, because each earlier message was padded in the same way.
        bytes.resize(NLMSG_ALIGN(bytes.size()), 0);
        return *this;
    }

    // The status is the first int of the payload, both in an nlmsgerr and after NLMSG_DONE. It is
    // zero or a negative errno, while the walk's result carries the errno as a positive number.
    Datagram& Status(std::uint16_t type, int status)
    {
        std::vector<unsigned char> payload(sizeof(nlmsgerr), 0);
        std::memcpy(payload.data(), &status, sizeof(status));
        return Add(type, 0, kSequence, payload);
    }
};

struct Walked {
    ChunkResult result;
    bool interrupted = false;
    int messages = 0;
};

// The flag starts out false here, so a true one in the result was set by this walk.
Walked Walk(const Datagram& datagram)
{
    Walked walked;
    walked.result = WalkChunk(datagram.bytes.data(), datagram.bytes.size(), kSequence, walked.interrupted,
                              [&](const Message&) { ++walked.messages; });
    return walked;
}

}  // namespace

TEST(NetlinkReply, Chunks)
{
    // An NLMSG_ERROR with status 0 is an acknowledgement and the walk goes on after it. INT32_MIN
    // has no positive counterpart in an int, so it cannot be negated into an errno and is reported
    // as EPROTO.
    const struct {
        const char* what;
        Datagram datagram;
        ReplyState state;
        int error;
        int messages;
        bool interrupted;
    } cases[] = {
        {"data, then more to come", Datagram().Add(RTM_NEWLINK).Add(RTM_NEWLINK), ReplyState::More, 0, 2, false},
        {"data and done", Datagram().Add(RTM_NEWLINK).Status(NLMSG_DONE, 0), ReplyState::Done, 0, 1, false},
        {"another request's sequence is skipped",
         Datagram().Add(RTM_NEWLINK, NLM_F_MULTI, kSequence + 1).Add(RTM_NEWLINK), ReplyState::More, 0, 1, false},
        {"an interrupted dump is flagged",
         Datagram().Add(RTM_NEWLINK, NLM_F_MULTI | NLM_F_DUMP_INTR).Status(NLMSG_DONE, 0), ReplyState::Done, 0, 1, true},
        {"an error ends it", Datagram().Add(RTM_NEWLINK).Status(NLMSG_ERROR, -EPERM), ReplyState::Failed, EPERM, 1, false},
        {"an acknowledgement does not", Datagram().Status(NLMSG_ERROR, 0).Add(RTM_NEWLINK), ReplyState::More, 0, 1, false},
        {"done with an error", Datagram().Status(NLMSG_DONE, -EINTR), ReplyState::Failed, EINTR, 0, false},
        {"a forged status", Datagram().Status(NLMSG_ERROR, INT32_MIN), ReplyState::Failed, EPROTO, 0, false},
        {"noop and overrun are not data", Datagram().Add(NLMSG_NOOP).Add(NLMSG_OVERRUN), ReplyState::More, 0, 0, false},
    };
    for (const auto& c : cases) {
        const Walked walked = Walk(c.datagram);
        EXPECT_EQ(walked.result.state, c.state) << c.what;
        EXPECT_EQ(walked.result.error, c.error) << c.what;
        EXPECT_EQ(walked.messages, c.messages) << c.what;
        EXPECT_EQ(walked.interrupted, c.interrupted) << c.what;
    }
}

TEST(NetlinkReply, ImpossibleLengthsFailTheReply)
{
    // 0, 8 and 15 are shorter than the 16-byte header, and 4096 reaches far past the 20 bytes
    // present. A length of 0 would also keep a walk from ever moving on.
    for (std::uint32_t length : {0u, 8u, 15u, 4096u}) {
        Datagram datagram;
        datagram.Add(RTM_NEWLINK);
        // nlmsg_len is the first field of the header, so this overwrites the length and nothing
        // else.
        std::memcpy(datagram.bytes.data(), &length, sizeof(length));
        const Walked walked = Walk(datagram);
        EXPECT_EQ(walked.result.state, ReplyState::Failed) << length;
        EXPECT_EQ(walked.result.error, EBADMSG) << length;
        EXPECT_EQ(walked.messages, 0) << length;
    }
}
