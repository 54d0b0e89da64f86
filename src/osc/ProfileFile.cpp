#include "ProfileFile.h"

#include "BuiltInProfiles.h"

#include "platform/WholeFile.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

juce::File profileFileIn (const juce::File& folder)          { return folder.getChildFile ("Profiles.txt"); }
juce::File profileErrorsFileIn (const juce::File& folder)    { return folder.getChildFile ("ProfileErrors.txt"); }

juce::Result writeDefaultProfileFile (const juce::File& file)
{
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
        if (problem.isEmpty() && isBlank (bytes))
            return std::nullopt;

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
        const auto written = replaceWholeFile (errorsFile, joined.toRawUTF8(), joined.getNumBytesAsUTF8(), NewFileAccess::everyone);
        if (written.failed())
            return { Action::notWritten, written.getErrorMessage()
                                         + (notDeleted.isEmpty() ? juce::String()
                                                                 : " (an earlier one is left, which could not be deleted: " + notDeleted + ")") };

        return { Action::written, {} };
    }
}

ProfileSet readProfileFile (const juce::File& file)
{
    if (auto set = readUsersProfileFile (file))
        return std::move (*set);

    return parseProfiles (defaultProfileText());
}

ProfileSet loadProfileFile (const juce::File& file, const juce::File& errorsFile)
{
    auto result = readUsersProfileFile (file);

    if (! result)
    {
        result = parseProfiles (defaultProfileText());

        if (const auto written = writeDefaultProfileFile (file); written.failed())
            result->errors.insert (0, "line 0 : The profile file cannot be written, so the built-in profiles are used: "
                                      + written.getErrorMessage());
    }

    result->errorsFile = rewriteErrorsFile (errorsFile, result->errors);
    return std::move (*result);
}
