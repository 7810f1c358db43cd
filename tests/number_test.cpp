// Every number the command lines accept is read as strtoul reads it with
// automatic base, but for an unsigned 32-bit result: ReadNumber against a
// table of the C rules and a 32-bit strtoul reference. The programs' numeric
// keys end to end are rows of the command-line tables.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cmdline.h"
#include "testutil.h"

using testutil::Strtoul32;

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

}  // namespace
