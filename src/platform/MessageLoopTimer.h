#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

// A timer the message loop runs by itself, so that a firing wakes the message thread and nothing
// else (on Linux, a timerfd among the files the loop waits on; each system's own is in
// src/platform/<system>/MessageLoopTimer.cpp). A juce::Timer goes through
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
    bool running = false, repeating = false;

    // The system's timer.
    struct Native;
    std::unique_ptr<Native> native;

    JUCE_DECLARE_NON_COPYABLE (MessageLoopTimer)
};
