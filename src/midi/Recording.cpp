/*
 * Turns orientation messages into the text lines of a recording, and such text back into samples.
 * formatLine writes one message with its time and serial number as a comma-separated line, giving
 * angles and quaternion beside the raw bytes. In the other direction read loads a file into memory
 * and parse checks it line by line, stopping at the first bad one. The message column is what
 * counts on the way back: the angle and quaternion columns are only checked to be numbers, and
 * isSample decides whether the bytes are an orientation sample.
 */
#include "Recording.h"

#include "Tracker.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Recording
{
    namespace
    {
        using namespace TrackerProtocol;

        // Time, serial number, three angles, four quaternion components and the message bytes.
        // formatLine writes them in this order and parse picks them by index, so the two must
        // change together.
        constexpr int numColumns = 10;
        constexpr const char* hexDigits = "0123456789ABCDEF";

        // Length between F0 and F7 of each orientation form.
        int lengthOf (std::uint8_t format) noexcept
        {
            switch (format)
            {
                // Three manufacturer bytes, the class byte and the format byte make 5, and each
                // value takes two bytes: 5 + 2 * 3 = 11 for angles, 5 + 2 * 4 = 13 for a
                // quaternion, 5 + 2 * 9 = 23 for a matrix.
                case anglesFormat:      return 11;
                case quaternionFormat:  return 13;
                case matrixFormat:      return 23;
                // isSample adds 2 to this and gets 1, which no message of at least 13 bytes can
                // match.
                default:                return -1;
            }
        }

        // Uses to_chars so that the decimal separator is a point whatever the locale; a comma
        // would split the column. A value too long for the buffer writes nothing.
        void append (juce::MemoryOutputStream& out, double value, int decimals)
        {
            char text[64];
            const auto [end, error] = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, decimals);
            out.write (text, error == std::errc() ? (size_t) (end - text) : 0);
        }

        //==============================================================================
        // One line split at its commas, without copying.
        struct Fields
        {
            std::string_view field[numColumns];
            int count = 0;
        };

        // Counts every column but stores only the first ten, so a caller must check count before
        // trusting the fields. Empty columns count too: "a,,b" gives 3, and an empty line gives 1.
        Fields split (std::string_view line)
        {
            Fields f;
            for (;;)
            {
                const auto comma = line.find (',');
                if (f.count < numColumns)
                    f.field[f.count] = line.substr (0, comma);
                ++f.count;
                if (comma == std::string_view::npos)
                    return f;
                line.remove_prefix (comma + 1);
            }
        }

        // The whole text must be one finite number: "1.5x" stops short of the end and is refused,
        // as are an empty field, a leading space and "inf" or "nan", which from_chars itself would
        // accept.
        std::optional<double> number (std::string_view text)
        {
            double value = 0.0;
            const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);
            if (text.empty() || error != std::errc() || end != text.data() + text.size() || ! std::isfinite (value))
                return std::nullopt;
            return value;
        }

        bool isSerialCharacter (char c) noexcept
        {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-' || c == '_';
        }

        int hexValue (char c) noexcept
        {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        }

        // Shown in a message: at most a few dozen printable characters of what the file holds.
        juce::String shown (std::string_view text)
        {
            juce::String s;
            for (size_t i = 0; i < text.size() && i < 40; ++i)
                s << (text[i] >= 0x20 && text[i] < 0x7f ? juce::String::charToString ((juce::juce_wchar) (unsigned char) text[i])
                                                        : juce::String ("?"));
            return "'" + s + (text.size() > 40 ? "...'" : "'");
        }
    }

    // The size test comes first because the later ones read bytes[5] and bytes[size - 1]. 13 is
    // the shortest form, angles, with its F0 and F7. The data bytes' top bits are not looked at
    // here; parse tests those itself.
    bool isSample (const std::uint8_t* bytes, int size) noexcept
    {
        return size >= 13 && bytes[0] == 0xf0 && std::equal (std::begin (manufacturerId), std::end (manufacturerId), bytes + 1)
            && bytes[4] == orientationClass && size == lengthOf (bytes[5]) + 2
            && bytes[size - 1] == 0xf7;
    }

    // Cuts by bytes and replaces byte by byte, so a two-byte UTF-8 character becomes two
    // underscores. No comma or line break can get through to upset the columns.
    juce::String serialColumn (const char* utf8, std::size_t numBytes)
    {
        std::string column (utf8, juce::jmin (numBytes, (std::size_t) maxSerialLength));
        for (auto& c : column)
            if (! isSerialCharacter (c))
                c = '_';
        return juce::String (column);
    }

    // The message must have passed isSample: the reads below rely on its length, and any format
    // other than angles or quaternion is read as a matrix. The serial goes in unchanged, so it
    // must already be free of commas, as serialColumn makes it.
    juce::String formatLine (double timeMs, const juce::String& serial, const std::uint8_t* bytes, int size)
    {
        // Skips F0, so d[4] is the format byte and the values start at d[5].
        const auto* d = bytes + 1;
        EulerAngles angles;
        Quaternion q;

        // The form the tracker sent is written with its own values and the other is computed from
        // it; a matrix has both computed. A quaternion that was sent therefore keeps its sign and
        // length, while a computed one has w >= 0.
        switch (d[4])
        {
            case anglesFormat:
            {
                const float y = decodeS14 (d[5], d[6]), p = decodeS14 (d[7], d[8]), r = decodeS14 (d[9], d[10]);
                angles = { y, p, r };
                q = Orientation::fromAngles (y, p, r).toQuaternion();
                break;
            }
            case quaternionFormat:
                q = { decodeS14 (d[5], d[6]), decodeS14 (d[7], d[8]), decodeS14 (d[9], d[10]), decodeS14 (d[11], d[12]) };
                angles = Orientation::fromQuaternion ((float) q.w, (float) q.x, (float) q.y, (float) q.z).toAngles();
                break;
            default:
            {
                Orientation matrix;
                for (int i = 0; i < 9; ++i)
                    matrix.m[i] = decodeS14 (d[5 + 2 * i], d[6 + 2 * i]);
                angles = matrix.toAngles();
                q = matrix.toQuaternion();
                break;
            }
        }

        juce::MemoryOutputStream out (160);
        append (out, timeMs, 3);
        out << "," << serial;
        for (const double angle : { angles.yaw, angles.pitch, angles.roll })
        {
            out << ",";
            // Degrees in the file, radians in the code: 1.570796 is written as 90.000.
            append (out, juce::radiansToDegrees (angle), 3);
        }
        for (const double component : { q.w, q.x, q.y, q.z })
        {
            out << ",";
            append (out, component, 6);
        }
        out << ",";
        for (int i = 0; i < size; ++i)
        {
            out.writeByte (hexDigits[bytes[i] >> 4]);
            out.writeByte (hexDigits[bytes[i] & 15]);
        }
        return out.toString();
    }

    //==============================================================================
    ReadResult parse (const juce::String& name, const char* text, std::size_t size)
    {
        Contents contents;
        const std::string_view all (text, size);

        // Room for every line at once, so that a long recording is not copied as it grows (and
        // leaves no copies behind); no more than its shortest possible lines would fill.
        constexpr std::size_t shortestLine = 45;
        // 45 is nine commas, one digit of time, two serial characters, seven one-digit numbers and
        // the 26 hex digits of a 13-byte message. The second bound keeps a file of mere line ends
        // from reserving a sample for each.
        contents.samples.reserve (juce::jmin ((std::size_t) std::count (all.begin(), all.end(), '\n') + 1, size / shortestLine + 1));
        int lineNumber = 0;
        double previousTime = 0.0;
        bool unfinished = false;        // the line in hand has no line end: the file ends in it

        const auto fail = [&] (const juce::String& what)
        {
            return ReadResult { std::nullopt, name + ":" + juce::String (lineNumber) + ": " + what, {} };
        };

        // The samples up to the line before, when the line in hand is wrong but unfinished.
        const auto failOrLeaveOut = [&] (const juce::String& what)
        {
            // With no sample before it, even an unfinished line is an error, as there is nothing
            // to keep.
            if (! unfinished || contents.samples.empty())
                return fail (what);

            return ReadResult { std::move (contents), {}, name + ":" + juce::String (lineNumber)
                                                             + ": an unfinished last line left out (the recording was cut short there)" };
        };

        // A line end at the very end of the text brings start to all.size() and ends the loop, so
        // it does not count as an empty last line.
        for (std::size_t start = 0; start < all.size();)
        {
            ++lineNumber;
            const auto end = all.find ('\n', start);
            auto line = all.substr (start, end == std::string_view::npos ? std::string_view::npos : end - start);
            start = end == std::string_view::npos ? all.size() : end + 1;
            unfinished = end == std::string_view::npos;

            if (! line.empty() && line.back() == '\r')
                line.remove_suffix (1);

            if ((int) line.size() > maxLineLength)
                return failOrLeaveOut ("a line of " + juce::String ((juce::int64) line.size()) + " characters; a recording's lines are at most "
                                       + juce::String (maxLineLength));

            if (lineNumber == 1)
            {
                // The mark some spreadsheets put in front of the text they save.
                if (line.substr (0, 3) == "\xef\xbb\xbf")
                    line.remove_prefix (3);

                if (line != header)
                    return fail ("not a recording: the first line must be \"" + juce::String (header) + "\"");
                continue;
            }

            if (line.empty())
                return failOrLeaveOut ("an empty line; each line after the first is one sample");

            const auto fields = split (line);
            if (fields.count != numColumns)
                return failOrLeaveOut (juce::String (fields.count) + " columns; a sample has " + juce::String (numColumns)
                                       + " (" + juce::String (header).replace (",", " ") + ")");

            const auto time = number (fields.field[0]);
            if (! time.has_value() || *time < 0.0 || *time > maxTimeMs)
                return failOrLeaveOut ("bad time " + shown (fields.field[0]) + "; give milliseconds from 0 to " + juce::String ((juce::int64) maxTimeMs));
            // Equal times are allowed, so samples may share one; only a step back is refused.
            if (*time < previousTime)
                return failOrLeaveOut ("the time " + shown (fields.field[0]) + " goes back before the line above's");
            previousTime = *time;

            const auto serialText = fields.field[1];
            bool serialGood = serialText.size() >= 2 && (int) serialText.size() <= maxSerialLength;
            for (const char c : serialText)
                serialGood = serialGood && isSerialCharacter (c);
            if (! serialGood)
                return failOrLeaveOut ("bad serial number " + shown (serialText) + "; give 2 to " + juce::String (maxSerialLength)
                                       + " letters, digits, '.', '-' or '_'");

            // Checked but not kept. The column's name for the message comes from the header.
            for (int i = 2; i < 9; ++i)
                if (! number (fields.field[i]).has_value())
                    return failOrLeaveOut ("bad " + juce::StringArray::fromTokens (header, ",", {})[i] + " " + shown (fields.field[i]) + "; give a number");

            const auto hex = fields.field[9];
            Sample sample;
            // The size limit also keeps i / 2 below maxMessageBytes in the loop that fills the
            // bytes.
            bool hexGood = hex.size() % 2 == 0 && hex.size() <= 2 * maxMessageBytes;
            for (std::size_t i = 0; hexGood && i < hex.size(); i += 2)
            {
                // "F0" gives 15 * 16 + 0 = 240. A bad digit gives -1, which clears hexGood and
                // ends the loop.
                const int hi = hexValue (hex[i]), lo = hexValue (hex[i + 1]);
                hexGood = hi >= 0 && lo >= 0;
                sample.bytes[i / 2] = (std::uint8_t) (hi * 16 + lo);
            }
            sample.size = (std::uint8_t) (hex.size() / 2);

            bool sevenBit = true;
            // Everything between F0 and F7 must be below 0x80, as in any SysEx message.
            for (int i = 1; hexGood && i + 1 < sample.size; ++i)
                sevenBit = sevenBit && sample.bytes[(size_t) i] < 0x80;

            // A line cut anywhere inside its hex column fails here, since the format byte fixes
            // the length and F7 must come last. An unfinished line that passes is thus complete
            // and is kept.
            if (! hexGood || ! sevenBit || ! isSample (sample.bytes.data(), sample.size))
                return failOrLeaveOut ("bad message " + shown (hex) + "; give an orientation sample's bytes in hexadecimal, F0 to F7");

            // Each serial number is stored once, in order of first appearance, and samples refer
            // to it by index. This comes after the line's other checks, so a line left out adds no
            // serial number.
            int serial = contents.serials.indexOf (juce::String (std::string (serialText)));
            if (serial < 0)
            {
                if (contents.serials.size() >= maxSerials)
                    return failOrLeaveOut ("a tracker more than the " + juce::String (maxSerials) + " a recording may hold");
                serial = contents.serials.size();
                contents.serials.add (juce::String (std::string (serialText)));
            }

            sample.timeMs = *time;
            sample.serial = serial;
            contents.samples.push_back (sample);
        }

        if (lineNumber == 0)
            return { std::nullopt, name + ":1: not a recording: the file is empty", {} };

        if (contents.samples.empty())
            return { std::nullopt, name + ": no samples; a recording has one line per sample after the first", {} };

        return { std::move (contents), {}, {} };
    }

    ReadResult read (const juce::File& file, const juce::String& name)
    {
        if (! file.existsAsFile())
            return { std::nullopt, name + ": no such file", {} };

        // Checked before the contents are read, so that an oversized file is refused without
        // allocating room for it.
        if (file.getSize() > maxFileBytes)
            return { std::nullopt, name + ": larger than a recording may be (" + juce::String (maxFileBytes / (1024 * 1024)) + " MB)", {} };

        juce::FileInputStream in (file);
        if (in.failedToOpen())
            return { std::nullopt, name + ": " + in.getStatus().getErrorMessage(), {} };

        // Read into one block of the file's size: a block grown as it fills would leave its
        // earlier copies in the heap for as long as the replay runs. A file that grows meanwhile
        // is read as far as it was.
        std::string data ((std::size_t) juce::jmax ((juce::int64) 0, file.getSize()), '\0');
        std::size_t got = 0;
        while (got < data.size())
        {
            // One read may return less than was asked for, hence the loop.
            const auto n = in.read (data.data() + got, (int) (data.size() - got));
            if (n <= 0)
                break;
            got += (std::size_t) n;
        }
        // Drops the zero bytes left over when less was read than the size promised; parse would
        // take them for text.
        data.resize (got);

        return parse (name, data.data(), data.size());
    }
}
