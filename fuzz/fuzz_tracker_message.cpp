// Any bytes a tracker may send, decoded into one record: no crash, no read past the message,
// and the record's fields stay within their ranges.
#include "midi/Tracker.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
    struct Checker : Tracker::Listener
    {
        float sum = 0;

        void anglesReceived (Tracker&, float y, float p, float r) override                { sum += y + p + r; }
        void quaternionReceived (Tracker&, float w, float x, float y, float z) override  { sum += w + x + y + z; }
        void matrixReceived (Tracker&, const float* m) override                          { for (int i = 0; i < 9; ++i) sum += m[i]; }
        void rawDataReceived (Tracker&, const float* xyz, std::uint8_t, std::uint8_t) override
        {
            for (int i = 0; i < 3; ++i)
                if (xyz[i] < -1.0f || xyz[i] >= 1.0f)
                    __builtin_trap();
        }
    };
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Tracker tracker ("fuzz");
    Checker checker;
    decodeTrackerMessage (&checker, tracker, data, size);

    if (tracker.pullSpeed > 31 || (int) tracker.travelMode.load() > 2 || (int) tracker.compassState.load() > 5
        || ! std::isfinite (checker.sum))
        __builtin_trap();

    tracker.orientation.take();
    return 0;
}
