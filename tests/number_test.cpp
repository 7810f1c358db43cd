// Every number the command lines accept is read as strtoul reads it with
// automatic base, but for an unsigned 32-bit result: ReadNumber against a
// table of the C rules and a 32-bit strtoul reference, then end to end
// through both programs' numeric keys.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cmdline.h"
#include "testutil.h"

using testutil::RunResult;
using testutil::Strtoul32;
using testutil::TempDir;

namespace {

struct NumberRow
{
    std::string text;
    std::optional<uint32_t> value;  // empty: refused
};

// Worked out by hand from the rules; a refusal is text left over or a
// magnitude above 2^32 - 1.
const std::vector<NumberRow> kNumbers = {
    {"0", 0u},
    {"", 0u},  // no digits and nothing left over
    {"  ", {}},
    {" \t\n\v\f\r7", 7u},
    {"7 ", {}},
    {"+5", 5u},
    {"-1", 4294967295u},
    {"-0", 0u},
    {" -2", 4294967294u},
    {"+", {}},
    {"-", {}},
    {"+-1", {}},
    {"- 1", {}},
    {"0x", {}},
    {"0X", {}},
    {"0xg", {}},
    {"0x1F", 31u},
    {"0X1f", 31u},
    {"-0x10", 4294967280u},
    {"0x00000000FFFFFFFF", 4294967295u},
    {"010", 8u},
    {"08", {}},
    {"09", {}},
    {"0777", 511u},
    {"037777777777", 4294967295u},
    {"040000000000", {}},
    {"4294967295", 4294967295u},
    {"4294967296", {}},
    {"0xFFFFFFFF", 4294967295u},
    {"0x100000000", {}},
    {"-4294967295", 1u},
    {"-4294967296", {}},
    {"-0x80000000", 2147483648u},
    {"18446744073709551615", {}},  // fits a 64-bit strtoul, not 32 bits
    {"18446744073709551616", {}},
    {"99999999999999999999999999", {}},
    {"12abc", {}},
    {"abc", {}},
    {"1.5", {}},
    {"1e3", {}},
    {std::string(254, '0') + "1", 1u},                  // 255 characters, octal
    {"0x" + std::string(251, '0') + "FF", 255u},        // 255 characters, hexadecimal
    {std::string(254, ' ') + "9", 9u},                  // 255 characters, blanks first
    {std::string(255, '0') + "1", 1u},                  // 256: only the command line refuses it
    {std::string(245, '0') + "4294967296", {}},         // 255 characters, too big
};

std::string Shown(const std::string &text)
{
    return text.size() > 40 ? std::to_string(text.size()) + " characters: " + text.substr(text.size() - 12) : text;
}

TEST(ReadNumber, FollowsTheStrtoulRulesFor32Bits)
{
    for (const NumberRow &row : kNumbers)
    {
        SCOPED_TRACE("\"" + Shown(row.text) + "\"");
        uint32_t value = 0xA5A5A5A5u;
        int ok = ReadNumber(row.text.c_str(), &value);
        EXPECT_EQ(ok, row.value.has_value() ? 1 : 0);
        if (row.value)
        {
            EXPECT_EQ(value, *row.value);
        }

        // The reference agrees with the table, too.
        testutil::Strtoul32Result ref = Strtoul32(row.text);
        bool refOk = ref.end == row.text.size() && !ref.range;
        EXPECT_EQ(refOk, row.value.has_value());
        if (row.value)
        {
            EXPECT_EQ(ref.value, *row.value);
        }
    }
}

TEST(ReadNumber, LeavesTheErrorNumberAloneOnSuccess)
{
    uint32_t value = 0;
    errno = 0;
    EXPECT_EQ(ReadNumber("0x10", &value), 1);
    EXPECT_EQ(errno, 0);
}

// Random texts over the characters that matter: ReadNumber agrees with the
// 32-bit reference, and the reference uses exactly the characters the C
// library's own strtoul uses (and gives its value where it fits 32 bits).
TEST(ReadNumber, AgreesWithThe32BitReferenceOnRandomTexts)
{
    const std::string alphabet = " \t+-0000111789aAfFgxX";
    std::mt19937 rng(42);
    for (int n = 0; n < 20000; n++)
    {
        std::string text;
        size_t length = rng() % 24;
        for (size_t i = 0; i < length; i++)
            text += alphabet[rng() % alphabet.size()];
        SCOPED_TRACE("\"" + text + "\"");

        testutil::Strtoul32Result ref = Strtoul32(text);
        char *end = nullptr;
        errno = 0;
        unsigned long long library = strtoull(text.c_str(), &end, 0);
        ASSERT_EQ((size_t)(end - text.c_str()), ref.end);
        size_t start = text.find_first_not_of(" \t");
        bool negative = start != std::string::npos && text[start] == '-';
        if (errno == 0 && !negative && library <= 0xFFFFFFFFull)
        {
            ASSERT_EQ(library, ref.value);
        }

        uint32_t value = 0;
        int ok = ReadNumber(text.c_str(), &value);
        ASSERT_EQ(ok == 1, ref.end == text.size() && !ref.range);
        if (ok)
        {
            ASSERT_EQ(value, ref.value);
        }
    }
}

// End to end: what a program makes of a key's value, read back from what it
// writes, or the message that refuses it.
enum class Key { OstrelIr, OstrelAs, OstrelFv, OstrelCi, PellikIr };

const char *KeyName(Key key)
{
    static const char *const names[] = {"ostrel -ir", "ostrel -as", "ostrel -fv", "ostrel -ci", "pellik -ir"};
    return names[(int)key];
}

struct Observed
{
    int status = -1;
    std::optional<uint32_t> value;
    std::string message;  // the "Program error" line
};

uint32_t HexAfter(const std::string &text, const std::string &label)
{
    size_t at = text.find(label);
    return at == std::string::npos ? 0xDEADu : (uint32_t)std::stoul(text.substr(at + label.size()), nullptr, 16);
}

// Values in the first table row of a generated file.
uint32_t FirstRowCount(const std::string &text)
{
    size_t start = text.find("\r\t0x", text.find("{\r"));
    if (start == std::string::npos)
        return 0;
    size_t stop = text.find('\r', start + 1);
    uint32_t count = 0;
    for (size_t at = text.find("0x", start); at < stop; at = text.find("0x", at + 1))
        count++;
    return count;
}

Observed Observe(Key key, const std::string &value)
{
    TempDir dir;
    testutil::WriteFile(dir / "s.bin", std::string(300, '\x5A'));
    std::vector<std::string> args;
    const char *exe = OSTREL_EXE;
    switch (key)
    {
    case Key::OstrelIr: args = {"-sn", "s.bin", "-tn", "s.c", "-ir", value}; break;
    case Key::OstrelAs: args = {"-sn", "s.bin", "-tn", "s.c", "-as", value}; break;
    case Key::OstrelFv: args = {"-sn", "s.bin", "-tn", "s.c", "-as", "400", "-fv", value}; break;
    case Key::OstrelCi: args = {"-sn", "s.bin", "-tn", "s.c", "-ct", "CRC-32", "-ci", value}; break;
    case Key::PellikIr: args = {"-ct", "CRC-8", "-un", "s.c", "-ir", value}; exe = PELLIK_EXE; break;
    }
    RunResult r = testutil::Run(exe, args, dir.path());
    Observed seen;
    seen.status = r.status;
    size_t at = r.out.find("Program error: ");
    if (at != std::string::npos)
        seen.message = r.out.substr(at, r.out.find('\n', at) + 1 - at);
    if (r.status != 0)
        return seen;

    std::string file = testutil::ReadFile(dir / "s.c");
    switch (key)
    {
    case Key::OstrelIr: case Key::PellikIr: seen.value = FirstRowCount(file); break;
    case Key::OstrelAs:
    {
        size_t size = r.out.find("-Array size ");
        seen.value = (uint32_t)std::stoul(r.out.substr(size + 12));
        break;
    }
    case Key::OstrelFv: seen.value = HexAfter(file, "Unused space fill value: 0x"); break;
    case Key::OstrelCi: seen.value = HexAfter(file, "CRC ini value: 0x"); break;
    }
    return seen;
}

struct KeyRow
{
    Key key;
    std::string value;
    std::optional<uint32_t> seen;  // what the output shows when accepted
    std::string message;           // the refusal otherwise
};

const std::string kIrInvalid = "Program error: argument for key -a (items in row) is invalid! ";
const std::string kIrBig = "Program error: argument for key -a (items in row) is very big! ";
const std::string kAsInvalid = "Program error: argument for key -p (page size) is invalid! ";
const std::string kFvInvalid = "Program error: argument for key -fv (fill value) is invalid! ";
const std::string kCiInvalid = "Program error: argument for key -ci (CRC ini value) is invalid! ";
const std::string kLong(255, '0');

const KeyRow kKeyRows[] = {
    {Key::OstrelIr, "010", 8u, ""},
    {Key::OstrelIr, " +0x0C", 12u, ""},
    {Key::OstrelIr, kLong.substr(1) + "7", 7u, ""},
    {Key::OstrelIr, "08", {}, kIrInvalid + "08"},
    {Key::OstrelIr, "", {}, kIrInvalid},
    {Key::OstrelIr, "256", {}, kIrBig + "256"},
    {Key::OstrelIr, "-1", {}, kIrBig + "-1"},
    {Key::OstrelIr, "4294967296", {}, kIrInvalid + "4294967296"},
    {Key::OstrelIr, kLong + "1", {}, "Program error: argument for key -ir very big!\r\n"},
    {Key::OstrelAs, "0x200", 512u, ""},
    {Key::OstrelAs, "01000", 512u, ""},
    {Key::OstrelAs, "\t+512", 512u, ""},
    {Key::OstrelAs, "", {}, kAsInvalid},
    {Key::OstrelAs, "0x", {}, kAsInvalid + "0x"},
    {Key::OstrelAs, "0x100000000", {}, kAsInvalid + "0x100000000"},
    {Key::OstrelFv, "0xff", 0xFFu, ""},
    {Key::OstrelFv, "0377", 0xFFu, ""},
    {Key::OstrelFv, "", 0u, ""},
    {Key::OstrelFv, "256", {}, kFvInvalid + "256"},
    {Key::OstrelFv, "-1", {}, kFvInvalid + "-1"},
    {Key::OstrelCi, "-1", 0xFFFFFFFFu, ""},
    {Key::OstrelCi, "0XaBc", 0xABCu, ""},
    {Key::OstrelCi, "", 0u, ""},
    {Key::OstrelCi, "-4294967295", 1u, ""},
    {Key::OstrelCi, "4294967296", {}, kCiInvalid + "4294967296"},
    {Key::OstrelCi, "0x100000000", {}, kCiInvalid + "0x100000000"},
    {Key::OstrelCi, "1 ", {}, kCiInvalid + "1 "},
    {Key::PellikIr, "0x20", 32u, ""},
    {Key::PellikIr, "0377", 255u, ""},
    {Key::PellikIr, "0400", {}, kIrBig + "0400"},
    {Key::PellikIr, "257", {}, kIrInvalid + "257"},
    {Key::PellikIr, "-1", {}, kIrInvalid + "-1"},
    {Key::PellikIr, "", {}, kIrInvalid},
    {Key::PellikIr, kLong + "1", {}, "Program error: argument for key -ir very big!\r\n"},
};

TEST(NumberKeys, BothProgramsReadTheirNumbersAlike)
{
    for (const KeyRow &row : kKeyRows)
    {
        SCOPED_TRACE(std::string(KeyName(row.key)) + " \"" + Shown(row.value) + "\"");
        Observed seen = Observe(row.key, row.value);
        if (row.seen)
        {
            EXPECT_EQ(seen.status, 0);
            EXPECT_EQ(seen.message, "");
            EXPECT_EQ(seen.value, row.seen);
        }
        else
        {
            EXPECT_EQ(seen.status, 255);
            EXPECT_EQ(seen.message, row.message + (row.message.back() == '\n' ? "" : "\r\n"));
        }
    }
}

}  // namespace
