// The data area's row formatter: every value's text, the row start, and
// nothing written past the row (values are moved 8 bytes at a time).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "rowtext.h"

namespace {

std::string ExpectedRow(const std::vector<unsigned char> &values)
{
    std::string text = "\r\t";
    for (unsigned char value : values)
    {
        char item[8];
        std::snprintf(item, sizeof(item), "0x%02X, ", value);
        text += item;
    }
    return text;
}

TEST(FormatRow, WritesEachValueAndNothingPastTheRow)
{
    for (uint32_t length : {0u, 1u, 2u, 3u, 16u, 255u, 256u})
    {
        std::vector<unsigned char> values(length);
        for (uint32_t i = 0; i < length; i++)
            values[i] = static_cast<unsigned char>(255 - i * 7);
        const std::string expected = length == 0 ? std::string() : ExpectedRow(values);

        std::string buffer(2 + 6 * 256 + 16, '#');
        size_t written = FormatRow(&buffer[0], values.data(), length);
        EXPECT_EQ(written, expected.size()) << "length " << length;
        EXPECT_EQ(buffer.substr(0, expected.size()), expected) << "length " << length;
        EXPECT_EQ(buffer.find_first_not_of('#', expected.size()), std::string::npos)
            << "written past the row, length " << length;
    }
}

}  // namespace
