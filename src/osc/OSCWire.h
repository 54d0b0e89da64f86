#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

// The byte layout of OSC messages, written without allocating: strings NUL-terminated and
// zero-padded to a multiple of four bytes, numbers big-endian.
namespace OSCWire
{
    // The size of a string of `length` bytes on the wire: its bytes, a NUL, zeros up to a multiple of 4.
    constexpr std::size_t paddedSize (std::size_t length) noexcept     { return (length + 4) & ~std::size_t (3); }

    inline void appendString (std::vector<std::uint8_t>& out, const char* text, std::size_t length)
    {
        const auto start = out.size();
        out.resize (start + paddedSize (length), 0);
        std::copy (text, text + length, out.begin() + (std::ptrdiff_t) start);
    }

    inline void appendString (std::vector<std::uint8_t>& out, const juce::String& text)
    {
        appendString (out, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    inline void putFloat (std::uint8_t* at, float value) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        at[0] = (std::uint8_t) (bits >> 24);
        at[1] = (std::uint8_t) (bits >> 16);
        at[2] = (std::uint8_t) (bits >> 8);
        at[3] = (std::uint8_t) bits;
    }

    // A fixed buffer that messages are written into. Writing past its end marks it failed
    // instead of overrunning.
    class Writer
    {
    public:
        Writer (std::uint8_t* buffer, std::size_t capacityInBytes) noexcept
            : data (buffer), capacity (capacityInBytes) {}

        void bytes (const void* source, std::size_t count) noexcept
        {
            if (! reserve (count))
                return;

            std::memcpy (data + used, source, count);
            used += count;
        }

        void string (const char* text, std::size_t length) noexcept
        {
            const auto padded = paddedSize (length);
            if (! reserve (padded))
                return;

            std::memcpy (data + used, text, length);
            std::memset (data + used + length, 0, padded - length);
            used += padded;
        }

        void float32 (float value) noexcept
        {
            if (! reserve (4))
                return;

            putFloat (data + used, value);
            used += 4;
        }

        bool ok() const noexcept                    { return ! failed; }
        std::size_t size() const noexcept           { return used; }
        const std::uint8_t* begin() const noexcept  { return data; }

    private:
        bool reserve (std::size_t count) noexcept
        {
            if (failed || count > capacity - used)
                failed = true;
            return ! failed;
        }

        std::uint8_t* data;
        std::size_t capacity;
        std::size_t used = 0;
        bool failed = false;
    };
}
