#pragma once
// Reading UTF-8, for the texts the program takes from the system.

#include <cstddef>
#include <string_view>

namespace vesparo {

// The character that starts at `text[i]` and how many bytes it takes, or nothing (length 0)
// when those bytes are not well-formed UTF-8: overlong forms, surrogates and values past
// U+10FFFF included. `i` must be within `text`.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& c);

}  // namespace vesparo
