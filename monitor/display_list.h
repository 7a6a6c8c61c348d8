#pragma once
// What the refresh cycle needs of the window: the list it fills and the timer that drives it.
// The window implements them; tests use plain stand-ins.

#include <cstddef>
#include <string>
#include <string_view>

namespace vesparo {

class DisplayList {
public:
    virtual ~DisplayList() = default;
    virtual void Clear() = 0;
    virtual void Add(std::string_view line) = 0;
    virtual const std::string& Get(std::size_t index) const = 0;
    virtual std::size_t Count() const = 0;
    // Bracket a batch of changes so that the list is repainted once, at EndUpdate.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

class RefreshTimer {
public:
    virtual ~RefreshTimer() = default;
    virtual void Stop() = 0;
    // Starts a full new interval.
    virtual void Start() = 0;
};

}  // namespace vesparo
