// What the Linux window makes of a line: its bytes decoded with the locale's character set,
// each unit that would hide text or break the row drawn as a symbol (as the list model's row
// text does), and the address line cut into one row per address.
//
// Input: a byte choosing the character set, then the line's bytes; the same bytes, split at
// zero bytes, are also a list of addresses for the address line.
//
// Asserted beyond "no crash":
// - a single-byte character set gives one character per byte, whatever the byte;
// - well-formed UTF-8 decodes to itself; no set gives more UTF-16 units than bytes;
// - the drawn row holds no unit that hides text or breaks a line;
// - the address line's rows hold no LF CR pair, lie within the line and put together with
//   LF CR between them give the line back (less a final LF CR);
// - an address line made from addresses without an LF CR pair gives one row per address,
//   "IP = <address>, " (the loopback address as "localhost"), or one empty row for none.

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qt/locale_text.h"
#include "text/address_line.h"
#include "text/control_characters.h"
#include "text/utf8.h"

namespace {

void Trap(bool failed)
{
    if (failed)
        __builtin_trap();
}

struct CharacterSet {
    const char* name;
    bool singleByte;
};

constexpr std::array<CharacterSet, 9> kSets = {{
    {"UTF-8", false},
    {"ANSI_X3.4-1968", false},   // the C locale: read as UTF-8
    {"ISO-8859-1", true},
    {"ISO-8859-15", true},
    {"KOI8-R", true},
    {"CP1252", true},
    {"EUC-JP", false},
    {"GB18030", false},
    {"SHIFT_JIS", false},
}};

const LocaleDecoder& Decoder(std::size_t set)
{
    static std::array<std::unique_ptr<LocaleDecoder>, kSets.size()> decoders;
    if (!decoders[set])
        decoders[set] = std::make_unique<LocaleDecoder>(kSets[set].name);
    return *decoders[set];
}

bool WellFormedUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = vesparo::DecodeUtf8(text, i, c);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t set = data[0] % kSets.size();
    const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);

    const QString decoded = Decoder(set).Decode(line);
    if (kSets[set].singleByte)
        Trap(static_cast<std::size_t>(decoded.size()) != line.size());
    Trap(static_cast<std::size_t>(decoded.size()) > line.size());
    if (set <= 1 && WellFormedUtf8(line)) {
        const QByteArray back = decoded.toUtf8();
        Trap(std::string_view(back.constData(), static_cast<std::size_t>(back.size())) != line);
    }
    // The row text: at least as long as what it shows, its symbols printable ASCII, and every
    // unit shown as it is neither hides nor breaks text (the halves of a pair aside).
    QString row;
    std::vector<vesparo::RowUnit> kinds;
    vesparo::AppendRowText(std::u16string_view(reinterpret_cast<const char16_t*>(decoded.utf16()),
                                               static_cast<std::size_t>(decoded.size())),
                           [&](char16_t u, vesparo::RowUnit kind) {
                               row.append(QChar(u));
                               kinds.push_back(kind);
                           });
    Trap(row.size() < decoded.size());
    for (qsizetype i = 0; i < row.size(); ++i) {
        const char16_t u = row[i].unicode();
        if (kinds[static_cast<std::size_t>(i)] != vesparo::RowUnit::Text) {
            Trap(u < 0x20 || u > 0x7E);
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            Trap(i + 1 == row.size() || row[i + 1].unicode() < 0xDC00 || row[i + 1].unicode() > 0xDFFF);
            ++i;
        } else {
            Trap(vesparo::HidesOrBreaksText(u));
        }
    }

    constexpr std::string_view kBreak = "\n\r";
    const std::vector<std::string_view> rows = vesparo::AddressLineRows(line);
    Trap(rows.empty());
    std::string joined;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Trap(rows[i].find(kBreak) != std::string_view::npos);
        Trap(rows[i].data() < line.data() || rows[i].data() + rows[i].size() > line.data() + line.size());
        joined.append(i == 0 ? "" : kBreak).append(rows[i]);
    }
    Trap(joined != line && joined.append(kBreak) != line);

    std::vector<std::string> addresses;
    for (std::size_t start = 0; start < line.size();) {
        const std::size_t end = std::min(line.find('\0', start), line.size());
        addresses.emplace_back(line.substr(start, end - start));
        start = end + 1;
    }
    bool plain = true;
    for (const std::string& address : addresses)
        plain = plain && address.find(kBreak) == std::string::npos;
    if (plain) {
        const std::string made = vesparo::FormatAddressLine(addresses);
        const std::vector<std::string_view> shown = vesparo::AddressLineRows(made);
        Trap(shown.size() != std::max<std::size_t>(addresses.size(), 1));
        for (std::size_t i = 0; i < addresses.size(); ++i)
            Trap(shown[i] != "IP = " + (addresses[i] == "127.0.0.1" ? std::string("\"localhost\"") : addresses[i]) + ", ");
        if (addresses.empty())
            Trap(!shown[0].empty());
    }
    return 0;
}
