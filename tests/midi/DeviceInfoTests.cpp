/*
 * Tests the text a device sends about itself, from raw bytes to looked-up values, and the ordering
 * of version strings. DeviceInfo gathers bytes through append(), isComplete() tells whether more
 * are to be expected, and parse() then splits them into lines with a prefix, a key and a value.
 * valueFor() works on those lines, so it needs parse() first. The helpers below follow that order,
 * and most tests are tables of input and expected result.
 */
#include "midi/DeviceInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Stops before parsing, because completeness is judged on the raw bytes.
    DeviceInfo received (const std::string& text)
    {
        DeviceInfo info;
        info.append (reinterpret_cast<const std::uint8_t*> (text.data()), (int) text.size());
        return info;
    }

    DeviceInfo parsed (const std::string& text)
    {
        auto info = received (text);
        info.parse();
        return info;
    }

    // Writes each line as [prefix|key|value], so one string comparison covers number, order and
    // content. A line without a known prefix shows a space in the first place.
    std::string describe (const DeviceInfo& info)
    {
        std::string out;
        for (const auto& line : info.lines)
            out += "[" + std::string (1, line.prefix) + "|" + line.key.toStdString() + "|" + line.value.toStdString() + "]";
        return out;
    }
}

TEST (DeviceInfoText, ParsesBothLineForms)
{
    struct Case { std::string text; std::string lines; };
    // Short and long forms give the same result: "#100.414" and "serial:100.414" both become
    // prefix #, key serial. An empty line ends the text, and since CR and LF each end a line, CR
    // LF makes one and the serial after it is lost. Only the first colon splits, so "a:b:c" has
    // the value "b:c". The text with a zero byte is given its length, 11, as it would otherwise be
    // cut there.
    const Case cases[] {
        { "=headtrk\n/234678\n#100.414\nb1.18 (2023-03-20)\nm0.72 (2024-09-09)\n\n",
          "[=|asset|headtrk][/|hwver|234678][#|serial|100.414][b|boot|1.18 (2023-03-20)][m|main|0.72 (2024-09-09)]" },
        { "asset:headtrk\nserial:100.414\n\n", "[=|asset|headtrk][#|serial|100.414]" },
        { "serial 100.414\n\n", "[ |serial 100.414|]" },
        { "=headtrk\r\n#100.414\n\n", "[=|asset|headtrk]" },                          // CR LF makes an empty line
        { "=headtrk\n#100.414", "[=|asset|headtrk][#|serial|100.414]" },              // ends without a blank line
        { "=headtrk\nxunknown\n~1234ABCD/5FF0\n\n", "[=|asset|headtrk][x||unknown][~||1234ABCD/5FF0]" },
        { "Serial:1\n:value\nkey:\nboot:1.18\n\n", "[ |Serial|1][ ||value][ |key|][b|boot|1.18]" },
        { "a:b:c\n\n", "[ |a|b:c]" },
        { std::string ("=x\x01#12\x00m9\n\n", 11), "[=|asset|x][#|serial|12][m|main|9]" },   // any byte below 20 ends a line
        { "\n=headtrk\n\n", "" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describe (parsed (c.text)), c.lines) << c.text;
}

TEST (DeviceInfoText, ValueForTakesTheFirstLineWithThePrefix)
{
    // The second # line at the end is the one that must be ignored.
    const auto info = parsed ("=headtrk\n/234678\n#100.414\nb1.18 (2023-03-20)\nm0.72 (2024-09-09)\n#999\n\n");
    EXPECT_EQ (info.valueFor ('#'), "100.414");
    EXPECT_EQ (info.valueFor ('b'), "1.18 (2023-03-20)");
    EXPECT_EQ (info.valueFor ('m'), "0.72 (2024-09-09)");
    EXPECT_EQ (info.valueFor ('~'), "");

    // Only the first 128 lines are looked at.
    std::string many;
    // The leading = joins the first x, so these make exactly 128 lines and #5 becomes the 129th.
    // It is parsed, as the size shows, but lies just beyond the search.
    for (int i = 0; i < 128; ++i)
        many += "x\n";
    const auto longText = parsed ("=" + many + "#5\n\n");
    EXPECT_EQ (longText.lines.size(), 129u);
    EXPECT_EQ (longText.valueFor ('#'), "");
}

TEST (DeviceInfoText, Completion)
{
    struct Case { std::string text; int announced; bool complete; };
    // The text is complete once the announced length has arrived or an end is found: an empty
    // line, a zero byte or a byte such as 0x80. "=headtrk\n#1" has 8 + 1 + 2 = 11 bytes, so it is
    // complete for 11 and one short for 12. Unlike in parsing, CR LF does not count as the end
    // here.
    const Case cases[] {
        { "", 40, false },
        { "", 0, true },
        { "=headtrk\n", 40, false },
        { "=headtrk\n\n", 40, true },
        { "=headtrk\r\n", 40, false },
        { std::string ("=headtrk\0", 9), 40, true },
        { "=headtrk\x80", 40, true },
        { "=headtrk\n#1", 11, true },                 // exactly the announced length
        { "=headtrk\n#1", 12, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (received (c.text).isComplete (c.announced), c.complete) << c.text;
}

TEST (DeviceInfoText, TextLongerThanItsCapacityIsCutAndCountsAsComplete)
{
    std::string text = "=headtrk\n#100.414\n";
    text += std::string (600, 'x');

    DeviceInfo info;
    // The 618 bytes go in as six pieces of 100 and one of 18, so the capacity is passed in the
    // course of several calls.
    for (size_t i = 0; i < text.size(); i += 100)
        info.append (reinterpret_cast<const std::uint8_t*> (text.data() + i), (int) std::min<size_t> (100, text.size() - i));

    EXPECT_EQ (info.length, DeviceInfo::capacity);
    EXPECT_TRUE (info.isComplete ((int) text.size()));
    info.parse();
    ASSERT_EQ (info.lines.size(), 3u);
    EXPECT_EQ (info.valueFor ('#'), "100.414");
    // The third line loses its first x to the prefix, so its value is the capacity less the two
    // lines before it and that one character.
    EXPECT_EQ (info.lines[2].value.length(), DeviceInfo::capacity - (int) std::string ("=headtrk\n#100.414\nx").size());

    // A negative count must add nothing and leave the length as it is.
    info.append (reinterpret_cast<const std::uint8_t*> ("y"), -5);
    EXPECT_EQ (info.length, DeviceInfo::capacity);

    info.reset();
    EXPECT_EQ (info.length, 0);
    EXPECT_TRUE (info.lines.empty());
}

TEST (DeviceInfoText, ColonIndexIsKeptInEightBits)
{
    // A colon at index 300 counts as index 44.
    const std::string line = std::string (300, 'k') + ":v";
    const auto info = parsed (line + "\n\n");
    ASSERT_EQ (info.lines.size(), 1u);
    // 300 - 256 = 44, so the key is the first 44 characters. The value starts at 45, which leaves
    // 302 - 45 = 257 characters, the real colon among them.
    EXPECT_EQ (info.lines[0].key.length(), 44);
    EXPECT_EQ (info.lines[0].value.length(), (int) line.size() - 45);
}

TEST (DeviceInfoText, PrefixesAndKeysMapBothWays)
{
    const std::pair<char, const char*> fields[] { { '=', "asset" }, { '/', "hwver" }, { '#', "serial" }, { 'b', "boot" }, { 'm', "main" } };

    for (auto [prefix, key] : fields)
    {
        EXPECT_EQ (DeviceInfo::keyForPrefix (prefix), key);
        EXPECT_EQ (DeviceInfo::prefixForKey (key), prefix);
    }

    EXPECT_EQ (DeviceInfo::keyForPrefix ('~'), "");
    // Keys must match in case as well: "serial" gives #, but "Serial" gives 0 for no prefix.
    EXPECT_EQ (DeviceInfo::prefixForKey ("Serial"), 0);
}

TEST (Versions, CompareAsPlainStrings)
{
    struct Case { const char* older; const char* newer; };
    // Characters decide from the left, so the version number outweighs the date: 0.72 of 2024 is
    // older than 1.00 of 2020. A string that is the beginning of another is older, which puts the
    // empty string before any version, and digits sort before letters.
    const Case cases[] {
        { "0.55 (2021-02-16)", "0.72 (2024-09-09)" },
        { "1.12 (2021-02-14)", "1.18 (2023-03-20)" },
        { "", "0.72 (2024-09-09)" },
        { "", "1.18 (2023-03-20)" },
        { "0.72", "0.72 (2024-09-09)" },
        { "0.72 (2024-09-09)", "1.00 (2020-01-01)" },
        { "9.99", "a" },
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (isOlderVersion (c.older, c.newer)) << c.older << " < " << c.newer;
        // Tested the other way round as well, so a comparison that calls everything older would
        // fail.
        EXPECT_FALSE (isOlderVersion (c.newer, c.older)) << c.newer;
    }

    EXPECT_EQ (compareVersions ("0.72 (2024-09-09)", "0.72 (2024-09-09)"), 0);
    EXPECT_FALSE (isOlderVersion ("", ""));
}
