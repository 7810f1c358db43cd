// The line ends of generated text, below the tools: each of a text's own
// line ends given each one asked for, written out literally here, and a
// long text written in pieces whose CR LF falls across a piece's end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gentext/gentext.h"

namespace {

struct LinesCase
{
    const char *label;
    int own;
    int asked;
    std::string text;
    std::string want;
};

class Lines : public testing::TestWithParam<LinesCase>
{
protected:
    void TearDown() override { ResetTextSettings(); }
};

TEST_P(Lines, TakeTheEndsAsked)
{
    const LinesCase &c = GetParam();
    ResetTextSettings();
    nLineEnds = c.asked;
    std::string out(2 * c.text.size(), '\0');
    out.resize(ConvertLines(c.text.data(), c.text.size(), c.own, &out[0]));
    EXPECT_EQ(out, c.want);
}

const LinesCase kLinesCases[] = {
    {"cr_to_lf", LINE_ENDS_CR, LINE_ENDS_LF, "a\r\rb\r", "a\n\nb\n"},
    {"cr_to_crlf", LINE_ENDS_CR, LINE_ENDS_CRLF, "\ra\rb", "\r\na\r\nb"},
    {"cr_kept", LINE_ENDS_CR, LINE_ENDS_CR, "a\rb\r", "a\rb\r"},
    {"cr_not_asked", LINE_ENDS_CR, LINE_ENDS_OWN, "a\rb\r", "a\rb\r"},
    {"lf_to_cr", LINE_ENDS_LF, LINE_ENDS_CR, "a\n\nb\n", "a\r\rb\r"},
    {"lf_to_crlf", LINE_ENDS_LF, LINE_ENDS_CRLF, "a\nb\n", "a\r\nb\r\n"},
    {"crlf_to_lf", LINE_ENDS_CRLF, LINE_ENDS_LF, ":00\r\n:01\r\n", ":00\n:01\n"},
    {"crlf_to_cr", LINE_ENDS_CRLF, LINE_ENDS_CR, "S0\r\n\r\nS9\r\n", "S0\r\rS9\r"},
    {"no_text_as_it_is", LINE_ENDS_OWN, LINE_ENDS_LF, std::string("\r\n\r\0\n", 5), std::string("\r\n\r\0\n", 5)},
    {"no_line_end", LINE_ENDS_CR, LINE_ENDS_CRLF, "abc", "abc"},
    {"empty", LINE_ENDS_CRLF, LINE_ENDS_LF, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Rows, Lines, testing::ValuesIn(kLinesCases),
                         [](const testing::TestParamInfo<LinesCase> &row) { return std::string(row.param.label); });

// A flash file's text is written in pieces; wherever a piece ends, each CR
// LF stays one line end. Lines of 7 bytes put a CR LF across every piece
// size near a power of two.
TEST(LinesInPieces, CrLfAcrossAPieceEnd)
{
    std::string text, want;
    for (int i = 0; i < 40000; i++)
    {
        text += ":AB12\r\n";
        want += ":AB12\n";
    }
    for (int shift = 0; shift < 7; shift++)
    {
        SCOPED_TRACE(shift);
        const std::string head(shift, 'x');
        FILE *file = tmpfile();
        ASSERT_NE(file, nullptr);
        ResetTextSettings();
        nLineEnds = LINE_ENDS_LF;
        const std::string all = head + text;
        EXPECT_TRUE(WriteLines(file, all.data(), all.size(), LINE_ENDS_CRLF));
        ResetTextSettings();
        std::string got((size_t)ftell(file), '\0');
        rewind(file);
        ASSERT_EQ(fread(&got[0], 1, got.size(), file), got.size());
        fclose(file);
        EXPECT_EQ(got, head + want);
    }
}

}  // namespace
