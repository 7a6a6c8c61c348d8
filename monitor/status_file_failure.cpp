/*
 * Builds the one-line error text for a failed write: StatusFileFailure joins step, reason and
 * folder, passing only the folder through OneLineFolderName, which decodes it character by
 * character and hands the bytes of unsafe ones to AppendEscaped.
 */
#include "monitor/status_file_failure.h"

#include "monitor/status_file.h"
#include "text/control_characters.h"
#include "text/utf8.h"

namespace vesparo {

namespace {

// Three zero-padded octal digits hold any byte: 0x9F (159) gives 2, 3 and 7, so \237.
void AppendEscaped(std::string& out, unsigned char byte)
{
    out.push_back('\\');
    out.push_back(static_cast<char>('0' + (byte >> 6)));
    out.push_back(static_cast<char>('0' + ((byte >> 3) & 7)));
    out.push_back(static_cast<char>('0' + (byte & 7)));
}

}  // namespace

std::string OneLineFolderName(std::string_view folder)
{
    std::string name;
    name.reserve(folder.size());
    for (std::size_t i = 0; i < folder.size();) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(folder, i, c);
        const auto byte = static_cast<unsigned char>(folder[i]);
        if (length == 0) {
            // Not UTF-8: kept as it is for a locale that reads it, unless it is a C1 control there.
            if (byte >= 0x80 && byte <= 0x9F)
                AppendEscaped(name, byte);
            else
                name.push_back(folder[i]);
            // Skipping a single byte lets decoding resume at the next, so a valid character after
            // a stray byte survives.
            ++i;
        } else if (HidesOrBreaksText(c)) {
            // U+0085, for example, is C2 85 in UTF-8 and becomes \302\205.
            for (std::size_t k = 0; k < length; ++k)
                AppendEscaped(name, static_cast<unsigned char>(folder[i + k]));
            i += length;
        } else {
            name.append(folder.substr(i, length));
            i += length;
        }
    }
    return name;
}

std::string StatusFileFailure(std::string_view step, std::string_view why, std::string_view folder)
{
    std::string message;
    // Only an estimate, since an escaped byte takes four characters; the string still grows when
    // needed.
    message.reserve(32 + step.size() + why.size() + folder.size());
    message.append("Cannot write \"").append(kStatusFileName).append("\": ");
    message.append(step).append(": ").append(why).append(" (folder \"");
    message.append(OneLineFolderName(folder));
    message.append("\")");
    return message;
}

}  // namespace vesparo
