#pragma once
// A display list over a LineStore that hands its lines on in batches: outside a batch after
// every change, inside one once, when the outermost batch ends. The windows' lists and the
// tests' plain one differ only in what they do with the lines handed on.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "monitor/display_list.h"
#include "monitor/line_store.h"

namespace vesparo {

class BatchedDisplayList : public DisplayList {
public:
    void Clear() final;
    void Add(std::string_view line) final;
    const std::string& Get(std::size_t index) const final;
    std::size_t Count() const final;
    void BeginUpdate() final;
    // Without a batch open it changes nothing but OpenBatches.
    void EndUpdate() final;

    // BeginUpdates less EndUpdates: negative after an EndUpdate without a batch open, so that a
    // caller's extra EndUpdate shows.
    int OpenBatches() const { return openBatches_ - unmatchedEnds_; }

protected:
    std::span<const std::string> Lines() const { return lines_.Lines(); }

private:
    // The finished lines, valid until the next change.
    virtual void Publish(std::span<const std::string> lines) = 0;

    LineStore lines_;
    int openBatches_ = 0;
    int unmatchedEnds_ = 0;   // EndUpdates without a batch open
};

}  // namespace vesparo
