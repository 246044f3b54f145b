// Whether the window's work is saved.  It reads and is set as a bool; each
// setting tells the window, which shows unsaved work as Qt windows do (the
// modified mark of its title) and renews its status line.
#pragma once

#include <functional>
#include <utility>

class SavedState {
public:
    explicit SavedState(std::function<void(bool saved)> shown) : shown_(std::move(shown)) {}
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

    SavedState& operator=(bool saved) {
        saved_ = saved;
        if (shown_) shown_(saved);
        return *this;
    }
    operator bool() const { return saved_; }

private:
    bool saved_ = true;
    std::function<void(bool)> shown_;
};
