// The data area's row formatter (table path and vector path) in the list
// and the string form: every value's text, the row start and end, and
// nothing written past the row; and the progress
// reports, one per row, against the percentage worked out per row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ostrel/progress.h"
#include "ostrel/rowtext.h"
#include "testutil.h"
#include "tooltexts.h"

using namespace ostrel;

namespace {

std::string ExpectedRow(const unsigned char *values, size_t length)
{
    return testutil::ArrayRow(std::string(reinterpret_cast<const char *>(values), length));
}

// Runs each formatter test on every path the processor has: the table path
// and the vector paths (one skipped, with the reason, where it lacks one).
class FormatterTest : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (!CpuHasFormatPath(GetParam()))
            GTEST_SKIP() << "this processor lacks what format path " << GetParam() << " needs";
        LimitFormatPath(GetParam());
        ASSERT_EQ(ActiveFormatPath(), GetParam());
    }
    void TearDown() override { LimitFormatPath(FORMAT_PATH_COUNT); }
};

TEST_P(FormatterTest, RowWritesEachValueAndNothingPastIt)
{
    std::mt19937 random(7);
    std::vector<uint32_t> lengths;
    for (uint32_t n = 0; n <= 49; n++)
        lengths.push_back(n);
    for (uint32_t n : {63u, 64u, 65u, 127u, 128u, 255u, 256u})
        lengths.push_back(n);
    for (uint32_t length : lengths)
    {
        // Values at every offset within a vector's width, and every byte value.
        std::vector<unsigned char> values(length + 15);
        for (size_t i = 0; i < values.size(); i++)
            values[i] = static_cast<unsigned char>(length < 16 ? random() : 255 - i * 7);
        const unsigned char *start = values.data() + length % 16;
        const std::string expected = ExpectedRow(start, length);

        std::string buffer(2 + 6 * 256 + 32, '#');
        size_t written = FormatRow(&buffer[0], start, length);
        EXPECT_EQ(written, expected.size()) << "length " << length;
        EXPECT_EQ(buffer.substr(0, expected.size()), expected) << "length " << length;
        EXPECT_EQ(buffer.find_first_not_of('#', expected.size()), std::string::npos)
            << "written past the row, length " << length;
    }
}

TEST_P(FormatterTest, EveryByteValue)
{
    std::vector<unsigned char> values(256);
    for (int i = 0; i < 256; i++)
        values[i] = static_cast<unsigned char>(i);
    std::string buffer(2 + 6 * 256, '#');
    ASSERT_EQ(FormatRow(&buffer[0], values.data(), 256), buffer.size());
    EXPECT_EQ(buffer, ExpectedRow(values.data(), 256));
}

TEST_P(FormatterTest, RowsOfABlock)
{
    std::vector<unsigned char> data(1000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<unsigned char>(i * 31 + 5);
    for (uint32_t rowBytes : {1u, 2u, 3u, 5u, 6u, 7u, 8u, 10u, 16u, 17u, 21u, 24u, 31u, 32u, 33u, 64u, 255u})
        for (uint32_t bytes : {0u, 1u, 2u, 7u, 8u, 16u, 100u, 1000u})
        {
            std::string expected;
            for (uint32_t start = 0; start < bytes; start += rowBytes)
                expected += ExpectedRow(data.data() + start, std::min(rowBytes, bytes - start));
            std::string buffer(bytes * 8 + 16, '#');
            size_t written = FormatRows(&buffer[0], data.data(), bytes, rowBytes);
            EXPECT_EQ(written, expected.size()) << bytes << " bytes in rows of " << rowBytes;
            EXPECT_EQ(buffer.substr(0, written), expected) << bytes << " bytes in rows of " << rowBytes;
            EXPECT_EQ(buffer.find_first_not_of('#', expected.size()), std::string::npos)
                << "written past the rows, " << bytes << " bytes in rows of " << rowBytes;
        }
}

// A string-form row written the plain way: "\r\t\"", "\xHH" a value, "\"".
std::string ExpectedStringRow(const unsigned char *values, size_t length)
{
    if (length == 0)
        return "";
    std::string text = "\r\t\"";
    for (size_t i = 0; i < length; i++)
        text += testutil::Format("\\x%02X", values[i]);
    return text + "\"";
}

TEST_P(FormatterTest, StringRowsOfEveryLengthAndByte)
{
    std::vector<unsigned char> data(4096 + 15);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<unsigned char>(i * 167 + (i >> 8));
    for (uint32_t length = 0; length <= 256; length++)
    {
        const unsigned char *start = data.data() + length % 16;
        const std::string expected = ExpectedStringRow(start, length);
        std::string buffer(4 + 4 * 256 + 32, '#');
        size_t written = FormatStringRow(&buffer[0], start, length);
        EXPECT_EQ(buffer.substr(0, written), expected) << "length " << length;
        EXPECT_EQ(buffer.find_first_not_of('#', expected.size()), std::string::npos)
            << "written past the row, length " << length;
    }
    for (uint32_t rowBytes : {1u, 2u, 7u, 8u, 15u, 16u, 17u, 33u, 255u})
        for (uint32_t bytes : {0u, 1u, 8u, 100u, 4096u})
        {
            std::string expected;
            for (uint32_t start = 0; start < bytes; start += rowBytes)
                expected += ExpectedStringRow(data.data() + start, std::min(rowBytes, bytes - start));
            std::string buffer(bytes * 8 + 16, '#');
            size_t written = FormatStringRows(&buffer[0], data.data(), bytes, rowBytes);
            EXPECT_EQ(buffer.substr(0, written), expected) << bytes << " bytes in rows of " << rowBytes;
            EXPECT_EQ(buffer.find_first_not_of('#', expected.size()), std::string::npos)
                << "written past the rows, " << bytes << " bytes in rows of " << rowBytes;
        }
}

std::string PathName(const testing::TestParamInfo<int> &param)
{
    const char *const names[] = {"table", "ssse3"};
    return names[param.param];
}

INSTANTIATE_TEST_SUITE_P(Paths, FormatterTest, testing::Values(FORMAT_PATH_TABLE, FORMAT_PATH_SSSE3), PathName);

std::string ReadBack(FILE *file)
{
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    return text;
}

TEST(RowReports, OnePerRowWithItsPercentage)
{
    struct Case
    {
        unsigned long long total;
        uint32_t rowBytes;
        uint32_t blockRows;  // rows per call, as the converter's blocks
    } cases[] = {
        {1, 1, 1},        {1, 16, 1024},    {7, 3, 2},        {20, 8, 2},        {30, 8, 2048},
        {99, 1, 16384},   {100, 1, 7},      {101, 1, 16384},  {101, 100, 1},     {1000, 255, 64},
        {16389, 16, 1024}, {65536, 7, 2340}, {200003, 1, 16384}, {1000003, 17, 963}, {1048576, 255, 64},
    };
    for (const Case &c : cases)
    {
        FILE *console = std::tmpfile();
        ASSERT_NE(console, nullptr);
        StartProgress(c.total);
        const unsigned long long block = static_cast<unsigned long long>(c.rowBytes) * c.blockRows;
        for (unsigned long long done = 0; done < c.total; done += block)
            WriteRowReports(console, done, static_cast<uint32_t>(std::min(block, c.total - done)), c.rowBytes);
        EXPECT_EQ(ReadBack(console), testutil::Progress(c.total, c.rowBytes))
            << c.total << " bytes in rows of " << c.rowBytes << ", " << c.blockRows << " rows a call";
        std::fclose(console);
    }
}

}  // namespace
