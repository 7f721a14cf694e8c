// The moment by which a wait for the mail server must be over. The reply
// time-out only bounds the silence between two bytes, so a server that sends
// one byte now and then could otherwise keep the program waiting for ever.
#pragma once

#include <algorithm>
#include <chrono>

namespace morvane {

class WaitDeadline {
public:
    using Clock = std::chrono::steady_clock;

    // No deadline at all.
    WaitDeadline() = default;
    static WaitDeadline after_ms(int milliseconds) {
        WaitDeadline deadline;
        deadline.at_ = Clock::now() + std::chrono::milliseconds(milliseconds);
        return deadline;
    }

    bool is_set() const { return at_ != Clock::time_point::max(); }
    bool passed() const { return is_set() && Clock::now() >= at_; }
    WaitDeadline earlier(WaitDeadline other) const { return at_ <= other.at_ ? *this : other; }

    // A poll time-out of at most `longest_ms` (less than 0: as long as it
    // takes) that does not reach past the deadline; 0 once it has passed.
    int poll_ms(int longest_ms) const {
        if (!is_set()) return longest_ms;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(at_ - Clock::now()).count();
        const int left_ms = int(std::clamp<decltype(left)>(left, 0, 1 << 30));
        return longest_ms < 0 ? left_ms : std::min(longest_ms, left_ms);
    }

private:
    Clock::time_point at_ = Clock::time_point::max();
};

}  // namespace morvane
