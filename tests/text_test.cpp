/*
 * Checks the text helpers by comparing their output with exact expected strings, mostly from
 * tables of input and result. The byte count tests go through Bytes, and their longer tables
 * through ExpectTexts; the other tests call their formatter directly. The counts sit on either
 * side of the points where the unit, the rounding or the digit grouping changes. The address line
 * tests cover both directions: joining addresses into one text and splitting such a text into
 * rows.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "text/address_line.h"
#include "text/byte_count.h"
#include "text/hardware_address.h"
#include "text/ipv4_address.h"
#include "text/number_separators.h"

using namespace vesparo;

namespace {

std::string Bytes(std::uint64_t count, const NumberSeparators& separators = {})
{
    // Starts with old content so that a formatter which appended to its output instead of
    // replacing it would fail.
    std::string text = "stale";
    FormatByteCount(count, separators, text);
    return text;
}

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = KiB * 1024;
constexpr std::uint64_t GiB = MiB * 1024;
constexpr std::uint64_t TiB = GiB * 1024;
constexpr std::uint64_t PiB = TiB * 1024;
// 16 EiB is 2^64, one more than a std::uint64_t can hold, so no larger unit is needed.
constexpr std::uint64_t EiB = PiB * 1024;

struct CountText {
    std::uint64_t count;
    const char* text;
};

void ExpectTexts(std::span<const CountText> cases)
{
    // The raw count is printed on failure, to show which row of the table broke.
    for (const auto& c : cases)
        EXPECT_EQ(Bytes(c.count), c.text) << c.count;
}

}  // namespace

TEST(FormatByteCount, UnitBoundsWithPointAndComma)
{
    // The unit is chosen before rounding: MiB - 1 is still below 1 MB, so it is divided by 1024,
    // gives 1023.999 and shows as 1,024.00 KB rather than 1.00 MB.
    const CountText cases[] = {
        {0, "0.00 B"},
        {1, "1.00 B"},
        {1023, "1,023.00 B"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {MiB - 1, "1,024.00 KB"},
        {MiB, "1.00 MB"},
        {GiB - 1, "1,024.00 MB"},
        {GiB, "1.00 GB"},
        {TiB - 1, "1,024.00 GB"},
        {TiB, "1.00 TB"},
        {PiB - 1, "1,024.00 TB"},
        {PiB, "1.00 PB"},
        {EiB - 1, "1,024.00 PB"},
        {EiB, "1.00 EB"},
        {UINT64_MAX, "16.00 EB"},
        {5 * GiB + 512 * MiB, "5.50 GB"},
        {1'000'000'000'000'000'000ull, "888.18 PB"},
    };
    ExpectTexts(cases);
}

TEST(FormatByteCount, RoundsHalfAwayFromZeroExactly)
{
    // 1.005 KB is 1029.12 bytes: not representable, so only exact hundredths can tell the halves.
    EXPECT_EQ(Bytes(1029), "1.00 KB");     // 1.00488...
    EXPECT_EQ(Bytes(1034), "1.01 KB");     // 1.009765...
    // 1152 / 1024 lies exactly between 1.12 and 1.13. Rounding halves to the even digit would give
    // 1.12, so this line tells the two rules apart.
    EXPECT_EQ(Bytes(1024 + 1024 / 8), "1.13 KB");   // 1.125 exactly: half goes up
    EXPECT_EQ(Bytes(1024 + 3 * 1024 / 8), "1.38 KB");   // 1.375 exactly
    EXPECT_EQ(Bytes(MiB + MiB / 8), "1.13 MB");
    EXPECT_EQ(Bytes(1023 * KiB + 1019), "1,024.00 KB");   // 1023.995... rounds into the next thousand
}

// The pairs differ by one byte. 1048570 is 1023 KB and 1018 bytes, and 1018 / 1024 = 0.9941 gives
// .99; one byte more gives 0.9951, which rounds up to the next whole number.
TEST(FormatByteCount, HalvesAndCarriesAtEveryUnitUpToTheLargestCount)
{
    // Per unit: just below and at an exact half of a hundredth (1.125), and just below and at the
    // count that rounds up into 1,024.00. At the exabyte unit the remainder times 100 needs more
    // than 64 bits.
    const CountText cases[] = {
        {1151, "1.12 KB"},
        {1152, "1.13 KB"},
        {1048570, "1,023.99 KB"},
        {1048571, "1,024.00 KB"},
        {1179647, "1.12 MB"},
        {1179648, "1.13 MB"},
        {1073736581, "1,023.99 MB"},
        {1073736582, "1,024.00 MB"},
        {1207959551, "1.12 GB"},
        {1207959552, "1.13 GB"},
        {1099506259066, "1,023.99 GB"},
        {1099506259067, "1,024.00 GB"},
        {1236950581247, "1.12 TB"},
        {1236950581248, "1.13 TB"},
        {1125894409284485, "1,023.99 TB"},
        {1125894409284486, "1,024.00 TB"},
        {1266637395197951, "1.12 PB"},
        {1266637395197952, "1.13 PB"},
        {1152915875107312762ull, "1,023.99 PB"},
        {1152915875107312763ull, "1,024.00 PB"},
        {1297036692682702847ull, "1.12 EB"},
        {1297036692682702848ull, "1.13 EB"},
        {17437937757178560511ull, "15.12 EB"},
        {17437937757178560512ull, "15.13 EB"},   // 15.125 EB
        {UINT64_MAX - EiB / 2, "15.50 EB"},
        {18440979466186517381ull, "15.99 EB"},
        {18440979466186517382ull, "16.00 EB"},
        {UINT64_MAX, "16.00 EB"},
        {4 * GiB - 1, "4.00 GB"},
        {4 * GiB + GiB / 8, "4.13 GB"},
    };
    ExpectTexts(cases);
}

TEST(FormatByteCount, LocaleSeparators)
{
    // The first string is the decimal separator and the second the one between thousands.
    const NumberSeparators german{",", "."};
    EXPECT_EQ(Bytes(0, german), "0,00 B");
    EXPECT_EQ(Bytes(1023, german), "1.023,00 B");
    EXPECT_EQ(Bytes(1536, german), "1,50 KB");

    // Separators are strings, not single characters, so a multibyte one must come through whole.
    // 999 has no thousands group and must show none of it.
    const NumberSeparators narrowSpace{",", "\u202F"};   // three bytes in UTF-8
    EXPECT_EQ(Bytes(GiB - 1, narrowSpace), "1\u202F024,00 MB");
    EXPECT_EQ(Bytes(999, narrowSpace), "999,00 B");
}

TEST(FormatHardwareAddress, Lengths)
{
    // Length 0 gives six zero bytes whatever the buffer holds: its second byte is 1A, yet 00 is
    // expected. Lengths above 8 are cut to the array's eight bytes, so even UINT32_MAX must not
    // read past it.
    const std::uint8_t address[8] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0xF0, 0x0F};
    const std::uint8_t ff[8] = {0xFF};
    EXPECT_EQ(FormatHardwareAddress(address, 0), "00-00-00-00-00-00");
    EXPECT_EQ(FormatHardwareAddress(ff, 1), "FF");
    EXPECT_EQ(FormatHardwareAddress(address, 6), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(FormatHardwareAddress(address, 8), "00-1A-2B-3C-4D-5E-F0-0F");
    EXPECT_EQ(FormatHardwareAddress(address, 9), "00-1A-2B-3C-4D-5E-F0-0F");
    EXPECT_EQ(FormatHardwareAddress(address, UINT32_MAX), "00-1A-2B-3C-4D-5E-F0-0F");
}

TEST(FormatIPv4Address, EveryByteWithoutLeadingZeros)
{
    // Mixes one, two and three digit bytes, with both ends of the range, so padding or a signed
    // byte would show.
    const struct {
        std::array<std::uint8_t, 4> address;
        const char* text;
    } cases[] = {
        {{0, 0, 0, 0}, "0.0.0.0"},
        {{127, 0, 0, 1}, "127.0.0.1"},
        {{10, 9, 99, 100}, "10.9.99.100"},
        {{255, 255, 255, 255}, "255.255.255.255"},
        {{192, 0, 2, 7}, "192.0.2.7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatIPv4Address(c.address), c.text);
}

TEST(FormatAddressLine, EveryEntryKeptLoopbackShownAsLocalhost)
{
    const struct {
        std::vector<std::string> addresses;
        std::string line;
    } cases[] = {
        {{}, ""},
        {{"192.0.2.5"}, "IP = 192.0.2.5, \n\r"},
        {{"192.0.2.5", "127.0.0.1"}, "IP = 192.0.2.5, \n\rIP = \"localhost\", \n\r"},
        {{"127.0.0.1", "198.51.100.2"}, "IP = \"localhost\", \n\rIP = 198.51.100.2, \n\r"},
        {{"10.0.0.1", "10.0.0.2", "10.0.0.3"}, "IP = 10.0.0.1, \n\rIP = 10.0.0.2, \n\rIP = 10.0.0.3, \n\r"},
        {{"127.0.0.2"}, "IP = 127.0.0.2, \n\r"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatAddressLine(c.addresses), c.line);
}

TEST(AddressLineRows, OneRowPerAddressAndOnlyAtLineFeedCarriageReturn)
{
    using Rows = std::vector<std::string_view>;
    // A terminator at the end opens no further row, so two terminators give two empty rows, not
    // three. Text after the last terminator still counts as a row, and an empty line gives one
    // empty row rather than none.
    const struct {
        std::string_view line;
        Rows rows;
    } cases[] = {
        {"", {""}},
        {"IP = 192.0.2.5, \n\r", {"IP = 192.0.2.5, "}},
        {"IP = \"localhost\", \n\rIP = 10.0.0.2, \n\r", {"IP = \"localhost\", ", "IP = 10.0.0.2, "}},
        {"a\n\rb", {"a", "b"}},
        {"a\r\nb\nc\rd", {"a\r\nb\nc\rd"}},   // only LF CR ends a row
        {"\n\r\n\r", {"", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddressLineRows(c.line), c.rows) << c.line;
}
