/*
 * Checks and decodes one OSC datagram in a single forward pass. parse turns away empty or
 * misaligned input and recognises a bundle by its first bytes, then a Reader walks the address,
 * the type tags and one value per tag. The Reader's position moves past a field once that field
 * has passed its checks, so fields must be read in wire order, and a well-formed message leaves
 * the position exactly at the end.
 */
#include "OSCPacket.h"

#include <cstring>

namespace OSCPacket
{
    namespace
    {
        // pos stays at or below size, so size - pos cannot wrap around. The bytes are borrowed and
        // must outlive the pointers that string hands out.
        struct Reader
        {
            const std::uint8_t* data;
            std::size_t size;
            std::size_t pos = 0;

            // A NUL-terminated string padded with zeros to a multiple of four bytes. Returns
            // its length, or -1 when it is not properly formed.
            long string (const char*& start)
            {
                const auto remaining = size - pos;
                const auto* nul = static_cast<const std::uint8_t*> (std::memchr (data + pos, 0, remaining));
                if (nul == nullptr)
                    return -1;

                const auto length = (std::size_t) (nul - (data + pos));
                // Adding 4 leaves room for at least one NUL: a length of 3 takes 4 bytes, a length
                // of 4 takes 8.
                const auto padded = (length + 4) & ~std::size_t (3);
                if (padded > remaining)
                    return -1;

                for (auto i = pos + length; i < pos + padded; ++i)
                    if (data[i] != 0)
                        return -1;

                start = reinterpret_cast<const char*> (data + pos);
                pos += padded;
                return (long) length;
            }

            bool int32 (std::int32_t& value)
            {
                if (size - pos < 4)
                    return false;

                // Widened to unsigned first, so that a leading byte of 128 or more is not shifted
                // into the sign of an int.
                value = (std::int32_t) (((std::uint32_t) data[pos] << 24) | ((std::uint32_t) data[pos + 1] << 16)
                                        | ((std::uint32_t) data[pos + 2] << 8) | (std::uint32_t) data[pos + 3]);
                pos += 4;
                return true;
            }

            bool blob()
            {
                std::int32_t length = 0;
                if (! int32 (length) || length < 0)
                    return false;

                // A blob has a length in front and no NUL, so a full group needs no padding: 4
                // stays 4, 5 becomes 8.
                const auto padded = ((std::size_t) length + 3) & ~std::size_t (3);
                if (padded > size - pos)
                    return false;

                for (auto i = pos + (std::size_t) length; i < pos + padded; ++i)
                    if (data[i] != 0)
                        return false;

                pos += padded;
                return true;
            }
        };

        bool isAddressCharacter (char c)
        {
            return c > ' ' && c <= '~' && c != '#';
        }
    }

    Kind parse (const void* bytes, std::size_t size, Message& message, int keptArguments)
    {
        const auto* data = static_cast<const std::uint8_t*> (bytes);

        if (size == 0 || size % 4 != 0)
            return Kind::invalid;

        // The eighth byte compared is the literal's own NUL, so "#bundles" does not match.
        if (size >= 8 && std::memcmp (data, "#bundle", 8) == 0)
            return Kind::bundle;

        Reader in { data, size };
        const char* text = nullptr;

        const long addressLength = in.string (text);
        if (addressLength < 1 || text[0] != '/')
            return Kind::invalid;

        for (long i = 0; i < addressLength; ++i)
            if (! isAddressCharacter (text[i]))
                return Kind::invalid;

        // A datagram turned down before this point leaves the caller's message as it was.
        message = {};
        message.address = juce::String (text, (size_t) addressLength);

        const char* tags = nullptr;
        const long tagLength = in.string (tags);
        // A lone "," has length 1 and means no arguments; a datagram that ends after its address
        // has no tags and is invalid.
        if (tagLength < 1 || tags[0] != ',')
            return Kind::invalid;

        for (long t = 1; t < tagLength; ++t)
        {
            Argument arg;
            arg.type = tags[t];

            switch (arg.type)
            {
                case 'i':
                case 'r':
                    if (! in.int32 (arg.intValue))
                        return Kind::invalid;
                    break;

                case 'f':
                {
                    std::int32_t bits = 0;
                    if (! in.int32 (bits))
                        return Kind::invalid;
                    std::memcpy (&arg.floatValue, &bits, sizeof bits);
                    break;
                }

                case 's':
                {
                    const char* s = nullptr;
                    const long length = in.string (s);
                    if (length < 0 || ! juce::CharPointer_UTF8::isValidString (s, (int) length))
                        return Kind::invalid;
                    if ((int) message.arguments.size() < keptArguments)
                        arg.text = juce::String (juce::CharPointer_UTF8 (s), juce::CharPointer_UTF8 (s + length));
                    break;
                }

                case 'b':
                    if (! in.blob())
                        return Kind::invalid;
                    break;

                default:
                    return Kind::invalid;
            }

            // Values past the limit were still read above, which keeps the position right for the
            // final size check.
            if ((int) message.arguments.size() < keptArguments)
                message.arguments.push_back (std::move (arg));
        }

        if (in.pos != size)
            return Kind::invalid;

        message.typeTags = juce::String (tags + 1, (size_t) tagLength - 1);
        return Kind::message;
    }
}
