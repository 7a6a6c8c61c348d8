#pragma once
// The characters that would hide text, break a line in two or reorder it, which text from the
// system may hold: both windows show them as symbols, and a locale's separator holding one is
// not used.

#include <cstddef>
#include <string_view>

namespace vesparo {

// The format characters that draw nothing yet change what is around them: the soft hyphen,
// the zero-width spaces and joiners, the bidirectional marks, embeddings, overrides and
// isolates, the word joiner, the invisible operators and the deprecated format controls after
// them, the byte order mark, the interlinear annotation marks,
// the Egyptian, shorthand and musical format controls, and the tag characters. Format
// characters that draw a mark of their own (the Arabic number signs, say) are not among them.
constexpr bool IsInvisibleFormat(char32_t c)
{
    return c == 0x00AD || c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0x13430 && c <= 0x1343F) || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
           (c >= 0x1D173 && c <= 0x1D17A) || c == 0xE0001 || (c >= 0xE0020 && c <= 0xE007F);
}

// The C0 and C1 controls, DEL, the line and paragraph separators, the invisible format
// characters, and the surrogates, which stand for no character on their own.
constexpr bool HidesOrBreaksText(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0xD800 && c <= 0xDFFF) ||
           IsInvisibleFormat(c);
}

// Hands `append` the characters of the symbol that stands for `c` on a row, all of them
// printable ASCII, which every font draws: a C0 control or DEL in caret notation (U+0001 as
// "^A", ESC as "^[", DEL as "^?"), any other character as its code point ("<U+0085>",
// "<U+202E>", "<U+E0041>").
template <typename Append>
void AppendSymbol(char32_t c, Append&& append)
{
    if (c < 0x20 || c == 0x7F) {
        append(u'^');
        append(c == 0x7F ? u'?' : static_cast<char16_t>(c + 0x40));
        return;
    }
    constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    int digits = 4;
    while (digits < 6 && (c >> (4 * digits)) != 0)
        ++digits;
    for (const char16_t u : std::u16string_view(u"<U+"))
        append(u);
    for (int i = digits - 1; i >= 0; --i)
        append(kDigits[(c >> (4 * i)) & 0xF]);
    append(u'>');
}

// What a unit of a row's text is: of text shown as it is, or of a symbol that stands for a
// character of HidesOrBreaksText, the first unit of the symbol or one after it.
enum class RowUnit { Text, SymbolStart, Symbol };

// The row text of UTF-16 `units`: `append(unit, kind)` gets each UTF-16 unit of it, in order,
// with its RowUnit. A surrogate that is not half of a pair stands for no character, and gets a
// symbol too.
template <typename Unit, typename Append>
void AppendRowText(std::basic_string_view<Unit> units, Append&& append)
{
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto u = static_cast<char16_t>(units[i]);
        char32_t c = u;
        bool pair = false;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size()) {
            const auto low = static_cast<char16_t>(units[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00);
                pair = true;
            }
        }
        if (HidesOrBreaksText(c)) {
            RowUnit kind = RowUnit::SymbolStart;
            AppendSymbol(c, [&](char16_t s) {
                append(s, kind);
                kind = RowUnit::Symbol;
            });
        } else {
            append(u, RowUnit::Text);
            if (pair)
                append(static_cast<char16_t>(units[i + 1]), RowUnit::Text);
        }
        if (pair)
            ++i;
    }
}

// False when no unit of `units` can need a symbol, the usual row, which is then kept as it is. A
// surrogate pair may or may not stand for such a character: true.
template <typename Unit>
bool MayNeedSymbols(std::basic_string_view<Unit> units)
{
    for (const Unit unit : units) {
        if (HidesOrBreaksText(static_cast<char16_t>(unit)))
            return true;
    }
    return false;
}

}  // namespace vesparo
