// The interface table from crafted dumps: GetIfTable's work (FillTable) with the link and
// statistics dumps replaced by a script, called with no buffer, with a buffer of exactly the
// size it asked for, one row short and a few rows too large.
//
// Input: records, one per dump call: [outcome][length, 2 bytes][messages]. Outcome bits 0-1:
// 0 or 3 the dump ends well, 1 it fails (EIO), 2 the dump is found inconsistent: its messages
// are handed over, the restart is called, and the next record is the repeat. The messages are
// netlink headers and payloads as the kernel lays them out (types and contents as the input
// has them). Every FillTable call replays the script from its start, as a kernel whose links
// stay as they are would.
//
// Asserted beyond "no crash":
// - with no buffer: ERROR_INSUFFICIENT_BUFFER and a size that holds whole rows, or
//   ERROR_GEN_FAILURE;
// - with a buffer of that size: NO_ERROR, unless a later dump failed or a second link dump
//   found more links; then, with a buffer one row short, ERROR_INSUFFICIENT_BUFFER and the same
//   size again;
// - a larger buffer, filled with junk beforehand, gives the same rows byte for byte;
// - rows in index order, at most the rows the buffer holds, hardware addresses of at most
//   8 bytes;
// - every description is "name" or "name (alias)" of a link message of the row's index, whole
//   when it fits in 256 bytes; otherwise a prefix of it at least 253 bytes long, cut where a
//   UTF-8 character starts (or 3 bytes back, or where one of its parts starts).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include "iftable/table_fill.h"

using namespace vesparo::iftable;

namespace {

using vesparo::netlink::DumpResult;
using vesparo::netlink::Message;

void Trap(bool failed)
{
    if (failed)
        __builtin_trap();
}

struct Record {
    int outcome;
    const unsigned char* data;
    std::size_t size;
};

std::vector<Record> records;

template <typename F>
void ForEachMessage(const Record& record, F&& f)
{
    for (std::size_t offset = 0; record.size - offset >= sizeof(nlmsghdr);) {
        nlmsghdr header;
        std::memcpy(&header, record.data + offset, sizeof(header));
        if (header.nlmsg_len < sizeof(header) || header.nlmsg_len > record.size - offset)
            return;
        f(Message{header.nlmsg_type, header.nlmsg_flags, record.data + offset + sizeof(header),
                  header.nlmsg_len - sizeof(header)});
        const std::size_t step = NLMSG_ALIGN(header.nlmsg_len);
        if (step >= record.size - offset)
            return;
        offset += step;
    }
}

// Replays the records from the first, one dump call after another.
struct ScriptedDumps {
    std::size_t next = 0;
    int calls = 0;
    bool failed = false;   // a dump call ended with an error

    DumpResult operator()(std::uint16_t, const void*, std::size_t, const std::function<void(const Message&)>& onMessage,
                          const std::function<void()>& onRestart)
    {
        ++calls;
        for (int attempt = 0;; ++attempt) {
            if (next == records.size())
                return {};
            const Record& record = records[next++];
            ForEachMessage(record, onMessage);
            if (record.outcome == 1) {
                failed = true;
                return {EIO, false};
            }
            if (record.outcome != 2 || attempt == 7)
                return {0, record.outcome == 2};
            onRestart();
        }
    }
};

// "name" or "name (alias)" as the link messages of the script spell them, with where the parts
// after the name start.
struct Described {
    std::uint32_t index;
    std::string text;
    std::size_t parts[3];
};

std::vector<Described> Descriptions()
{
    std::vector<Described> all;
    for (const Record& record : records)
        ForEachMessage(record, [&](const Message& message) {
            ifinfomsg info;
            if (message.type != RTM_NEWLINK || !vesparo::netlink::ReadStruct(message.payload, message.size, info) ||
                message.size < NLMSG_ALIGN(sizeof(info)))
                return;
            std::string_view name;
            std::string_view alias;
            const std::size_t header = NLMSG_ALIGN(sizeof(info));
            vesparo::netlink::ForEachAttribute(
                message.payload + header, message.size - header,
                [&](std::uint16_t type, const unsigned char* data, std::size_t size) {
                    const std::string_view text(reinterpret_cast<const char*>(data),
                                                strnlen(reinterpret_cast<const char*>(data), size));
                    if (type == IFLA_IFNAME)
                        name = text;
                    if (type == IFLA_IFALIAS)
                        alias = text;
                });
            Described described{static_cast<std::uint32_t>(info.ifi_index), std::string(name), {}};
            described.parts[0] = described.parts[1] = described.parts[2] = name.size();
            if (!alias.empty()) {
                described.parts[1] = name.size() + 2;
                described.parts[2] = name.size() + 2 + alias.size();
                described.text.append(" (").append(alias).append(")");
            }
            all.push_back(std::move(described));
        });
    return all;
}

bool FitsDescription(const MIB_IFROW& row, const Described& described)
{
    const auto* bytes = reinterpret_cast<const char*>(row.bDescr);
    const std::string_view shown(bytes, strnlen(bytes, MAXLEN_IFDESCR));
    if (described.index != row.dwIndex || described.text.compare(0, shown.size(), shown) != 0)
        return false;
    if (described.text.size() <= MAXLEN_IFDESCR)
        return shown.size() == described.text.size();
    const std::size_t cut = shown.size();
    const bool atCharacter = (static_cast<unsigned char>(described.text[cut]) & 0xC0) != 0x80;
    const bool atPart = std::find(std::begin(described.parts), std::end(described.parts), cut) != std::end(described.parts);
    return cut >= MAXLEN_IFDESCR - 3 && (atCharacter || atPart || cut == MAXLEN_IFDESCR - 3);
}

struct Filled {
    std::uint32_t status;
    std::uint32_t size;
    std::vector<MIB_IFROW> rows;
    ScriptedDumps dumps;
};

// FillTable over a buffer of `bytes` (none when `bytes` is 0), filled with `junk` beforehand.
Filled Fill(std::size_t bytes, unsigned char junk)
{
    Filled filled{};
    std::vector<std::uint64_t> words((bytes + 7) / 8 + 1);
    std::memset(words.data(), junk, words.size() * 8);
    auto* table = bytes == 0 ? nullptr : reinterpret_cast<MIB_IFTABLE*>(words.data());
    filled.size = static_cast<std::uint32_t>(bytes);
    filled.status = vesparo::iftable::FillTable(table, &filled.size, std::ref(filled.dumps));
    if (filled.status == NO_ERROR) {
        const std::size_t capacity = bytes < kIfTableHeaderSize ? 0 : (bytes - kIfTableHeaderSize) / sizeof(MIB_IFROW);
        Trap(table->dwNumEntries > capacity);
        filled.rows.assign(table->table, table->table + table->dwNumEntries);
    }
    return filled;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    records.clear();
    for (std::size_t at = 0; size - at >= 3;) {
        const int outcome = data[at] & 3;
        std::size_t length = data[at + 1] | static_cast<std::size_t>(data[at + 2]) << 8;
        at += 3;
        length = std::min(length, size - at);
        records.push_back({outcome, data + at, length});
        at += length;
    }

    const Filled asked = Fill(0, 0);
    if (asked.status == ERROR_GEN_FAILURE) {
        Trap(!asked.dumps.failed);
        return 0;
    }
    Trap(asked.status != ERROR_INSUFFICIENT_BUFFER || asked.size < IfTableSize(1) ||
         (asked.size - kIfTableHeaderSize) % sizeof(MIB_IFROW) != 0);
    const std::size_t rows = (asked.size - kIfTableHeaderSize) / sizeof(MIB_IFROW);

    const Filled exact = Fill(asked.size, 0xA5);
    if (exact.status != NO_ERROR) {
        // Only a dump after the first can change the outcome: the first is the same each time.
        Trap(exact.dumps.calls < 2);
        Trap(exact.status == ERROR_GEN_FAILURE ? !exact.dumps.failed
                                               : exact.status != ERROR_INSUFFICIENT_BUFFER || exact.dumps.calls < 3);
        return 0;
    }
    // The size asked for holds one row even for a dump of none: then no buffer is short of it.
    const Filled short1 = Fill(rows == 1 ? kIfTableHeaderSize : IfTableSize(rows - 1), 0x00);
    if (rows == 1 && short1.status == NO_ERROR)
        Trap(!short1.rows.empty() || !exact.rows.empty());
    else
        Trap(short1.status != ERROR_INSUFFICIENT_BUFFER || short1.size != asked.size);
    const Filled larger = Fill(IfTableSize(rows + 3), 0xFF);
    Trap(larger.status != NO_ERROR || larger.rows.size() != exact.rows.size());
    if (!exact.rows.empty())
        Trap(std::memcmp(larger.rows.data(), exact.rows.data(), exact.rows.size() * sizeof(MIB_IFROW)) != 0);

    const std::vector<Described> descriptions = Descriptions();
    for (std::size_t i = 0; i < exact.rows.size(); ++i) {
        const MIB_IFROW& row = exact.rows[i];
        Trap(i != 0 && row.dwIndex < exact.rows[i - 1].dwIndex);
        Trap(row.dwPhysAddrLen > MAXLEN_PHYSADDR);
        Trap(std::none_of(descriptions.begin(), descriptions.end(),
                          [&](const Described& d) { return FitsDescription(row, d); }));
    }
    return 0;
}
