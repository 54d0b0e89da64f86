/*
 * Parses the short text terms that describe OSC parameters and computes their values from an
 * orientation. parseParameterTerm reduces a piece of text to a kind, a unit, a sign and a number
 * of quarter turns, so that the value functions work without strings. The argument functions wrap
 * those values for sending and look up literal text in the same list that parsing filled.
 */
#include "ParameterTerm.h"

#include <juce_osc/juce_osc.h>

namespace
{
    constexpr float pi = 3.1415927f;
    constexpr float halfPi = 1.5707964f;
    constexpr float twoPi = 6.2831855f;

    struct NamedTerm
    {
        const char* text;
        ParameterKind kind;
        AngleUnit unit;
    };

    // Whole strings are compared, so the order of entries does not matter. Radians also serves
    // kinds that need no conversion.
    constexpr NamedTerm namedTerms[] {
        { "0",       ParameterKind::Zero,  AngleUnit::Radians },
        { "yaw:r",   ParameterKind::Yaw,   AngleUnit::Radians },
        { "pitch:r", ParameterKind::Pitch, AngleUnit::Radians },
        { "roll:r",  ParameterKind::Roll,  AngleUnit::Radians },
        { "yaw:0",   ParameterKind::Yaw,   AngleUnit::Unsigned },
        { "pitch:0", ParameterKind::Pitch, AngleUnit::Unsigned },
        { "roll:0",  ParameterKind::Roll,  AngleUnit::Unsigned },
        { "yaw:1",   ParameterKind::Yaw,   AngleUnit::Signed },
        { "pitch:1", ParameterKind::Pitch, AngleUnit::Signed },
        { "roll:1",  ParameterKind::Roll,  AngleUnit::Signed },
        { "yaw",     ParameterKind::Yaw,   AngleUnit::Degrees },
        { "pitch",   ParameterKind::Pitch, AngleUnit::Degrees },
        { "roll",    ParameterKind::Roll,  AngleUnit::Degrees },
        { "qw",      ParameterKind::Qw,    AngleUnit::Radians },
        { "qx",      ParameterKind::Qx,    AngleUnit::Radians },
        { "qy",      ParameterKind::Qy,    AngleUnit::Radians },
        { "qz",      ParameterKind::Qz,    AngleUnit::Radians },
    };
}

bool parseParameterTerm (const juce::String& piece, ParameterTerm& term, juce::StringArray& stringLiterals)
{
    term = {};
    auto text = piece.toLowerCase();

    if (text.startsWithChar ('-'))
    {
        term.negate = true;
        text = text.substring (1);
    }

    // Tested after the minus, so "-+yaw" is accepted while "+-yaw" matches no name.
    if (text.startsWithChar ('+'))
        text = text.substring (1);

    // Cut in one go: a long run of "_" must not cost a copy per character.
    const auto trimmed = text.trimCharactersAtEnd ("_");
    // "yaw__" gives 2 quarter turns, a half turn.
    term.quarterTurns = text.length() - trimmed.length();
    text = trimmed;

    for (const auto& named : namedTerms)
    {
        if (text == named.text)
        {
            term.kind = named.kind;
            term.unit = named.unit;
            return true;
        }
    }

    if (text.startsWith ("s:"))
    {
        term.kind = ParameterKind::Text;
        // For text this field holds the index into stringLiterals instead of turns, replacing the
        // underscore count. The index is read before the add, so the first literal gets 0.
        term.quarterTurns = stringLiterals.size();
        stringLiterals.add (text.substring (2));
        return true;
    }

    // The term may already carry a sign and turns here, so it is meaningful only when the result
    // is true.
    return false;
}

[[gnu::hot]] float eulerValue (const ParameterTerm& term, float yaw, float pitch, float roll) noexcept
{
    float v = 0.0f;

    switch (term.kind)
    {
        case ParameterKind::Yaw:    v = yaw; break;
        case ParameterKind::Pitch:  v = pitch; break;
        case ParameterKind::Roll:   v = roll; break;
        // Returns before the turns are added, because the field is an index here.
        case ParameterKind::Text:   return 0.0f;
        default:                    break;
    }

    if (term.negate)
        v = -v;

    // The sign is applied before the turns: "-yaw_" at 30 degrees gives -30 + 90 = 60. With
    // "yaw__", 170 degrees becomes 350, and the wrap below makes it -10.
    v += (float) term.quarterTurns * halfPi;

    // Only the top is wrapped, and by at most the turns a term can add: a NaN or a huge
    // quarter-turn count must not spin here.
    if (v > pi)
    {
        for (int i = 0; v > pi && i < 64; ++i)
            v -= twoPi;

        // For what is left after 64 turns: the remainder lies from 0 up to twoPi, so the result
        // starts at -pi.
        if (v > pi)
            v = std::fmod (v + pi, twoPi) - pi;
    }

    // A quarter turn, halfPi, comes out as 90 in Degrees, 0.5 in Signed and 0.75 in Unsigned,
    // where zero sits at 0.5.
    switch (term.unit)
    {
        case AngleUnit::Degrees:    return v * 180.0f / pi;
        case AngleUnit::Signed:     return v / pi;
        case AngleUnit::Unsigned:   return v / twoPi + 0.5f;
        case AngleUnit::Radians:    break;
    }

    return v;
}

[[gnu::hot]] float quaternionValue (const ParameterTerm& term, float w, float x, float y, float z) noexcept
{
    float v = 0.0f;

    switch (term.kind)
    {
        case ParameterKind::Qw: v = w; break;
        case ParameterKind::Qx: v = x; break;
        case ParameterKind::Qy: v = y; break;
        case ParameterKind::Qz: v = z; break;
        default:                break;
    }

    // Quarter turns and unit have no effect here, so "qw_" equals "qw"; kinds other than the four
    // components give zero.
    return term.negate ? -v : v;
}

juce::OSCArgument eulerArgument (const ParameterTerm& term, const juce::StringArray& stringLiterals,
                                 float yaw, float pitch, float roll)
{
    if (term.isText())
        return juce::OSCArgument (stringLiterals[term.quarterTurns]);

    return juce::OSCArgument (eulerValue (term, yaw, pitch, roll));
}

juce::OSCArgument quaternionArgument (const ParameterTerm& term, const juce::StringArray& stringLiterals,
                                      float w, float x, float y, float z)
{
    // Text must be sorted out first, since quaternionValue would turn it into a plain zero.
    if (term.isText())
        return juce::OSCArgument (stringLiterals[term.quarterTurns]);

    return juce::OSCArgument (quaternionValue (term, w, x, y, z));
}
