#include "monitor/status_file.h"

#include "monitor/interface_block.h"

namespace vesparo {

std::string StatusFileContent(const DisplayList& list, std::size_t interfaces)
{
    std::size_t size = 0;
    // The 4 is two CR LF pairs.
    for (std::size_t i = 0; i < interfaces; ++i)
        size += list.Get(kLinesPerInterface * i + kInLine).size() + list.Get(kLinesPerInterface * i + kOutLine).size() + 4;
    std::string content;
    content.reserve(size);
    for (std::size_t i = 0; i < interfaces; ++i) {
        content.append(list.Get(kLinesPerInterface * i + kInLine)).append("\r\n");
        content.append(list.Get(kLinesPerInterface * i + kOutLine)).append("\r\n");
    }
    return content;
}

}  // namespace vesparo
