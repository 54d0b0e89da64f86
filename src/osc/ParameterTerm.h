#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace juce { class OSCArgument; }

// What one term of a profile's parameter line sends.
enum class ParameterKind : std::int32_t
{
    Unknown = 0, Zero = 1, Text = 2,
    Qw = 3, Qx = 4, Qy = 5, Qz = 6,
    Yaw = 7, Pitch = 8, Roll = 9
};

// How an Euler angle is scaled: Signed is the angle over pi (-1 to 1), Unsigned maps it onto 0 to 1.
enum class AngleUnit : std::int32_t { Degrees = 0, Radians = 1, Signed = 2, Unsigned = 3 };

// One parsed parameter term.
struct ParameterTerm
{
    ParameterKind kind = ParameterKind::Unknown;
    AngleUnit unit = AngleUnit::Radians;
    bool negate = false;
    std::int32_t quarterTurns = 0;      // for Text terms: the index of the text in the literal list

    bool isQuaternion() const noexcept  { return kind >= ParameterKind::Qw && kind <= ParameterKind::Qz; }
    bool isText() const noexcept        { return kind == ParameterKind::Text; }
};

// Parses one piece of a parameter line into `term`. The text of an "s:" term is appended to
// `stringLiterals`. Returns false only for an unknown term (which is still a valid term that
// sends 0).
bool parseParameterTerm (const juce::String& piece, ParameterTerm& term, juce::StringArray& stringLiterals);

// The numeric value of a term, from Euler angles (radians, yaw already negated) or from a
// quaternion. Text terms give 0 here; their argument is the text itself.
float eulerValue (const ParameterTerm& term, float yaw, float pitch, float roll) noexcept;
float quaternionValue (const ParameterTerm& term, float w, float x, float y, float z) noexcept;

// The OSC argument of a term: a float32, or a string for Text terms.
juce::OSCArgument eulerArgument (const ParameterTerm& term, const juce::StringArray& stringLiterals,
                                 float yaw, float pitch, float roll);
juce::OSCArgument quaternionArgument (const ParameterTerm& term, const juce::StringArray& stringLiterals,
                                      float w, float x, float y, float z);
