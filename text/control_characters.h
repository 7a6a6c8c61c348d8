#pragma once
// The characters that would hide text or break a line in two, which text from the system may
// hold: both windows draw them as symbols, and a locale's separator holding one is not used.

namespace vesparo {

// The C0 and C1 controls, DEL, and the line and paragraph separators.
constexpr bool HidesOrBreaksText(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Hands `append` the one or two code units that stand for `u` on a row: the control pictures
// (U+2400 onwards) for C0 controls and DEL; for C1 controls, which have no pictures, their
// seven-bit form, the ESC picture and a letter (NEL, U+0085, as "␛E"); the newline picture for
// the line and paragraph separators; any other unit as it is.
template <typename Append>
void AppendRowSymbol(char16_t u, Append&& append)
{
    if (u < 0x20) {
        append(static_cast<char16_t>(0x2400 + u));
    } else if (u == 0x7F) {
        append(u'\u2421');
    } else if (u >= 0x80 && u <= 0x9F) {
        append(u'\u241B');
        append(static_cast<char16_t>(u - 0x40));
    } else if (u == 0x2028 || u == 0x2029) {
        append(u'\u2424');
    } else {
        append(u);
    }
}

}  // namespace vesparo
