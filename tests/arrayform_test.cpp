// The target's forms (ostrel -af) and the CRC's byte order (-co) end to
// end: refused values; the raw image, byte for byte the list form's array;
// the string form read back by a parser of its own here and compared line
// for line with the list form; the CRC high byte first; the -hn header of
// each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cases.h"
#include "catalogue.h"
#include "testutil.h"
#include "texts.h"
#include "tooltexts.h"

namespace {

using namespace testutil;

const std::string kNine = "123456789";

std::string Sample()
{
    return ReadFile(std::string(SAMPLES_DIR) + "/fw.bin");
}

Case Refused(const std::string &label, std::vector<std::string> args, const std::string &message)
{
    return Case(label, Tool::kOstrel, std::move(args)).Out(message + kOstrelHelp).Status(kRefused);
}

std::string FormInvalid(const std::string &v) { return ArgumentRefused("-af (array form)", "invalid", v); }
std::string OrderInvalid(const std::string &v) { return ArgumentRefused("-co (CRC order)", "invalid", v); }

// A good run in the list form (the array file of the conversion) or the
// raw image (its bytes exactly).
Case Converts(const std::string &label, std::vector<std::string> args, const Conversion &c)
{
    std::string image = c.Area() + c.CrcBytes();
    return Case(label, Tool::kOstrel, std::move(args))
        .Files({File(c.source, c.data)})
        .Out(c.Console())
        .Leaves({c.binary ? Exact(c.TargetName(), image) : Generated(c.TargetName(), c.Generated())});
}

// A header holding each of the pieces.
Left HeaderHolding(const std::string &name, std::vector<std::string> pieces)
{
    return Checked(name, [pieces](const std::string &path) {
        std::string text = ReadFile(path);
        for (const std::string &piece : pieces)
            EXPECT_NE(text.find(piece), std::string::npos) << "missing: " << piece << "\nin:\n" << text;
    });
}

std::vector<Case> Rows()
{
    const std::string fw = Sample();
    // The worked example (eight values a row, fill, CRC-16/MODBUS from
    // 0xFFFF) as a raw image: the console of the list form, NAME.bin.
    Conversion example{"fw.bin", fw, "", 8, 32, 0xFF, "CRC-16/MODBUS", 0xFFFF};
    example.binary = true;
    Conversion exampleHigh = example;
    exampleHigh.crcHigh = true;
    Conversion listHigh = exampleHigh;
    listHigh.binary = false;
    Conversion plain{"fw.bin", fw, "fw.c"};
    Conversion emptyImage{"e.bin", "", "e.img"};
    emptyImage.binary = true;
    Conversion crc24{"n.bin", kNine, "n.c", 16, 0, 0, "CRC-24", 0xB704CE};
    crc24.crcHigh = true;
    Conversion catalogueHigh{"n.bin", kNine, "n.c", 16, 0, 0, "CRC-32/BZIP2", 0xFFFFFFFF};
    catalogueHigh.catalogueForm = true;
    catalogueHigh.crcHigh = true;
    Conversion imageHeader{"n.bin", kNine, "img/n.raw", 16, 16, 0, "CRC-32", 0xFFFFFFFF};
    imageHeader.binary = true;
    imageHeader.crcHigh = true;
    imageHeader.header = "n.h";
    // The derived raw image's name: the source's name and ".bin", at most
    // 255 characters.
    const std::string long251(251, 'L'), long252(252, 'L');
    Conversion longestImage{long251, "abc"};
    longestImage.binary = true;

    return {
        Refused("form_empty", {"-af", ""}, FormInvalid("")),
        Refused("form_in_upper_case", {"-af", "String"}, FormInvalid("String")),
        Refused("form_abbreviated", {"-af", "bin"}, FormInvalid("bin")),
        Refused("form_with_a_blank", {"-af", "list "}, FormInvalid("list ")),
        Refused("order_empty", {"-co", ""}, OrderInvalid("")),
        Refused("order_in_upper_case", {"-co", "HIGH"}, OrderInvalid("HIGH")),
        Refused("order_other_word", {"-co", "big"}, OrderInvalid("big")),
        Refused("order_of_256_characters", {"-co", std::string(256, 'h')},
                "Program error: argument for key -co very big!\r\n"),
        // The defaults, given: the same file as without them.
        Converts("form_list_as_without", {"-sn", "fw.bin", "-tn", "fw.c", "-af", "list"}, plain),
        Converts("order_low_as_without", {"-sn", "fw.bin", "-tn", "fw.c", "-co", "low"}, plain),
        Converts("order_without_crc_changes_nothing", {"-sn", "fw.bin", "-tn", "fw.c", "-co", "high"}, plain),
        Converts("form_last_value_counts", {"-sn", "fw.bin", "-tn", "fw.c", "-af", "binary", "-af", "list"}, plain),
        // The raw image.
        Converts("image_of_the_worked_example",
                 {"-sn", "fw.bin", "-ir", "8", "-as", "32", "-fv", "0xFF", "-ct", "CRC-16/MODBUS", "-ci", "0xFFFF",
                  "-af", "binary"},
                 example),
        Converts("image_crc_high_byte_first",
                 {"-sn", "fw.bin", "-ir", "8", "-as", "32", "-fv", "0xFF", "-ct", "CRC-16/MODBUS", "-ci", "0xFFFF",
                  "-af", "binary", "-co", "high"},
                 exampleHigh),
        Converts("image_of_an_empty_source", {"-sn", "e.bin", "-tn", "e.img", "-af", "binary"}, emptyImage),
        Converts("image_longest_derived_name", {"-sn", long251, "-af", "binary"}, longestImage).Needs(kNeedsLongPath),
        Case("image_derived_name_too_long", Tool::kOstrel, {"-sn", long252, "-af", "binary"})
            .Files({File(long252, "abc")})
            .Out(SourceLines(long252, 3) + "-Array size 3 bytes\r\n" + kCreateTarget + kDeriveTarget +
                 "-Program error: File name very big!\r\n")
            .Status(kOwnCheck)
            .Needs(kNeedsLongPath),
        // The CRC high byte first in the list form: the header block's
        // line after "CRC ini value" (after "CRC form" where that is there).
        Converts("list_crc_high_byte_first",
                 {"-sn", "fw.bin", "-ir", "8", "-as", "32", "-fv", "0xFF", "-ct", "CRC-16/MODBUS", "-ci", "0xFFFF",
                  "-co", "high"},
                 listHigh),
        Converts("list_crc_24_high_byte_first", {"-sn", "n.bin", "-tn", "n.c", "-ct", "CRC-24", "-ci", "0xB704CE",
                                                 "-co", "high"},
                 crc24),
        Converts("list_catalogue_form_high_byte_first",
                 {"-sn", "n.bin", "-tn", "n.c", "-ct", "CRC-32/BZIP2", "-cf", "catalogue", "-co", "high"},
                 catalogueHigh),
        // The raw image's header: the same macros, the array extern, and
        // where its definition comes from.
        Case("image_header", Tool::kOstrel,
             {"-sn", "n.bin", "-tn", "img/n.raw", "-as", "16", "-ct", "CRC-32", "-ci", "0xFFFFFFFF", "-af", "binary",
              "-co", "high", "-hn", "n.h", "-an", "g_image", "-aq", "const"})
            .Files({File("n.bin", kNine), Dir("img")})
            .Out(imageHeader.Console())
            .Leaves({Exact("img/n.raw", imageHeader.Area() + imageHeader.CrcBytes()),
                     HeaderHolding("n.h", {"defined from the raw image in img/n.raw", "not written by ostrel",
                                           "(high byte first;", "\n#define N_SIZE 16\n", "\n#define N_CRC_SIZE 4\n",
                                           "\n#define N_CRC_HIGH_FIRST 1\n",
                                           "\nextern const unsigned char g_image[N_SIZE];\n"})}),
        Case("list_header_crc_high_byte_first", Tool::kOstrel,
             {"-sn", "n.bin", "-tn", "n.c", "-ct", "CRC-24", "-ci", "0xB704CE", "-co", "high", "-hn", "n.h"})
            .Files({File("n.bin", kNine)})
            .Out([&] {
                Conversion c = crc24;
                c.header = "n.h";
                return c.Console();
            }())
            .Leaves({Generated("n.c", crc24.Generated()),
                     HeaderHolding("n.h", {"declares what n.c defines", "(high byte first;",
                                           "\n#define N_CRC_HIGH_FIRST 1\n"})}),
        // Low byte first, or no CRC: no such macro, and the comment as before.
        Case("header_without_high_first", Tool::kOstrel,
             {"-sn", "fw.bin", "-tn", "fw.c", "-co", "high", "-hn", "fw.h"})
            .Files({File("fw.bin", fw)})
            .Out([&] {
                Conversion c = plain;
                c.header = "fw.h";
                return c.Console();
            }())
            .Leaves({Generated("fw.c", plain.Generated()),
                     Checked("fw.h",
                             [](const std::string &path) {
                                 std::string text = ReadFile(path);
                                 EXPECT_EQ(text.find("HIGH_FIRST"), std::string::npos) << text;
                                 EXPECT_NE(text.find("(low byte first;"), std::string::npos) << text;
                             })}),
    };
}

using FormRows = CaseTest;

TEST_P(FormRows, ConsoleStatusAndFilesLeft)
{
    RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, FormRows, testing::ValuesIn(Rows()), CaseName);

// ---------------------------------------------------------------------------
// The string form read back: its value rows parsed here into the list
// form's rows, and its guard lines set aside, it must be the list form's
// file line for line.

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;  // lower case is not what the form writes
}

// A string row line, a tab and "\xHH..." in double quotes, as the list
// form writes the same values ("0xHH, " each); false when the line is no
// such row.
bool ListRowOf(const std::string &line, std::string *row)
{
    if (line.size() < 7 || line[0] != '\t' || line[1] != '"' || line.back() != '"' || (line.size() - 3) % 4 != 0)
        return false;
    *row = "\t";
    for (size_t pos = 2; pos + 1 < line.size(); pos += 4)
    {
        int high = HexValue(line[pos + 2]), low = HexValue(line[pos + 3]);
        if (line[pos] != '\\' || line[pos + 1] != 'x' || high < 0 || low < 0)
            return false;
        *row += Format("0x%X%X, ", high, low);
    }
    return true;
}

// The string form's file as the list form would have it: each value row
// turned into the list's, the guard lines ("#...") taken out. The guard
// must stand in two blocks: the first ends right before the declaration,
// the second starts right after "};".
std::string ListFormOf(const std::string &text, std::string *problem)
{
    std::vector<std::string> lines = SplitLines(text), kept;
    std::vector<size_t> blockStarts;  // in kept lines, where a guard block stood
    for (size_t i = 0; i < lines.size(); i++)
    {
        std::string row;
        if (!lines[i].empty() && lines[i][0] == '#')
        {
            if (i == 0 || lines[i - 1][0] != '#')
                blockStarts.push_back(kept.size());
        }
        else if (ListRowOf(lines[i], &row))
            kept.push_back(row);
        else
            kept.push_back(lines[i]);
    }
    if (blockStarts.size() != 2 || kept[blockStarts[0]].rfind("unsigned char ", 0) != 0 ||
        kept[blockStarts[1] - 1] != "};")
        *problem = "the guard lines are not right before the declaration and after \"};\"";
    return JoinLines(kept);
}

struct ReadBackCase
{
    uint32_t itemsInRow;
    uint32_t size;       // the array's length
    const char *model;   // or null
};

void PrintTo(const ReadBackCase &c, std::ostream *os)
{
    *os << c.size << " bytes in rows of " << c.itemsInRow << ", " << (c.model ? c.model : "no CRC");
}

class StringForm : public testing::TestWithParam<ReadBackCase>
{
};

// The models of the read-back: a reflected and a normal one, 8 bits wide
// for an array of one byte.
Conversion ReadBackConversion(const ReadBackCase &p)
{
    Conversion c{"in.bin", "", "list.c", p.itemsInRow};
    if (p.model == nullptr)
    {
        c.data = RandomBytes(p.size, p.size + p.itemsInRow);
        return c;
    }
    c.crcType = p.model;
    c.crcIni = 0x1D0F1D0F;
    c.arraySize = p.size;
    c.fill = 0xC3;
    c.data = RandomBytes((p.size - c.CrcSize()) / 2, p.size);
    return c;
}

TEST_P(StringForm, ReadsBackAsTheListForm)
{
    const Conversion c = ReadBackConversion(GetParam());
    TempDir dir;
    WriteFile(dir / c.source, c.data);
    std::vector<std::string> args = {"-sn", c.source, "-ir", std::to_string(c.itemsInRow), "-cm", "quiet"};
    if (c.crcType)
        args.insert(args.end(), {"-ct", c.crcType, "-ci", Format("0x%X", c.crcIni), "-as",
                                 std::to_string(c.arraySize), "-fv", std::to_string(c.fill)});
    std::vector<std::string> list = args, string = args;
    list.insert(list.end(), {"-tn", "list.c"});
    string.insert(string.end(), {"-tn", "string.c", "-af", "string"});
    ASSERT_EQ(RunTool(Tool::kOstrel, list, dir.path()).status, 0);
    RunResult r = RunTool(Tool::kOstrel, string, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string listText = ReadFile(dir / "list.c");
    ASSERT_TRUE(MatchesGenerated(listText, c.Generated()));
    std::string text = ReadFile(dir / "string.c"), problem;
    EXPECT_EQ(text.find('\n'), std::string::npos) << "a line feed in the string form";
    std::string asList = ListFormOf(text, &problem);
    EXPECT_EQ(problem, "");
    // The list form's file names itself; so does the string form's.
    size_t name = asList.find("File: string.c\r");
    ASSERT_NE(name, std::string::npos);
    asList.replace(name, 15, "File: list.c\r");
    EXPECT_TRUE(asList == listText) << GeneratedMismatch(asList, listText);
}

std::vector<ReadBackCase> ReadBackCases()
{
    std::vector<ReadBackCase> cases;
    for (uint32_t items : {1u, 7u, 16u, 255u})
        for (uint32_t size : {1u, 4095u, 4096u, 65536u})
        {
            cases.push_back({items, size, nullptr});
            cases.push_back({items, size, size == 1 ? "CRC-8/MAXIM" : "CRC-32"});
            cases.push_back({items, size, size == 1 ? "CRC-8" : "CRC-24"});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Rows, StringForm, testing::ValuesIn(ReadBackCases()),
                         [](const testing::TestParamInfo<ReadBackCase> &p) {
                             return Format("rows_of_%u_size_%u_", p.param.itemsInRow, p.param.size) +
                                    (p.param.model ? TestNameOf(p.param.model) : "no_crc");
                         });

// The raw image is the list form's array, byte for byte, and the CRC high
// byte first its bytes reversed, for every width.
TEST(RawImage, IsTheListFormsArrayWithTheCrcInEitherOrder)
{
    TempDir dir;
    const std::string data = RandomBytes(5000, 5);
    WriteFile(dir / "in.bin", data);
    for (const char *model : {"CRC-8/DARC", "CRC-16/XMODEM", "CRC-24", "CRC-32C"})
    {
        Conversion c{"in.bin", data, "", 7, 5100, 0x3C, model, 0x12345678};
        std::vector<std::string> args = {"-sn", "in.bin", "-ir", "7", "-as", "5100", "-fv", "0x3C", "-ct", model,
                                         "-ci", "0x12345678", "-af", "binary", "-cm", "quiet"};
        ASSERT_EQ(RunTool(Tool::kOstrel, args, dir.path()).status, 0);
        std::string low = ReadFile(dir / "in.bin.bin");
        EXPECT_TRUE(low == c.Area() + c.CrcBytes()) << model;
        args.insert(args.end(), {"-co", "high"});
        ASSERT_EQ(RunTool(Tool::kOstrel, args, dir.path()).status, 0);
        std::string high = ReadFile(dir / "in.bin.bin");
        size_t crcSize = c.CrcSize();
        ASSERT_EQ(high.size(), low.size());
        EXPECT_TRUE(high.compare(0, c.DataSize(), low, 0, c.DataSize()) == 0) << model;
        EXPECT_EQ(high.substr(c.DataSize()), std::string(low.rbegin(), low.rbegin() + crcSize)) << model;
    }
}

}  // namespace
