#pragma once
// What the refresh cycle needs of the window: the list it fills, the timer that drives it and
// a way to close the window. The window implements them; tests use plain stand-ins.

#include <cstddef>
#include <string>
#include <vector>

namespace vesparo {

class DisplayList {
public:
    virtual ~DisplayList() = default;
    virtual void Clear() = 0;
    virtual void Add(std::string line) = 0;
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

class WindowCloser {
public:
    virtual ~WindowCloser() = default;
    virtual void CloseWindow() = 0;
};

// A display list that is only lines: for tests, benchmarks and anything without a window.
class LineList final : public DisplayList {
public:
    void Clear() override { lines_.clear(); }
    void Add(std::string line) override { lines_.push_back(std::move(line)); }
    const std::string& Get(std::size_t index) const override { return lines_.at(index); }
    std::size_t Count() const override { return lines_.size(); }
    void BeginUpdate() override { ++openBatches_; }
    void EndUpdate() override { --openBatches_; }

    const std::vector<std::string>& lines() const { return lines_; }
    int openBatches() const { return openBatches_; }

private:
    std::vector<std::string> lines_;
    int openBatches_ = 0;
};

}  // namespace vesparo
