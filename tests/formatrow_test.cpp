// The data area's row formatter (table path and vector path) in the list
// and the string form: every value's text, the row start and end, and
// nothing written past the row; the flash files' record formatters on
// each path, against records worked out by hand and against the table
// path; and the progress reports, one per row, against the percentage
// worked out per row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ostrel/flashrecords.h"
#include "ostrel/progress.h"
#include "ostrel/rowtext.h"
#include "testutil.h"
#include "tooltexts.h"

using namespace ostrel;

namespace {

// Compares formatter output with text built separately from the same bytes, running each
// FormatterTest test once per format path. The fixture limits the path before a test and resets
// the limit afterwards, because that setting lives outside the fixture object. Output buffers are
// prefilled with '#', so a changed byte beyond the expected text reveals an overrun. The progress
// test does not depend on the paths: it sends reports block by block to a temporary file and
// compares the whole text at the end.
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
        // This must come before the limit is set: a skip returns from SetUp and the test body does
        // not run.
        if (!CpuHasFormatPath(GetParam()))
            GTEST_SKIP() << "this processor lacks what format path " << GetParam() << " needs";
        LimitFormatPath(GetParam());
        // Without this check a test could pass while another path did the formatting.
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
    // Lengths on and beside multiples of 16, where whole vectors end and a remainder may begin.
    for (uint32_t n : {63u, 64u, 65u, 127u, 128u, 255u, 256u})
        lengths.push_back(n);
    for (uint32_t length : lengths)
    {
        // Values at every offset within a vector's width, and every byte value.
        std::vector<unsigned char> values(length + 15);
        // 7 is odd, so 256 successive values of 255 - i * 7 are all different, and the row of 256
        // holds every byte value.
        for (size_t i = 0; i < values.size(); i++)
            values[i] = static_cast<unsigned char>(length < 16 ? random() : 255 - i * 7);
        // The offset is at most 15, which the 15 extra bytes cover: length 63 starts at 15 and
        // ends exactly at 78, the vector's size.
        const unsigned char *start = values.data() + length % 16;
        const std::string expected = ExpectedRow(start, length);

        // Room for the longest row, 2 + 6 * 256 characters, plus 32 marker bytes that must
        // survive.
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
    // The buffer has no slack here: the count must be exactly 2 + 6 * 256 = 1538.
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
            // The last row may be short: 1000 bytes in rows of 3 end with one byte at start 999.
            // With 0 bytes no row is expected at all.
            for (uint32_t start = 0; start < bytes; start += rowBytes)
                expected += ExpectedRow(data.data() + start, std::min(rowBytes, bytes - start));
            // One-byte rows need the most space, 2 + 6 = 8 characters a byte; the other 16 bytes
            // are markers.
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
    // An empty row has no text at all, not even the quotes.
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
    // Adding i >> 8 keeps the pattern from repeating every 256 bytes, so text taken from the wrong
    // 256-byte stretch differs.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<unsigned char>(i * 167 + (i >> 8));
    for (uint32_t length = 0; length <= 256; length++)
    {
        const unsigned char *start = data.data() + length % 16;
        const std::string expected = ExpectedStringRow(start, length);
        std::string buffer(4 + 4 * 256 + 32, '#');
        size_t written = FormatStringRow(&buffer[0], start, length);
        // A wrong count fails here too, since it sets the length of the text compared.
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
            // A string row takes 4 + 4 * n characters, so one-byte rows again need 8 a byte.
            std::string buffer(bytes * 8 + 16, '#');
            size_t written = FormatStringRows(&buffer[0], data.data(), bytes, rowBytes);
            EXPECT_EQ(buffer.substr(0, written), expected) << bytes << " bytes in rows of " << rowBytes;
            EXPECT_EQ(buffer.find_first_not_of('#', expected.size()), std::string::npos)
                << "written past the rows, " << bytes << " bytes in rows of " << rowBytes;
        }
}

std::string IntelHexRows(const std::vector<unsigned char> &data, uint32_t address, int imageStart, uint32_t rowBytes)
{
    std::string buffer(data.size() * FLASH_TEXT_PER_BYTE + FLASH_TEXT_EXTRA, '#');
    size_t written = FormatIntelHexRows(&buffer[0], data.data(), address, imageStart,
                                        static_cast<uint32_t>(data.size()), rowBytes);
    EXPECT_EQ(buffer.find_first_not_of('#', written), std::string::npos) << "written past the records";
    return buffer.substr(0, written);
}

std::string SRecordRows(const std::vector<unsigned char> &data, uint32_t address, uint32_t addressBytes,
                        uint32_t rowBytes)
{
    std::string buffer(data.size() * FLASH_TEXT_PER_BYTE + FLASH_TEXT_EXTRA, '#');
    size_t written = FormatSRecordRows(&buffer[0], data.data(), address, addressBytes,
                                       static_cast<uint32_t>(data.size()), rowBytes);
    EXPECT_EQ(buffer.find_first_not_of('#', written), std::string::npos) << "written past the records";
    return buffer.substr(0, written);
}

std::vector<unsigned char> Bytes(std::initializer_list<int> values)
{
    std::vector<unsigned char> bytes;
    for (int value : values)
        bytes.push_back(static_cast<unsigned char>(value));
    return bytes;
}

// Records worked out by hand from the formats' checksum rules (Intel HEX:
// the two's complement of the low byte of the sum of count, address, type
// and data; S-records: the ones' complement of that of count, address and
// data), long enough for the vector path's sixteen and eight bytes and
// short enough for the table's, on every path.
TEST_P(FormatterTest, FlashRecordsWorkedOutByHand)
{
    const std::vector<unsigned char> sixteen =
        Bytes({0x21, 0x46, 0x01, 0x36, 0x01, 0x21, 0x47, 0x01, 0x36, 0x00, 0x7E, 0xFE, 0x09, 0xD2, 0x19, 0x01});
    EXPECT_EQ(IntelHexRows(sixteen, 0x0100, 1, 16), ":10010000214601360121470136007EFE09D2190140\r\n");
    // A row across 0x08010000: the address record first (the upper half is
    // not 0), the row split at the boundary, the second part after its own.
    EXPECT_EQ(IntelHexRows(Bytes({0xAA, 0xBB, 0xCC, 0xDD}), 0x0800FFFE, 1, 16),
              ":020000040800F2\r\n:02FFFE00AABB9C\r\n:020000040801F1\r\n:02000000CCDD55\r\n");
    // Two rows of eight, the second not at the image's start: no address record.
    EXPECT_EQ(IntelHexRows(Bytes({0, 1, 2, 3, 4, 5, 6, 7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF}), 0x0001FFF0, 0, 8),
              ":08FFF0000001020304050607ED\r\n:08FFF800F8F9FAFBFCFDFEFF25\r\n");

    EXPECT_EQ(SRecordRows(Bytes({0x0A, 0x0A, 0x0D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0x7AF0, 2, 16),
              "S1137AF00A0A0D0000000000000000000000000061\r\n");
    EXPECT_EQ(SRecordRows(std::vector<unsigned char>(8, 0xFF), 0x123456, 3, 16),
              "S20C123456FFFFFFFFFFFFFFFF5F\r\n");
    EXPECT_EQ(SRecordRows(Bytes({1, 2, 3}), 0x08000000, 4, 16), "S30808000000010203E9\r\n");
}

// The vector paths write the records the table path writes: rows of every
// length, whole and short, at addresses on, before and across 64 KiB
// boundaries and up to the last address, in Intel HEX (at the image's
// start and later) and in S-records of every address width.
TEST(FlashRecordPaths, SameTextAsTheTablePath)
{
    int paths = 0;
    for (int path = FORMAT_PATH_TABLE + 1; path < FORMAT_PATH_COUNT; path++)
    {
        if (!CpuHasFormatPath(path))
            continue;
        paths++;
        for (uint32_t rowBytes = 1; rowBytes <= 255; rowBytes++)
        {
            // Two whole rows and a short one, every byte value somewhere.
            std::vector<unsigned char> data(3 * rowBytes - 1);
            for (size_t i = 0; i < data.size(); i++)
                data[i] = static_cast<unsigned char>(i * 167 + rowBytes);
            const uint32_t size = static_cast<uint32_t>(data.size());
            const uint32_t hexAddresses[] = {0, 0x00010000, 0x0000FFFF - rowBytes, 0x0801FFFF - size / 2,
                                             0x7FFFFFFF - size, 0xFFFFFFFF - size + 1};
            for (uint32_t address : hexAddresses)
                for (int imageStart : {1, 0})
                {
                    LimitFormatPath(FORMAT_PATH_TABLE);
                    const std::string expected = IntelHexRows(data, address, imageStart, rowBytes);
                    LimitFormatPath(path);
                    EXPECT_EQ(IntelHexRows(data, address, imageStart, rowBytes), expected)
                        << "rows of " << rowBytes << " at " << address << ", path " << path;
                }
            const struct
            {
                uint32_t addressBytes, address;
            } sAddresses[] = {{2, 0}, {2, 0xFFFF - size + 1}, {3, 0x00FFFF00 - rowBytes}, {3, 0xFFFFFF - size + 1},
                              {4, 0x08000000}, {4, 0xFFFFFFFF - size + 1}};
            for (const auto &s : sAddresses)
            {
                LimitFormatPath(FORMAT_PATH_TABLE);
                const std::string expected = SRecordRows(data, s.address, s.addressBytes, rowBytes);
                LimitFormatPath(path);
                EXPECT_EQ(SRecordRows(data, s.address, s.addressBytes, rowBytes), expected)
                    << "rows of " << rowBytes << " at " << s.address << " in " << s.addressBytes
                    << " address bytes, path " << path;
            }
        }
    }
    LimitFormatPath(FORMAT_PATH_COUNT);
    if (paths == 0)
        GTEST_SKIP() << "this processor has no vector path";
}

// The parameter is used directly as the index, so the names must stay in the order of the path
// values, and a path added to the suite needs its name here.
std::string PathName(const testing::TestParamInfo<int> &param)
{
    const char *const names[] = {"table", "ssse3"};
    return names[param.param];
}

INSTANTIATE_TEST_SUITE_P(Paths, FormatterTest, testing::Values(FORMAT_PATH_TABLE, FORMAT_PATH_SSSE3), PathName);

std::string ReadBack(FILE *file)
{
    std::string text;
    // A stream that was just written must be repositioned before it is read.
    std::rewind(file);
    // c is an int so that EOF stays distinct from the byte 0xFF.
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
        // The total is given only here, not to WriteRowReports, so this must precede the first
        // report of each case.
        StartProgress(c.total);
        const unsigned long long block = static_cast<unsigned long long>(c.rowBytes) * c.blockRows;
        // The last call gets what is left: 20 bytes in rows of 8, two rows a call, are sent as 16
        // and then 4.
        for (unsigned long long done = 0; done < c.total; done += block)
            WriteRowReports(console, done, static_cast<uint32_t>(std::min(block, c.total - done)), c.rowBytes);
        // Comparing the joined output of all calls shows whether percentages carry on correctly
        // across block borders.
        EXPECT_EQ(ReadBack(console), testutil::Progress(c.total, c.rowBytes))
            << c.total << " bytes in rows of " << c.rowBytes << ", " << c.blockRows << " rows a call";
        std::fclose(console);
    }
}

}  // namespace
