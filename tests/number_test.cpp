// Every number the command lines accept is read as strtoul reads it with
// automatic base, but for an unsigned 32-bit result: ReadNumber against the
// shared table of cases (number_cases.txt, which the CMake functions' reader
// is checked against too), a few texts only the C side reads, and a 32-bit
// strtoul reference. The programs' numeric keys end to end are rows of the
// command-line tables.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cmdline/cmdline.h"
#include "testutil.h"

using testutil::Strtoul32;

namespace {

struct NumberRow
{
    std::string text;
    std::optional<uint32_t> value;  // empty: refused
    bool wide = false;              // refused as one number too big for 32 bits
    std::string shown;              // the text as the table writes it
};

// The rows of number_cases.txt (its top tells the form); a line that is no
// case or an unknown escape is a failure of the test.
std::vector<NumberRow> ReadNumberCases()
{
    std::vector<NumberRow> rows;
    std::ifstream file(NUMBER_CASES_FILE);
    EXPECT_TRUE(file.is_open()) << NUMBER_CASES_FILE;
    std::string line;
    while (std::getline(file, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        size_t blank = line.find(' ');
        size_t outcome = line.find_first_not_of(' ', blank);
        if (blank == 0 || blank == std::string::npos || outcome == std::string::npos)
        {
            ADD_FAILURE() << "not a case: " << line;
            continue;
        }
        NumberRow row;
        row.shown = line.substr(0, blank);
        for (size_t i = 0; i < blank; i++)
        {
            if (line[i] != '\\')
            {
                row.text += line[i];
                continue;
            }
            const std::string escapes = "stnvfr\\e", chars = " \t\n\v\f\r\\";
            size_t which = i + 1 < blank ? escapes.find(line[++i]) : std::string::npos;
            if (which == std::string::npos)
                ADD_FAILURE() << "unknown escape: " << line;
            else if (which < chars.size())
                row.text += chars[which];
        }
        std::string word = line.substr(outcome);
        if (word == "wide")
            row.wide = true;
        else if (word.size() <= 10 && word.find_first_not_of("0123456789") == std::string::npos)
            row.value = (uint32_t)std::stoull(word);
        else if (word != "refused")
            ADD_FAILURE() << "not a value, wide or refused: " << line;
        rows.push_back(row);
    }
    EXPECT_FALSE(rows.empty());
    return rows;
}

// What only the C reader sees: the command line lets values of up to 255
// characters through (ReadKeyValues refuses longer ones), far longer than a
// CMake CRC_INIT anyone writes.
const std::vector<NumberRow> kLongNumbers = {
    {std::string(254, '0') + "1", 1u, false, ""},                // 255 characters, octal
    {"0x" + std::string(251, '0') + "FF", 255u, false, ""},      // 255 characters, hexadecimal
    {std::string(254, ' ') + "9", 9u, false, ""},                // 255 characters, blanks first
    {std::string(255, '0') + "1", 1u, false, ""},                // 256: only the command line refuses it
    {std::string(245, '0') + "4294967296", {}, false, ""},       // 255 characters: octal, then a 9
    {"0x" + std::string(244, '0') + "100000000", {}, true, ""},  // 255 characters, too big
};

std::string Shown(const NumberRow &row)
{
    if (!row.shown.empty())
        return row.shown;
    return std::to_string(row.text.size()) + " characters: " + row.text.substr(row.text.size() - 12);
}

// ReadNumber and the reference give the row's value or refuse it; the
// reference finds a wide row's one number too big.
void CheckNumberRow(const NumberRow &row)
{
    SCOPED_TRACE("\"" + Shown(row) + "\"");
    uint32_t value = 0xA5A5A5A5u;
    int ok = ReadNumber(row.text.c_str(), &value);
    EXPECT_EQ(ok, row.value.has_value() ? 1 : 0);
    if (row.value)
    {
        EXPECT_EQ(value, *row.value);
    }

    testutil::Strtoul32Result ref = Strtoul32(row.text);
    bool refOk = ref.end == row.text.size() && !ref.range;
    EXPECT_EQ(refOk, row.value.has_value());
    EXPECT_EQ(ref.end == row.text.size() && ref.range, row.wide);
    if (row.value)
    {
        EXPECT_EQ(ref.value, *row.value);
    }
}

TEST(ReadNumber, FollowsTheStrtoulRulesFor32Bits)
{
    for (const NumberRow &row : ReadNumberCases())
        CheckNumberRow(row);
}

TEST(ReadNumber, ReadsTheLongestValuesTheCommandLinePasses)
{
    for (const NumberRow &row : kLongNumbers)
        CheckNumberRow(row);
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
