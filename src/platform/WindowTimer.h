#pragma once
// A periodic timer with the behaviour of a window timer: fixed interval, rescheduled from
// the planned expiry (no drift), never a burst after a stall (the next expiry is re-based
// on the present), and enabling it or changing its interval restarts the countdown.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class WindowTimer {
public:
    WindowTimer(std::string name, std::function<void()> onTimer);
    ~WindowTimer();
    WindowTimer(const WindowTimer&) = delete;
    WindowTimer& operator=(const WindowTimer&) = delete;

    // Changes the interval; when enabled, the countdown restarts from now.
    void SetInterval(uint32_t ms);
    // Enabling (from disabled) starts the countdown from now.
    void SetEnabled(bool enabled);
    void Start(uint32_t ms) {
        SetInterval(ms);
        SetEnabled(true);
    }
    void Stop() { SetEnabled(false); }

    uint32_t Interval() const;
    bool Enabled() const;
    const std::string& Name() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};
