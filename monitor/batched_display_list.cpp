/*
 * Changes go into the LineStore at once, but Publish waits until no batch is open.
 */
#include "monitor/batched_display_list.h"

namespace vesparo {

void BatchedDisplayList::Clear()
{
    lines_.Clear();
    if (openBatches_ == 0)
        Publish(lines_.Lines());
}

void BatchedDisplayList::Add(std::string_view line)
{
    lines_.Add(line);
    if (openBatches_ == 0)
        Publish(lines_.Lines());
}

const std::string& BatchedDisplayList::Get(std::size_t index) const { return lines_.Get(index); }

std::size_t BatchedDisplayList::Count() const { return lines_.Count(); }

void BatchedDisplayList::BeginUpdate() { ++openBatches_; }

void BatchedDisplayList::EndUpdate()
{
    // A surplus end is counted apart: openBatches_ at -1 would keep Clear and Add from publishing.
    if (openBatches_ == 0)
        ++unmatchedEnds_;
    else if (--openBatches_ == 0)
        Publish(lines_.Lines());
}

}  // namespace vesparo
