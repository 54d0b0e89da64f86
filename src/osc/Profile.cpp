#include "Profile.h"

#include <juce_osc/juce_osc.h>

#include <limits>

//==============================================================================
std::int32_t parseLeadingInt (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    std::int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + (*p - '0');
        if (value > (std::int64_t) std::numeric_limits<std::int32_t>::max() + 1)
            value = (std::int64_t) std::numeric_limits<std::int32_t>::max() + 1;
    }

    if (negative)
        value = -value;

    return (std::int32_t) juce::jlimit<std::int64_t> (std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max(), value);
}

HostAndPort parseHostAndPort (const juce::String& text)
{
    const int space = text.indexOfChar (' ');
    const auto host = space >= 0 ? text.substring (0, space).toLowerCase() : juce::String();
    const auto portText = space >= 0 ? text.substring (space + 1) : text;

    HostAndPort result;
    result.address = (host.isEmpty() || host == "local" || host == "localhost") ? juce::IPAddress::local()
                                                                                : juce::IPAddress (host);
    result.port = parseLeadingInt (portText);
    return result;
}

//==============================================================================
namespace
{
    namespace Message
    {
        const char* const shortBlock       = "A profile must have at least four lines, followed by an empty line.";
        const char* const disabledName     = "Don't name a profile 'Disabled'. No good will come of it.";
        const char* const noLeadingSlash   = "OSC address must start with '/'.";
        const char* const badAddress       = "OSC address may only hold printable ASCII characters, and no blank or '#'.";
        const char* const countMismatch    = "Parameter count does not match number of OSC messages.";
        const char* const unknownParameter = "Unknown parameter type: ";
    }

    // Splits at every comma, keeping empty pieces; an empty text gives no piece at all. (The
    // library's tokeniser walks the text once, where searching from an index would not.)
    juce::StringArray splitAtCommas (const juce::String& text)
    {
        juce::StringArray pieces;
        pieces.addTokens (text, ",", {});
        return pieces;
    }

    juce::StringArray deriveAddresses (const juce::String& line)
    {
        const int open = line.indexOfChar ('[');
        if (open < 0)
            return { line };

        const int close = line.indexOfChar (']');
        juce::StringArray addresses;
        if (close < open)
            return addresses;

        const auto stem = line.substring (0, open);
        for (const auto& piece : splitAtCommas (line.substring (open + 1, close)))
            addresses.add (stem + piece);

        return addresses;
    }

    // What the OSC library would refuse to send must never get as far as a message.
    bool isValidAddressPattern (const juce::String& address)
    {
        try
        {
            juce::OSCAddressPattern pattern (address);
            return true;
        }
        catch (const juce::OSCFormatError&)
        {
            return false;
        }
    }

    struct ProfileParser
    {
        ProfileSet result;
        Profile block;
        int blockLines = 0;
        bool blockValid = true;

        void error (int lineIndex, const juce::String& message)
        {
            result.errors.add ("line " + juce::String (lineIndex) + " : " + message);
        }

        void endBlock (int lineIndex)
        {
            if (blockLines == 0)
                return;

            if (blockLines < 4)
                error (lineIndex, Message::shortBlock);
            else if (blockValid)
                result.profiles.push_back (block);

            block = Profile();
            blockLines = 0;
            blockValid = true;
        }

        void forceLine (const juce::String& line)
        {
            const int space = line.indexOfChar (5, ' ');
            const auto rest = line.substring (space + 1).trimStart();
            const int split = rest.indexOfChar (' ');

            result.forceSerials.add (split >= 0 ? rest.substring (0, split) : juce::String());
            result.forceTargets.add (split >= 0 ? rest.substring (split + 1) : rest);
        }

        // Returns whether the line was taken in its role; if not, the next line plays it again.
        bool blockLine (int lineIndex, const juce::String& line)
        {
            switch (blockLines)
            {
                case 0:
                    if (line == "Disabled")
                    {
                        error (lineIndex, Message::disabledName);
                        return false;
                    }
                    block.name = line;
                    return true;

                case 1:
                {
                    if (! line.startsWithChar ('/'))
                    {
                        error (lineIndex, Message::noLeadingSlash);
                        return false;
                    }

                    const auto addresses = deriveAddresses (line);
                    for (const auto& address : addresses)
                    {
                        if (! isValidAddressPattern (address))
                        {
                            error (lineIndex, Message::badAddress);
                            return false;
                        }
                    }

                    block.addressText = line;
                    block.addresses = addresses;
                    return true;
                }

                case 2:
                {
                    const auto pieces = splitAtCommas (line);
                    if (block.addresses.size() != 1 && pieces.size() != block.addresses.size())
                    {
                        error (lineIndex, Message::countMismatch);
                        return false;
                    }

                    for (const auto& piece : pieces)
                    {
                        auto& term = block.parameters[block.parameterCount];
                        if (! parseParameterTerm (piece, term, result.stringLiterals))
                            error (lineIndex, Message::unknownParameter + piece);

                        if (term.isQuaternion())
                            block.usesQuaternion = true;

                        if (block.parameterCount < Profile::maxParameters)
                            ++block.parameterCount;
                    }
                    return true;
                }

                default:
                    block.destinations[block.destinationCount] = parseHostAndPort (line);
                    if (block.destinationCount < Profile::maxDestinations)
                        ++block.destinationCount;
                    return true;
            }
        }

        void parse (const juce::String& text)
        {
            const auto lines = juce::StringArray::fromLines (text);

            for (int i = 0; i < lines.size(); ++i)
            {
                const auto line = lines[i].trim();

                if (line.isEmpty())
                    endBlock (i);
                else if (line.startsWith ("rx="))
                    result.rxPort = parseLeadingInt (line.substring (3));
                else if (line.startsWith ("raw="))
                {
                    const auto raw = parseHostAndPort (line.substring (4));
                    result.rawAddress = raw.address;
                    result.rawPort = raw.port;
                }
                else if (line.startsWith ("force "))
                    forceLine (line);
                else if (line.startsWithChar ('#'))
                    continue;
                else if (blockLine (i, line))
                    ++blockLines;
                else
                    blockValid = false;
            }

            endBlock (lines.size());
        }
    };
}

ProfileSet parseProfiles (const juce::String& text)
{
    ProfileParser parser;
    parser.parse (text);
    return std::move (parser.result);
}

//==============================================================================
juce::String defaultProfileText()
{
    juce::String text;
    const auto comment = [&] (const char* t) { text << "# " << t << "\r\n"; };
    const auto separator = [&] { text << "# " << juce::String::repeatedString ("-", 77) << "\r\n"; };
    const auto plain = [&] (const juce::String& t) { text << t << "\r\n"; };

    comment ("This file may be edited to customise Vantorel. If your attempts to do so");
    comment ("go really wrong, just delete it and it will regenerate.");
    comment ("");
    comment ("Send a feature or bug request to support@vantorel.example.org if you can't do what");
    comment ("you expect to, or if you have a new app you'd like Vantorel users to have");
    comment ("in their default profile list.");
    comment ("");
    plain ({});
    separator();
    comment ("rx=[port number] goes here to tell Vantorel which port to open for");
    comment ("incoming data, where it can listen for /zero messages to reset the alignment");
    comment ("remotely. You can delete or comment out this line if you don't intend to use");
    comment ("that feature.");
    comment ("");
    plain ("rx=9010");
    plain ({});
    separator();
    comment ("raw=[ip and port] will send raw sensor data via OSC to a nominated port.");
    comment ("The namespace is /raw/near/acc, /raw/near/gyro, /raw/mid/acc, /raw/mid/mag,");
    comment ("/raw/far/acc, and /raw/far/gyro with the serial number and then x,y,z floats.");
    comment ("Units are g (accelerometer), degrees/sec (gyroscope), and gauss (magnetometer).");
    comment ("Data is exactly as it comes from the sensors: there's no attempt to rotate it");
    comment ("to a common frame or apply calibration.");
    comment ("");
    plain ("#raw=local 9900");
    plain ({});
    separator();
    comment ("force [serial number] [IP and port] declarations, if you need them, go here.");
    comment ("");
    comment ("In a multi-head tracker setup, each new head tracker will be given the next");
    comment ("available port above the one that's in use. If the default port in a profile");
    comment ("is already taken, [port+1] will be used, then [port+2], etc.");
    comment ("");
    comment ("But, for fixed or fairly complicated installations, you might choose instead");
    comment ("to bind a head tracker to a specific port forever. So, affiliations placed");
    comment ("here will completely override the port settings in the profile.");
    comment ("");
    comment ("For example, you could uncomment the following:");
    comment ("force 100.414 local 8001");
    comment ("");
    plain ({});
    separator();
    comment ("Profiles go here");
    comment ("See https://vantorel.example.org/headtracker/profile-txt for more info.");
    comment ("");

    struct DefaultProfile { const char* name; const char* address; const char* parameters; int port; };
    static constexpr DefaultProfile defaults[] {
        { "Quaternion (composite)",         "/quaternion",                      "qw,qx,qy,qz",                  8000 },
        { "Yaw/Pitch/Roll (learnable)",     "/[yaw,pitch,roll]",                "yaw:0,pitch:0,roll:0",         8000 },
        { "a1Rotate",                       "/[yaw,pitch,roll]",                "-yaw,pitch,roll",              9001 },
        { "Ambi Head HD",                   "/[yaw,pitch,roll]",                "-yaw:0,pitch:0,-roll:0",       4040 },
        { "APL Virtuoso",                   "/Virtuoso/quat",                   "qw,qy,-qx,qz",                 8000 },
        { "Audio Brewers",                  "/[yaw,pitch,roll]",                "yaw:0,pitch:0,roll:0",         8585 },
        { "DaVinci Resolve",                "/ypr",                             "yaw,pitch,roll",               8000 },
        { "dearVR",                         "/ypr",                             "yaw,pitch,roll",               7001 },
        { "Dolby Atmos Renderer",           "/ypr",                             "yaw,pitch,roll",               8000 },
        { "EAR Production Suite (EBU)",     "/ypr",                             "-yaw,-pitch,roll",             8000 },
        { "Genelec Aural ID",               "/[euler_x,euler_y,euler_z]",       "-pitch__,yaw,-roll",           5005 },
        { "IEM Scene Rotator quaternion",   "/SceneRotator/[qw,qx,qy,qz]",      "qw,-qy,qx,-qz",                9000 },
        { "IEM Scene Rotator YPR",          "/SceneRotator/[yaw,pitch,roll]",   "yaw,-pitch,-roll",             9000 },
        { "Mach1 (M1-Monitor)",             "/orientation",                     "yaw,pitch,roll",               9898 },
        { "Mach1 (M1-VideoPlayer)",         "/orientation",                     "-yaw,pitch,roll:0",            9902 },
        { "Nuendo (HeadPose, 25Hz)",        "/head_pose",                       "0,0,0,0,-pitch,-yaw,-roll",    7000 },
        { "SPARTA",                         "/ypr",                             "-yaw,-pitch,roll",             9000 },
        { "SPAT Revolution",                "/room/1/ypr",                      "yaw,pitch,roll",               8000 },
        { "Spatial Audio Designer",         "/yaw",                             "yaw:0",                        7000 },
    };

    for (const auto& p : defaults)
    {
        plain ({});
        plain (p.name);
        plain (p.address);
        plain (p.parameters);
        plain ("local " + juce::String (p.port));
    }

    return text;
}

//==============================================================================
namespace
{
    juce::File programFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vantorel");
    }
}

juce::File profileFile()          { return programFolder().getChildFile ("Profiles.txt"); }
juce::File profileErrorsFile()    { return programFolder().getChildFile ("ProfileErrors.txt"); }

bool writeDefaultProfileFile (const juce::File& file)
{
    return file.create().wasOk()
        && file.appendText (defaultProfileText(), false, false, nullptr);
}

ProfileSet loadProfileFile (const juce::File& file, const juce::File& errorsFile)
{
    if (! file.existsAsFile())
        writeDefaultProfileFile (file);

    auto result = parseProfiles (file.existsAsFile() ? file.loadFileAsString() : juce::String());

    if (errorsFile.existsAsFile())
        errorsFile.deleteFile();

    if (! result.errors.isEmpty() && errorsFile.create().wasOk())
    {
        const auto joined = result.errors.joinIntoString ("\n");
        errorsFile.replaceWithData (joined.toRawUTF8(), joined.getNumBytesAsUTF8());
    }

    return result;
}
