/*
 * Follows one piece of a profile's parameter line from text to OSC argument. parseParameterTerm
 * fills a ParameterTerm with kind, unit, sign and quarter turns, and puts text into a separate
 * literal list. The value functions then compute a number from that term and a pose, with Euler
 * angles given in radians, while the argument functions wrap the result for sending and need the
 * same literal list to find a text.
 */
#include "osc/ParameterTerm.h"

#include <juce_osc/juce_osc.h>
#include <gtest/gtest.h>

namespace
{
    ParameterTerm parse (const juce::String& piece, bool expectRecognised = true)
    {
        // The literal list is dropped on return, so this helper suits terms without text. The term
        // comes back even when the piece is refused, which lets a test look at its kind.
        juce::StringArray literals;
        ParameterTerm term;
        EXPECT_EQ (parseParameterTerm (piece, term, literals), expectRecognised) << piece;
        return term;
    }
}

TEST (ParameterTerms, ParseIntoKindUnitSignAndTurns)
{
    struct Case { const char* piece; ParameterKind kind; AngleUnit unit; bool negate; int turns; };
    // Letter case does not matter, an angle without a suffix is in degrees, and each trailing
    // underscore adds one quarter turn. Zero and quaternion terms report radians.
    const Case cases[] {
        { "0",          ParameterKind::Zero,    AngleUnit::Radians,  false, 0 },
        { "yaw",        ParameterKind::Yaw,     AngleUnit::Degrees,  false, 0 },
        { "YAW:R",      ParameterKind::Yaw,     AngleUnit::Radians,  false, 0 },
        { "pitch:0",    ParameterKind::Pitch,   AngleUnit::Unsigned, false, 0 },
        { "roll:1",     ParameterKind::Roll,    AngleUnit::Signed,   false, 0 },
        { "-pitch__",   ParameterKind::Pitch,   AngleUnit::Degrees,  true,  2 },
        { "-+yaw",      ParameterKind::Yaw,     AngleUnit::Degrees,  true,  0 },
        { "+roll",      ParameterKind::Roll,    AngleUnit::Degrees,  false, 0 },
        { "-qx_",       ParameterKind::Qx,      AngleUnit::Radians,  true,  1 },
        { "Qz",         ParameterKind::Qz,      AngleUnit::Radians,  false, 0 },
        { "0____",      ParameterKind::Zero,    AngleUnit::Radians,  false, 4 },
    };

    for (const auto& c : cases)
    {
        const auto term = parse (c.piece);
        EXPECT_EQ (term.kind, c.kind) << c.piece;
        EXPECT_EQ (term.unit, c.unit) << c.piece;
        EXPECT_EQ (term.negate, c.negate) << c.piece;
        EXPECT_EQ (term.quarterTurns, c.turns) << c.piece;
    }
}

TEST (ParameterTerms, UnrecognisedPiecesAreUnknown)
{
    // Near misses of accepted pieces: blanks are not trimmed, "+-" reverses the accepted "-+", a
    // quaternion term takes no unit, and "s" lacks its colon.
    for (auto* piece : { "", " yaw", "yaw ", "+-yaw", "qw:r", "yaw:2", "y", "--yaw", "s" })
        EXPECT_EQ (parse (piece, false).kind, ParameterKind::Unknown) << '"' << piece << '"';
}

TEST (ParameterTerms, TextTermsKeepTheirLowerCasedTextInTheLiteralList)
{
    // The list starts with an entry, so the new text has to be appended at index 1 and not put in
    // its place.
    juce::StringArray literals { "earlier" };
    ParameterTerm term;

    ASSERT_TRUE (parseParameterTerm ("-S:Hello World__", term, literals));
    EXPECT_EQ (term.kind, ParameterKind::Text);
    // For a text term quarterTurns is the index in the literal list, not a count. The two
    // underscores are cut from the text and add nothing here.
    EXPECT_EQ (term.quarterTurns, 1);
    EXPECT_EQ (literals[1], "hello world");

    ASSERT_TRUE (parseParameterTerm ("s:", term, literals));
    EXPECT_EQ (term.quarterTurns, 2);
    EXPECT_EQ (literals[2], "");

    const auto arg = eulerArgument (term, literals, 1.0f, 1.0f, 1.0f);
    ASSERT_TRUE (arg.isString());
    EXPECT_EQ (arg.getString(), "");
    EXPECT_EQ (quaternionArgument (term, literals, 1, 1, 1, 1).getString(), "");
}

TEST (ParameterTerms, EulerTermsScaleOffsetAndWrapTheAngles)
{
    constexpr float pi = 3.1415927f;
    struct Case { const char* piece; float yaw, pitch, roll; float expected; float tolerance; };
    // In "-pitch__", 0.1745 rad is 10 degrees: -10 + 2 * 90 gives 170. With -10 degrees the sum is
    // 190, which wraps to -170. The unit ":1" divides by pi, and ":0" maps -pi to pi onto 0 to 1,
    // so 0.5236 becomes 0.16667 and 0.58333.
    const Case cases[] {
        { "yaw",        0.5236f, 0, 0,        30.0f,        0.001f },
        { "yaw:r",      0.5236f, 0, 0,        0.5236f,      0.0f },
        { "yaw:1",      0.5236f, 0, 0,        0.16667f,     0.00001f },
        { "yaw:0",      0.5236f, 0, 0,        0.58333f,     0.00001f },
        { "-roll",      0, 0, 0.2f,           -11.459f,     0.001f },
        { "-pitch__",   0, 0.1745f, 0,        170.0f,       0.01f },
        { "-pitch__",   0, -0.1745f, 0,       -170.0f,      0.01f },
        { "yaw:0",      pi, 0, 0,             1.0f,         0.0f },
        { "yaw:0",      -pi, 0, 0,            0.0f,         0.0f },
        { "0",          1, 2, 3,              0.0f,         0.0f },
        { "0_",         1, 2, 3,              1.5707964f,   0.0f },
        { "qw",         1, 2, 3,              0.0f,         0.0f },
        { "yaw:r____",  0.3f, 0, 0,           0.3f,         0.000001f },
        { "yaw:r____",  -pi, 0, 0,            pi,           0.000001f },
        { "pitch:r",    0, -2.5f, 0,          -2.5f,        0.0f },
    };

    for (const auto& c : cases)
    {
        const auto term = parse (c.piece);
        EXPECT_NEAR (eulerValue (term, c.yaw, c.pitch, c.roll), c.expected, c.tolerance) << c.piece << " " << c.yaw << " " << c.pitch;
    }
}

TEST (ParameterTerms, QuaternionValuesIgnoreTurnsAndEulerTerms)
{
    struct Case { const char* piece; float expected; };
    // These fractions are exact in binary, so the floats can be compared without a tolerance.
    const Case cases[] {
        { "qw", 0.5f }, { "qx", -0.25f }, { "-qy", -0.125f }, { "qz__", 1.0f },
        { "yaw", 0.0f }, { "0_", 0.0f }, { "bogus", 0.0f },
    };

    for (const auto& c : cases)
    {
        juce::StringArray literals;
        ParameterTerm term;
        // Called directly because "bogus" is refused, which the helper would count as a failure,
        // and because the argument below needs the literals.
        parseParameterTerm (c.piece, term, literals);
        EXPECT_EQ (quaternionValue (term, 0.5f, -0.25f, 0.125f, 1.0f), c.expected) << c.piece;

        const auto arg = quaternionArgument (term, literals, 0.5f, -0.25f, 0.125f, 1.0f);
        ASSERT_TRUE (arg.isFloat32());
        EXPECT_EQ (arg.getFloat32(), c.expected);
    }
}

TEST (ParameterTerms, HostileAnglesAndTurnCountsStillGiveAValue)
{
    // 100000 quarter turns are 25000 full ones, so the sum has to be wrapped far back to stay
    // within pi.
    const auto manyTurns = parse (juce::String ("yaw:r") + juce::String::repeatedString ("_", 100000));
    const float v = eulerValue (manyTurns, 0.0f, 0.0f, 0.0f);
    EXPECT_LE (v, 3.1415927f);

    const auto yaw = parse ("yaw");
    EXPECT_FALSE (std::isnan (eulerValue (yaw, 0.0f, 0.0f, 0.0f)));
    // No result is checked for infinity and NaN; the calls only have to return. A wrap that kept
    // subtracting full turns from infinity would never end.
    eulerValue (yaw, std::numeric_limits<float>::infinity(), 0, 0);
    eulerValue (yaw, std::numeric_limits<float>::quiet_NaN(), 0, 0);
}
