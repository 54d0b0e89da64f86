#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// A timer the message loop runs by itself, so that a firing wakes the message thread and nothing
// else (on Linux, a timerfd among the files the loop waits on). A juce::Timer goes through
// JUCE's timer thread, which, once any timer has started, wakes ten times a second for the rest
// of the program's life: too much for the windowless bridge, which otherwise waits for the scan
// alone.
//
// Message thread only. Without a message loop (as in tests) it never fires; its owner's step is
// then called directly.
class MessageLoopTimer
{
public:
    explicit MessageLoopTimer (std::function<void()> onTimer);
    ~MessageLoopTimer();

    // Fires every `intervalMs`, the first time `intervalMs` from now.
    void startTimer (int intervalMs)                { arm (juce::jmax (1, intervalMs), juce::jmax (1, intervalMs)); }

    // Fires once, `delayMs` from now.
    void startOnce (int delayMs)                    { arm (juce::jmax (1, delayMs), 0); }

    // A firing that is due but not yet handled is dropped too.
    void stopTimer()                                { arm (0, 0); }

    bool isTimerRunning() const noexcept            { return running; }

private:
    void arm (int firstMs, int intervalMs);
    void fired();

    const std::function<void()> onTimer;
    const int fd;
    bool registered = false;
    bool running = false, repeating = false;

    JUCE_DECLARE_NON_COPYABLE (MessageLoopTimer)
};
