/*
 * Turns the text of a profile file into a ProfileSet and keeps that file and its errors file on
 * disk. parseProfiles runs one ProfileParser over the lines: settings go straight into the set,
 * while other text fills the current block, which an empty line or the end of the text closes.
 * Problems are collected in the set instead of stopping the parse. loadProfileFile tries the
 * user's file first, falls back to the built-in text and writes that out, and last rewrites the
 * errors file from the collected list. readProfileFile takes the same route but writes nothing.
 */
#include "Profile.h"

#include <platform/WholeFile.h>

#include <juce_osc/juce_osc.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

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
        // A trailing comma gives a last empty piece, so "a,,b," makes four. countPieces has to
        // agree with this, as the limits are checked against its count before anything is split.
        juce::StringArray pieces;
        pieces.addTokens (text, ",", {});
        return pieces;
    }

    // How many pieces splitAtCommas would give, without making them.
    int countPieces (const juce::String& text) noexcept
    {
        if (text.isEmpty())
            return 0;

        int pieces = 1;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p == ',')
                ++pieces;
        return pieces;
    }

    // The text between the first "[" and the first "]", which holds the alternatives; none
    // when there is no "[" (the line is the one address) or no "]" after it.
    struct Alternatives
    {
        bool bracketed = false;
        juce::String stem, text;
    };

    // For "/SceneRotator/[qw,qx]" the stem is "/SceneRotator/" and the text "qw,qx". Without a "]"
    // after the "[", the text stays empty while bracketed is true, which is how deriveAddresses
    // tells it from a plain address.
    Alternatives findAlternatives (const juce::String& line)
    {
        const int open = line.indexOfChar ('[');
        if (open < 0)
            return {};

        const int close = line.indexOfChar (']');
        Alternatives a { true, line.substring (0, open), {} };
        if (close > open)
            a.text = line.substring (open + 1, close);
        return a;
    }

    juce::StringArray deriveAddresses (const juce::String& line, const Alternatives& alternatives)
    {
        if (! alternatives.bracketed)
            return { line };

        // "/[yaw,pitch,roll]" gives "/yaw", "/pitch" and "/roll". An empty text gives no address,
        // and a parameter line is then refused, because a non-empty line counts at least one
        // piece.
        juce::StringArray addresses;
        for (const auto& piece : splitAtCommas (alternatives.text))
            addresses.add (alternatives.stem + piece);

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

    // State for one pass over one text. blockLines counts the lines accepted into block and so
    // decides the role of the next one. One refused line sets blockValid to false, and endBlock
    // then keeps the block out even if later lines fill all four roles.
    struct ProfileParser
    {
        ProfileSet result;
        Profile block;
        int blockLines = 0;
        bool blockValid = true;
        int blocksRead = 0;
        bool blocksCut = false;
        int forceLinesRead = 0;

        void error (int lineIndex, juce::StringRef message)
        {
            if (result.errors.size() < ProfileSet::maxErrors)
                result.errors.add ("line " + juce::String (lineIndex) + " : " + message);
            else if (result.errors.size() == ProfileSet::maxErrors)
                result.errors.add ("line " + juce::String (lineIndex) + " : Too many problems: only the first "
                                   + juce::String (ProfileSet::maxErrors) + " are listed.");
        }

        void endBlock (int lineIndex)
        {
            if (blockLines == 0)
                return;

            // Refused lines are not in the count, so a block of four written lines with a bad one
            // ends at three or fewer and gets this error as well as the one for the bad line.
            if (blockLines < 4)
                error (lineIndex, Message::shortBlock);
            else if (blockValid)
                result.profiles.push_back (block);

            block = Profile();
            blockLines = 0;
            blockValid = true;
            ++blocksRead;
        }

        // A host-and-port line's destination, or nothing (reported) when it cannot be used.
        std::optional<HostAndPort> destination (int lineIndex, const juce::String& text)
        {
            auto parsed = parseHostAndPort (text);
            if (! parsed.isUsable())
            {
                error (lineIndex, parsed.problem);
                return std::nullopt;
            }
            return parsed.destination;
        }

        void rawLine (int lineIndex, const juce::String& text)
        {
            // The three fields change together or not at all: an unusable line leaves an earlier
            // raw= setting in place, a later usable one replaces it.
            if (const auto raw = destination (lineIndex, text))
            {
                result.rawAddress = raw->address;
                result.rawPort = raw->port;
                result.rawScope = raw->scope;
            }
        }

        // A binding whose target cannot be used is left out, so the tracker it names keeps
        // the profile's own destinations.
        void forceLine (int lineIndex, const juce::String& line)
        {
            // Unusable force lines count too, which bounds the work whatever they hold. The 1001st
            // adds the one notice, and those after it return silently.
            if (++forceLinesRead > ProfileSet::maxForceLines)
            {
                if (forceLinesRead == ProfileSet::maxForceLines + 1)
                    error (lineIndex, "Too many force lines: only the first " + juce::String (ProfileSet::maxForceLines) + " are read.");
                return;
            }

            // The caller has matched "force ", so the search from index 5 hits that blank. "force
            // 100.414 local 8001" gives the serial "100.414" and the target "local 8001"; with a
            // single word after "force", the serial is empty and that word is the target.
            const int space = line.indexOfChar (5, ' ');
            const auto rest = line.substring (space + 1).trimStart();
            const int split = rest.indexOfChar (' ');
            const auto target = split >= 0 ? rest.substring (split + 1) : rest;

            if (! destination (lineIndex, target))
                return;

            // Both lists grow together, which keeps them parallel. The target was parsed above
            // just to check it; its text is what is stored.
            result.forceSerials.add (split >= 0 ? rest.substring (0, split) : juce::String());
            result.forceTargets.add (target);
        }

        // Returns whether the line was taken in its role; if not, the next line plays it again.
        bool blockLine (int lineIndex, const juce::String& line)
        {
            // 0 is the name, 1 the address, 2 the parameters, 3 and up the destinations. The count
            // advances only when this returns true, so after an address without its leading slash,
            // the parameter line is itself judged as an address.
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

                    const auto alternatives = findAlternatives (line);
                    // Counted before deriveAddresses runs, so a line with thousands of commas is
                    // refused without making a string for each piece. A plain address counts zero
                    // and passes.
                    if (countPieces (alternatives.text) > Profile::maxAddressAlternatives)
                    {
                        error (lineIndex, "OSC address may have at most " + juce::String (Profile::maxAddressAlternatives)
                                          + " alternatives between '[' and ']'.");
                        return false;
                    }

                    const auto addresses = deriveAddresses (line, alternatives);
                    // Each address is tested before block is touched, so a line refused at its
                    // last alternative leaves no partial list behind.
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
                    const int numPieces = countPieces (line);
                    // A single address takes any number of terms up to the limit below; several
                    // addresses need exactly one term each. "/quaternion" with "qw,qx,qy,qz"
                    // passes, "/[yaw,pitch,roll]" with two terms does not.
                    if (block.addresses.size() != 1 && numPieces != block.addresses.size())
                    {
                        error (lineIndex, Message::countMismatch);
                        return false;
                    }

                    if (numPieces > Profile::maxParameterPieces)
                    {
                        error (lineIndex, "A parameter line may have at most " + juce::String (Profile::maxParameterPieces) + " terms.");
                        return false;
                    }

                    for (const auto& piece : splitAtCommas (line))
                    {
                        // Terms past the ninth are still parsed, so that unknown ones are
                        // reported, but each lands in the spare slot at index 9 while
                        // parameterCount stays at 9. Without that slot, the tenth term would be
                        // written past the end of the array.
                        auto& term = block.parameters[block.parameterCount];
                        // An unknown term is reported without refusing the line, as it still
                        // counts as a term that sends 0. The literal list is shared by the whole
                        // set, so text indexes run on across profiles; texts of a dropped block
                        // stay in it, as removing them would shift later indexes.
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
                    // The line counts as taken even when it cannot be used, so a profile may be
                    // kept with a destinationCount of 0 and the problem reported.
                    if (const auto d = destination (lineIndex, line))
                    {
                        // The spare slot again: a fourth destination goes to index 3 and the count
                        // stays at 3.
                        block.destinations[block.destinationCount] = *d;
                        if (block.destinationCount < Profile::maxDestinations)
                            ++block.destinationCount;
                    }
                    return true;
            }
        }

        // The listening port is a whole decimal number, 0 for none: "4.7e4" or "47911abc" is
        // no port at all rather than 4 or 47911. A line that gives neither is reported and
        // leaves the port as it was.
        void rxLine (int lineIndex, const juce::String& text)
        {
            if (const auto port = parseWholeNumber (text, 0, 65535))
                result.rxPort = *port;
            else
                error (lineIndex, "Port must be a number from 1 to 65535, or 0 to listen on none, not '" + text + "'.");
        }

        // A line that is neither empty nor a comment.
        void textLine (int i, const juce::String& line)
        {
            // The prefixes are tested before the block rules, so these lines may stand anywhere,
            // even between a profile's name and its address, without advancing the block. They are
            // still read after the profile limit is reached. No profile name can begin with one of
            // them.
            if (line.startsWith ("rx="))
                rxLine (i, line.substring (3));
            else if (line.startsWith ("raw="))
                rawLine (i, line.substring (4));
            else if (line.startsWith ("force "))
                forceLine (i, line);
            else if (blocksRead >= ProfileSet::maxProfiles)
            {
                // exchange returns the old flag, so the notice appears once. No block opens any
                // more, so blocksRead stays at the limit.
                if (! std::exchange (blocksCut, true))
                    error (i, "Too many profiles: only the first " + juce::String (ProfileSet::maxProfiles) + " are read.");
            }
            else if (blockLine (i, line))
                ++blockLines;
            else
                blockValid = false;
        }

        // Line by line as StringArray::fromLines splits them (at CR LF, CR or LF; an empty
        // text has no line, a final line end gives a last empty one), each trimmed of blanks
        // as String::trim does. Lines are not all held at once, and empty lines and comments,
        // which may make up a whole file, cost no string of their own.
        void parse (const juce::String& text)
        {
            const auto isBlank = [] (char c) { return c == ' ' || (c >= 9 && c <= 13); };

            int numLines = 0;
            const char* p = text.toRawUTF8();

            for (bool finished = *p == 0; ! finished; ++numLines)
            {
                const char* start = p;
                while (*p != 0 && *p != '\n' && *p != '\r')
                    ++p;

                // The bytes of a multi-byte character are never blanks, so this trims as the
                // library does.
                const char* end = p;
                while (start < end && isBlank (*start))
                    ++start;
                while (end > start && isBlank (end[-1]))
                    --end;

                // A comment neither belongs to a block nor ends one, so it can stand between a
                // name and its address. A line of blanks has been trimmed to nothing and does end
                // the block.
                if (start == end)
                    endBlock (numLines);
                else if (*start != '#')
                    textLine (numLines, juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (end)));

                // CR LF is stepped over as one line end. After a final line end, p stands on the
                // terminator with finished still false, so the loop runs once more for the last
                // empty line.
                if (*p == 0)
                    finished = true;
                else if (*p++ == '\r' && *p == '\n')
                    ++p;
            }

            // Closes a block that runs up to the end of the text. If the last line was empty, no
            // block is open and this does nothing.
            endBlock (numLines);
        }
    };
}

ProfileSet parseProfiles (const juce::String& text)
{
    ProfileParser parser;
    parser.parse (text);
    // A member is not moved implicitly on return; without std::move the whole set would be copied.
    return std::move (parser.result);
}

//==============================================================================
juce::String defaultProfileText()
{
    // This text goes through the same parser as a user's file. comment ("") still writes a "#" and
    // so ends no block, whereas plain ({}) writes the empty line that does.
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
    // A live setting, unlike the raw= and force examples below, which are written as comments:
    // parsing this text sets rxPort to 9010 and leaves rawPort at 0.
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
    comment ("See vantorel-profiles(5) (man 5 vantorel-profiles) for more info.");
    comment ("");

    struct DefaultProfile { const char* name; const char* address; const char* parameters; int port; const char* note = nullptr; };
    // Each entry must obey the block rules: a name that is not "Disabled" and does not start like
    // a setting or a comment, an address starting with "/", and, with brackets, as many terms as
    // alternatives, like the three of "/[euler_x,euler_y,euler_z]" and "-pitch__,yaw,-roll".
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
        { "IEM Scene Rotator YPR",          "/SceneRotator/[yaw,pitch,roll]",   "yaw,pitch,-roll",              9000,
          "Set its rotation sequence to Yaw->Pitch->Roll; the quaternion one needs none." },
        { "Mach1 (M1-Monitor)",             "/orientation",                     "yaw,pitch,roll",               9898 },
        { "Mach1 (M1-VideoPlayer)",         "/orientation",                     "-yaw,pitch,roll:0",            9902 },
        { "Nuendo (HeadPose, 25Hz)",        "/head_pose",                       "0,0,0,0,-pitch,-yaw,-roll",    7000 },
        { "SPARTA",                         "/ypr",                             "-yaw,-pitch,roll",             9000 },
        { "SPAT Revolution",                "/room/1/ypr",                      "yaw,pitch,roll",               8000 },
        { "Spatial Audio Designer",         "/yaw",                             "yaw:0",                        7000 },
    };

    for (const auto& p : defaults)
    {
        // The empty line goes first because it closes the block before it. The last block needs
        // none of its own: the text ends with a line end, which the parser reads as a last empty
        // line.
        plain ({});
        if (p.note != nullptr)
            comment (p.note);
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

juce::File profileFileIn (const juce::File& folder)          { return folder.getChildFile ("Profiles.txt"); }
juce::File profileErrorsFileIn (const juce::File& folder)    { return folder.getChildFile ("ProfileErrors.txt"); }
juce::File profileFile()          { return profileFileIn (programFolder()); }
juce::File profileErrorsFile()    { return profileErrorsFileIn (programFolder()); }

juce::Result writeDefaultProfileFile (const juce::File& file)
{
    // Held in a local because toRawUTF8 points into the string. The byte count leaves out the
    // terminating zero, so the file gets none.
    const auto text = defaultProfileText();
    return replaceWholeFile (file, text.toRawUTF8(), text.getNumBytesAsUTF8(), NewFileAccess::everyone);
}

namespace
{
    juce::String tooLarge()
    {
        return "it is larger than " + juce::String (maxProfileFileBytes / (1024 * 1024)) + " MiB ("
             + juce::String (maxProfileFileBytes) + " bytes).";
    }

    // The bytes of the profile file, or the reason it cannot be read. Only a regular file is
    // opened at all, and never in a way that could wait: a FIFO in its place would otherwise
    // hold up the start for ever, and a link to a device could be read without end.
    std::string readProfileBytes (const juce::File& file, juce::String& problem)
    {
        auto read = readWholeRegularFile (file, maxProfileFileBytes);
        problem = read.tooLarge ? tooLarge() : read.problem;
        return std::move (read.bytes);
    }

    // What an earlier write that failed may have left: nothing, or nothing that could be meant
    // as text (a crash can leave a file of zero bytes where the text was not yet on the disk).
    bool isBlank (const std::string& bytes) noexcept
    {
        return std::all_of (bytes.begin(), bytes.end(), [] (char c) { return c == ' ' || c == 0 || (c >= 9 && c <= 13); });
    }

    // The user's profile file as read, or nothing where the default stands in for it (see
    // loadProfileFile). An unreadable file counts as empty, with the reason as its first error.
    std::optional<ProfileSet> readUsersProfileFile (const juce::File& file)
    {
        if (! file.existsAsFile())
            return std::nullopt;

        juce::String problem;
        const auto bytes = readProfileBytes (file, problem);
        // The problem is tested first: a failed read that gave no bytes would otherwise pass for a
        // blank file, and loadProfileFile would write the default over the user's own.
        if (problem.isEmpty() && isBlank (bytes))
            return std::nullopt;

        // createStringFromData recognises the byte order marks of UTF-8 and UTF-16, so a file
        // saved with either is decoded before it is parsed.
        auto result = parseProfiles (juce::String::createStringFromData (bytes.data(), (int) bytes.size()));

        if (problem.isNotEmpty())
            result.errors.insert (0, "line 0 : The profile file cannot be read: " + problem);

        return result;
    }

    // Deleted, then written only when there are errors; every step's failure is kept with its
    // reason, so that no one is told of a file that holds something else.
    ErrorsFileResult rewriteErrorsFile (const juce::File& errorsFile, const juce::StringArray& errors)
    {
        using Action = ErrorsFileResult::Action;

        // Looked up before the deletion, since afterwards the none and deleted outcomes could not
        // be told apart.
        const bool existed = errorsFile.existsAsFile();
        juce::String notDeleted;
        if (existed)
            notDeleted = removeFile (errorsFile).getErrorMessage();

        if (errors.isEmpty())
        {
            if (! existed)
                return {};

            return notDeleted.isEmpty() ? ErrorsFileResult { Action::deleted, {} } : ErrorsFileResult { Action::notDeleted, notDeleted };
        }

        const auto joined = errors.joinIntoString ("\n");
        // Tried even when the deletion failed, as replacing the old file may still work; the
        // outcome is then written, and the failed deletion is dropped. If both fail, the reason
        // names both.
        const auto written = replaceWholeFile (errorsFile, joined.toRawUTF8(), joined.getNumBytesAsUTF8(), NewFileAccess::everyone);
        if (written.failed())
            return { Action::notWritten, written.getErrorMessage()
                                         + (notDeleted.isEmpty() ? juce::String()
                                                                 : " (an earlier one is left, which could not be deleted: " + notDeleted + ")") };

        return { Action::written, {} };
    }
}

// Writes neither the default profile file nor the errors file, so errorsFile in the returned set
// keeps its initial none.
ProfileSet readProfileFile (const juce::File& file)
{
    if (auto set = readUsersProfileFile (file))
        return std::move (*set);

    return parseProfiles (defaultProfileText());
}

// A file that has text but bad lines gives a set with errors and is left as it is; the default
// stands in when the file is missing or blank.
ProfileSet loadProfileFile (const juce::File& file, const juce::File& errorsFile)
{
    auto result = readUsersProfileFile (file);

    if (! result)
    {
        // Parsed from memory, not read back from the file, so the profiles are there even when the
        // write below fails.
        result = parseProfiles (defaultProfileText());

        if (const auto written = writeDefaultProfileFile (file); written.failed())
            result->errors.insert (0, "line 0 : The profile file cannot be written, so the built-in profiles are used: "
                                      + written.getErrorMessage());
    }

    // Has to come last, as the list must already hold a failed write of the default file. Its own
    // outcome goes into errorsFile, not into errors.
    result->errorsFile = rewriteErrorsFile (errorsFile, result->errors);
    return std::move (*result);
}
