// The CRC and the length at fixed places (ostrel -cp, -cb, -ce, -lp) end
// to end: the keys' refused values; the layout refusals, their order and
// that they leave every file as it was; the stored CRC and length against
// the bit-at-a-time reference for every width, both byte orders, both CRC
// forms and all three array forms, also across the writer's blocks; a CRC
// placed where the appended one would be gives today's bytes; the
// header's macros of the fields, compiled with a pellik unit that checks
// the image around the CRC's bytes as a bootloader does.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "cases.h"
#include "catalogue.h"
#include "testutil.h"
#include "texts.h"
#include "tooltexts.h"

namespace {

using namespace testutil;

std::string Sample()
{
    return ReadFile(std::string(SAMPLES_DIR) + "/fw.bin");
}

// The command line of a conversion, the fields' keys included.
std::vector<std::string> ArgsOf(const Conversion &c)
{
    std::vector<std::string> args = {"-sn", c.source, "-ir", std::to_string(c.itemsInRow)};
    if (!c.target.empty())
        args.insert(args.end(), {"-tn", c.target});
    if (c.arraySize)
        args.insert(args.end(), {"-as", std::to_string(c.arraySize), "-fv", std::to_string(c.fill)});
    if (c.crcType)
        args.insert(args.end(), {"-ct", c.crcType, "-ci", Format("0x%X", c.crcIni)});
    if (c.catalogueForm)
        args.insert(args.end(), {"-cf", "catalogue"});
    if (c.crcHigh)
        args.insert(args.end(), {"-co", "high"});
    if (c.binary)
        args.insert(args.end(), {"-af", "binary"});
    if (!c.header.empty())
        args.insert(args.end(), {"-hn", c.header});
    const std::pair<const char *, std::optional<uint32_t>> fields[] = {
        {"-cp", c.crcAt}, {"-cb", c.checkBegin}, {"-ce", c.checkEnd}, {"-lp", c.lengthAt}};
    for (const auto &field : fields)
        if (field.second)
            args.insert(args.end(), {field.first, std::to_string(*field.second)});
    if (c.arrayName != "g_chData")
        args.insert(args.end(), {"-an", c.arrayName});
    return args;
}

// ---------------------------------------------------------------------------
// The table: values, refusals, layouts in full.

Case Refused(const std::string &label, std::vector<std::string> args, const std::string &message)
{
    return Case(label, Tool::kOstrel, std::move(args)).Out(message + kOstrelHelp).Status(kRefused);
}

// A good run of c (its own command line, or args): the console and the
// target (the list form's file, or the raw image's bytes).
Case Converts(const std::string &label, const Conversion &c, std::vector<std::string> args = {})
{
    return Case(label, Tool::kOstrel, args.empty() ? ArgsOf(c) : std::move(args))
        .Files({File(c.source, c.data)})
        .Out(c.Console())
        .Leaves({c.binary ? Exact(c.TargetName(), c.Image()) : Generated(c.TargetName(), c.Generated())});
}

// A header that holds each of the lines and none of the pieces in lacks;
// its opening comment, read as one line, holds each of the pieces.
Left HeaderWith(const std::string &name, std::vector<std::string> lines, std::vector<std::string> lacks = {},
                std::vector<std::string> pieces = {})
{
    return Checked(name, [lines, lacks, pieces](const std::string &path) {
        const std::string text = "\n" + ReadFile(path);
        for (const std::string &line : lines)
            EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << "missing: " << line << "\nin:" << text;
        // The comment's lines joined, so that a phrase may run across them.
        std::string joined = text;
        for (size_t at; (at = joined.find("\n * ")) != std::string::npos;)
            joined.replace(at, 4, " ");
        for (const std::string &piece : lacks)
            EXPECT_EQ(joined.find(piece), std::string::npos) << "unexpected: " << piece << "\nin:" << text;
        const std::string comment = joined.substr(0, joined.find("*/"));
        for (const std::string &piece : pieces)
            EXPECT_NE(comment.find(piece), std::string::npos) << "missing: " << piece << "\nin:" << comment;
    });
}

std::string BadValue(const std::string &key, const std::string &value)
{
    static const char *const names[][2] = {{"-cp", "-cp (CRC position)"},
                                           {"-cb", "-cb (check begin)"},
                                           {"-ce", "-ce (check end)"},
                                           {"-lp", "-lp (length position)"}};
    for (const auto &name : names)
        if (key == name[0])
            return ArgumentRefused(name[1], "invalid", value);
    return "no such key: " + key;
}

// Each key's refused values: not a number, trailing text, not octal, 33 bits.
std::vector<Case> ValueRows()
{
    std::vector<Case> rows;
    for (const char *key : {"-cp", "-cb", "-ce", "-lp"})
        for (const char *value : {"x", "1x", "08", "4294967296", "0x1FFFFFFFF"})
            rows.push_back(Refused(std::string("refused_") + (key + 1) + "_" + TestNameOf(value),
                                   {"-sn", "fw.bin", "-ct", "CRC-32", key, value}, BadValue(key, value)));
    return rows;
}

const std::string kCrcOutside = "-Program error: CRC position is outside the array!\r\n";
const std::string kLengthOutside = "-Program error: Length position is outside the array!\r\n";
const std::string kOverlap = "-Program error: The CRC and the length overlap!\r\n";
const std::string kRangeOutside = "-Program error: Check range is outside the data!\r\n";
const std::string kAcross = "-Program error: The CRC lies across an end of the check range!\r\n";

// A layout refusal over the 20-byte sample with CRC-32 (4 bytes): after
// the "-File size" line, the general page, status 1; the old C file and
// header in the folder keep their bytes.
Case Stops(const std::string &label, std::vector<std::string> more, const std::string &message,
           const char *type = "CRC-32")
{
    std::vector<std::string> args = {"-sn", "fw.bin", "-tn", "fw.c", "-hn", "fw.h"};
    if (type)
        args.insert(args.end(), {"-ct", type, "-ci", "0"});
    args.insert(args.end(), more.begin(), more.end());
    return Case(label, Tool::kOstrel, args)
        .Files({File("fw.bin", Sample()), File("fw.c", "old C file\r"), File("fw.h", "old header\n")})
        .Out(SourceLines("fw.bin", 20) + message + kOstrelHelp)
        .Status(kOwnCheck);
}

std::vector<Case> RefusalRows()
{
    const std::string quietCrc =
        QuietLine(Tool::kOstrel, "fw.bin", "Program error: CRC position is outside the array!");
    const std::string quietAcross =
        QuietLine(Tool::kOstrel, "fw.bin", "Program error: The CRC lies across an end of the check range!");
    return {
        // Each refusal alone. The array is 20 bytes with -cp (24 with the
        // CRC appended), 32 with -as 32.
        Stops("crc_one_byte_past_the_end", {"-cp", "17"}, kCrcOutside),
        Stops("crc_at_the_end_of_the_array", {"-cp", "20"}, kCrcOutside),
        Stops("crc_past_the_end_of_a_sized_array", {"-as", "32", "-cp", "29"}, kCrcOutside),
        Stops("crc_position_minus_1_is_outside", {"-cp", "-1"}, kCrcOutside),
        Stops("crc_position_high_bit", {"-cp", "0x80000000"}, kCrcOutside),
        Stops("length_one_byte_past_the_end", {"-cp", "0", "-lp", "17"}, kLengthOutside),
        Stops("length_past_an_appended_crc", {"-lp", "21"}, kLengthOutside),
        Stops("length_position_minus_1_is_outside", {"-lp", "-1"}, kLengthOutside),
        Stops("length_without_a_crc_past_the_end", {"-lp", "17"}, kLengthOutside, nullptr),
        Stops("length_over_the_crcs_last_bytes", {"-cp", "4", "-lp", "6"}, kOverlap),
        Stops("length_over_the_crcs_first_bytes", {"-cp", "6", "-lp", "4"}, kOverlap),
        Stops("length_on_the_appended_crc", {"-lp", "20"}, kOverlap),
        Stops("length_into_the_appended_crc", {"-lp", "17"}, kOverlap),
        Stops("empty_check_range", {"-cb", "5", "-ce", "5"}, kRangeOutside),
        Stops("check_begin_above_the_end", {"-cb", "6", "-ce", "5"}, kRangeOutside),
        Stops("check_begin_at_the_default_end", {"-cb", "20"}, kRangeOutside),
        Stops("check_begin_minus_1", {"-cb", "-1"}, kRangeOutside),
        Stops("check_end_past_the_placed_data", {"-cp", "0", "-ce", "21"}, kRangeOutside),
        Stops("check_end_into_the_appended_crc", {"-ce", "21"}, kRangeOutside),
        Stops("check_end_minus_1", {"-ce", "-1"}, kRangeOutside),
        Stops("check_end_past_the_data_of_a_length_alone", {"-lp", "0", "-ce", "21"}, kRangeOutside, nullptr),
        Stops("crc_across_the_range_begin", {"-cp", "0", "-cb", "2"}, kAcross),
        Stops("crc_across_the_range_end", {"-cp", "16", "-ce", "18"}, kAcross),
        Stops("crc_over_the_whole_range", {"-cp", "2", "-cb", "4", "-ce", "5"}, kAcross),
        // Two that apply: the first in the order decides.
        Stops("crc_outside_before_length_outside", {"-cp", "20", "-lp", "20"}, kCrcOutside),
        Stops("crc_outside_before_range_outside", {"-cp", "20", "-cb", "5", "-ce", "4"}, kCrcOutside),
        Stops("length_outside_before_overlap", {"-cp", "16", "-lp", "18"}, kLengthOutside),
        Stops("overlap_before_range_outside", {"-cp", "0", "-lp", "2", "-cb", "9", "-ce", "9"}, kOverlap),
        Stops("overlap_before_across", {"-cp", "0", "-lp", "2", "-cb", "1"}, kOverlap),
        Stops("range_outside_before_across", {"-cp", "0", "-cb", "2", "-ce", "21"}, kRangeOutside),
        // The size checks of the source stage stay as they were.
        Stops("size_below_the_source_with_a_placed_crc", {"-as", "19", "-cp", "0"},
              "-Program error: Specified size (19 bytes) of the array is less than the size of the source!\r\n"),
        // Quiet: one line naming the source, nothing on standard output.
        Case("crc_outside_in_quiet_mode", Tool::kOstrel,
             {"-cm", "quiet", "-sn", "fw.bin", "-tn", "fw.c", "-ct", "CRC-32", "-ci", "0", "-cp", "17"})
            .Files({File("fw.bin", Sample()), File("fw.c", "old C file\r")})
            .Quiet()
            .Err(quietCrc)
            .Status(kOwnCheck),
        Case("across_in_quiet_mode_writes_nothing", Tool::kOstrel,
             {"-cm", "quiet", "-sn", "fw.bin", "-tn", "fw.bin.img", "-af", "binary", "-ct", "CRC-16/XMODEM", "-cp",
              "0", "-cb", "1"})
            .Files({File("fw.bin", Sample())})
            .Quiet()
            .Err(quietAcross)
            .Status(kOwnCheck),
    };
}

// Good runs in full: the console, the list form's file (the comment lines
// of the keys' values last in the block), the raw image.
std::vector<Case> LayoutRows()
{
    const std::string fw = Sample();
    auto conv = [&](const char *type, std::vector<std::optional<uint32_t>> fields, uint32_t size = 0) {
        Conversion c{"fw.bin", fw, "fw.c", 8, size, 0xFF, type, 0x1234};
        fields.resize(4);
        c.crcAt = fields[0];
        c.checkBegin = fields[1];
        c.checkEnd = fields[2];
        c.lengthAt = fields[3];
        return c;
    };
    const std::optional<uint32_t> none;
    auto binary = [](Conversion c) {
        c.binary = true;
        c.target = "fw.img";
        return c;
    };
    auto high = [](Conversion c) {
        c.crcHigh = true;
        return c;
    };
    Conversion plain{"fw.bin", fw, "fw.c"};
    const std::vector<std::string> base = {"-sn", "fw.bin", "-tn", "fw.c"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = base;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // The raw image of a CRC-16/XMODEM from 0x1234, its keys typed as given.
    auto typed = [](std::vector<std::string> keys) {
        std::vector<std::string> args = {"-sn", "fw.bin", "-tn", "fw.img", "-ir", "8", "-af", "binary",
                                         "-ct", "CRC-16/XMODEM", "-ci", "0x1234"};
        args.insert(args.end(), keys.begin(), keys.end());
        return args;
    };
    return {
        Converts("crc_16_at_the_start", conv("CRC-16/XMODEM", {0})),
        Converts("crc_32_in_the_middle_of_the_fill", conv("CRC-32", {24}, 32)),
        Converts("crc_32_in_the_middle_of_the_source", conv("CRC-32", {9})),
        Converts("crc_32_at_the_end_of_the_source", conv("CRC-32", {16})),
        Converts("crc_8_at_the_end_of_the_fill", conv("CRC-8", {31}, 32)),
        Converts("crc_24_high_byte_first_among_the_values", high(conv("CRC-24", {5}, 24))),
        Converts("crc_before_the_range", conv("CRC-16/MODBUS", {0, 4})),
        Converts("crc_after_the_range", conv("CRC-16/MODBUS", {18, 2, 18})),
        Converts("crc_right_before_the_range_end", conv("CRC-32", {12, 0, 16})),
        Converts("length_inside_the_range", conv("CRC-32", {16, none, none, 0})),
        Converts("length_outside_the_range", conv("CRC-32", {16, 4, none, 0})),
        Converts("length_high_byte_first", high(conv("CRC-16/XMODEM", {30, 2, 28, 8}, 32))),
        Converts("appended_crc_over_a_range", conv("CRC-32", {none, 3, 11})),
        Converts("appended_crc_with_a_length_at_the_data_end", conv("CRC-16/XMODEM", {none, none, none, 16})),
        Converts("no_room_check_not_for_a_placed_crc", conv("CRC-32", {0}, 20)),
        Converts("image_crc_at_the_start", binary(conv("CRC-32", {0}))),
        Converts("image_crc_and_length_high_byte_first", binary(high(conv("CRC-32", {28, 8, 28, 0}, 32)))),
        // Read as -ci reads its value.
        Converts("crc_position_in_hexadecimal", binary(conv("CRC-16/XMODEM", {16})), typed({"-cp", "0x10"})),
        Converts("crc_position_in_octal", binary(conv("CRC-16/XMODEM", {8})), typed({"-cp", "010"})),
        Converts("crc_position_empty_is_0", binary(conv("CRC-16/XMODEM", {0})), typed({"-cp", ""})),
        Converts("range_and_length_in_other_bases", binary(conv("CRC-16/XMODEM", {none, 8, 16, 16})),
                 typed({"-cb", "010", "-ce", "0X10", "-lp", "0x10"})),
        // Without -ct: -cp changes nothing, -lp writes the length, -cb,
        // -ce and -co matter only with -lp; without the keys applying,
        // no refusal.
        Converts("crc_position_without_a_crc_changes_nothing", plain, with({"-cp", "3"})),
        Converts("crc_position_outside_without_a_crc_changes_nothing", plain, with({"-cp", "-1"})),
        Converts("range_without_crc_or_length_changes_nothing", plain, with({"-cb", "100", "-ce", "1"})),
        Converts("order_without_crc_or_length_changes_nothing", plain, with({"-co", "high", "-cb", "2"})),
        Converts("length_without_a_crc", conv(nullptr, {none, none, none, 4})),
        Converts("length_of_a_range_without_a_crc", conv(nullptr, {none, 2, 5, 8}, 32)),
        Converts("length_without_a_crc_high_byte_first", high(conv(nullptr, {none, none, none, 16}))),
        Converts("length_without_a_crc_in_the_image", binary(conv(nullptr, {none, none, none, 0}))),
    };
}

// The header's values (decimal), the catalogue form's macro, the name check.
std::vector<Case> HeaderRows()
{
    const std::string fw = Sample();
    auto conv = [&](const char *type) {
        Conversion c{"fw.bin", fw, "fw.c", 16, 0, 0, type, 0};
        c.header = "fw.h";
        return c;
    };
    Conversion placed = conv("CRC-32");
    placed.arraySize = 64;
    placed.crcAt = 32;
    placed.checkBegin = 4;
    placed.lengthAt = 0;
    Conversion appended = conv("CRC-16/XMODEM");
    appended.checkEnd = 12;
    Conversion length = conv(nullptr);
    length.lengthAt = 16;
    Conversion catalogue = conv("CRC-32");
    catalogue.catalogueForm = true;
    Conversion catalogueHigh = catalogue;
    catalogueHigh.crcHigh = true;
    const std::string arrayIsMacro = "-Program error: Array name is a macro name of the header!\r\n";
    auto writes = [](const std::string &label, const Conversion &c, Left header) {
        return Case(label, Tool::kOstrel, ArgsOf(c))
            .Files({File(c.source, c.data)})
            .Out(c.Console())
            .Leaves({Generated(c.TargetName(), c.Generated()), header});
    };
    auto named = [&](const std::string &label, Conversion c, const std::string &name, bool refused) {
        c.arrayName = name;
        Case row = Case(label, Tool::kOstrel, ArgsOf(c))
                       .Files({File(c.source, c.data), File("fw.c", "old C file\r"), File("fw.h", "old header\n")});
        if (refused)
            return row.Out(c.ConsoleToTargetName() + arrayIsMacro).Status(kOwnCheck);
        return row.Out(c.Console())
            .Leaves({Generated("fw.c", c.Generated()), Checked("fw.h", [](const std::string &) {})});
    };
    return {
        writes("header_of_a_placed_crc_and_length", placed,
               HeaderWith("fw.h",
                          {"#define FW_SIZE 64", "#define FW_DATA_SIZE 64", "#define FW_CRC_SIZE 4",
                           "#define FW_SOURCE_SIZE 20", "#define FW_CRC_OFFSET 32", "#define FW_CHECK_BEGIN 4",
                           "#define FW_CHECK_END 64", "#define FW_LENGTH_OFFSET 0"},
                          {"CATALOGUE", "CRC after it"}, {"the CRC at byte FW_CRC_OFFSET"})),
        writes("header_of_an_appended_crc_over_a_range", appended,
               HeaderWith("fw.h",
                          {"#define FW_SIZE 22", "#define FW_DATA_SIZE 20", "#define FW_CRC_SIZE 2",
                           "#define FW_CRC_OFFSET 20", "#define FW_CHECK_BEGIN 0", "#define FW_CHECK_END 12"},
                          {"FW_LENGTH_OFFSET"})),
        writes("header_of_a_length_without_a_crc", length,
               HeaderWith("fw.h",
                          {"#define FW_SIZE 20", "#define FW_CRC_SIZE 0", "#define FW_CHECK_BEGIN 0",
                           "#define FW_CHECK_END 20", "#define FW_LENGTH_OFFSET 16"},
                          {"FW_CRC_OFFSET", "FW_CRC_INIT"})),
        // Also without the keys; and then no value of theirs.
        writes("header_of_the_catalogue_form", catalogue,
               HeaderWith("fw.h", {"#define FW_SIZE 24", "#define FW_CRC_CATALOGUE 1"},
                          {"FW_CRC_OFFSET", "FW_CHECK_BEGIN", "FW_CHECK_END", "FW_LENGTH_OFFSET", "CRC at byte"})),
        writes("header_of_the_catalogue_form_high_byte_first", catalogueHigh,
               HeaderWith("fw.h", {"#define FW_CRC_CATALOGUE 1", "#define FW_CRC_HIGH_FIRST 1"})),
        // The fields' names are macro names of the header where it defines them.
        named("array_name_is_the_crc_offset_macro", placed, "FW_CRC_OFFSET", true),
        named("array_name_is_the_check_begin_macro", appended, "FW_CHECK_BEGIN", true),
        named("array_name_is_the_check_end_macro", length, "FW_CHECK_END", true),
        named("array_name_is_the_length_offset_macro", placed, "FW_LENGTH_OFFSET", true),
        named("array_name_is_the_catalogue_macro", catalogue, "FW_CRC_CATALOGUE", true),
        named("length_macro_name_free_without_a_length", appended, "FW_LENGTH_OFFSET", false),
    };
}

std::vector<Case> Rows()
{
    std::vector<Case> rows = ValueRows();
    for (std::vector<Case> more : {RefusalRows(), LayoutRows(), HeaderRows()})
        rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

using PlacedFieldRows = CaseTest;

TEST_P(PlacedFieldRows, ConsoleStatusAndFilesLeft)
{
    RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, PlacedFieldRows, testing::ValuesIn(Rows()), CaseName);

// ---------------------------------------------------------------------------
// The matrix: every width (two models each), both orders, both CRC forms,
// the three array forms, the CRC and the length in every kind of place.
// The raw image must be the reference's bytes; the list form the whole
// expected file; the string form's values read back the same bytes.

// The values of a generated file's rows, in order: "0xHH, " in the list
// form, "\xHH" in the string form, after the array's opening brace.
std::string ValuesOf(const std::string &text)
{
    std::string bytes;
    size_t at = text.find("\r{\r");
    if (at == std::string::npos)
        return "<no array>";
    size_t end = text.find("\r};\r", at);
    for (size_t pos = at; pos + 4 <= end; pos++)
        if ((text.compare(pos, 2, "0x") == 0 || text.compare(pos, 2, "\\x") == 0) &&
            isxdigit((unsigned char)text[pos + 2]))
        {
            bytes += (char)std::stoul(text.substr(pos + 2, 2), nullptr, 16);
            pos += 3;
        }
    return bytes;
}

struct Layout
{
    const char *label;
    uint32_t arraySize;  // 0: the array is the source
    int crcAt;           // -cp; -1 for none, -2 for the array's last bytes
    std::optional<uint32_t> checkBegin, checkEnd, lengthAt;
};

const uint32_t kSourceSize = 1000;

const Layout kLayouts[] = {
    {"crc_at_the_start", 1100, 0, {}, {}, {}},
    {"crc_in_the_middle", 1100, 501, {}, {}, {}},
    {"crc_at_the_end", 1100, -2, {}, {}, {}},
    {"crc_at_the_end_of_the_source_alone", 0, -2, {}, {}, {}},
    {"crc_before_the_range", 1100, 0, 64, {}, {}},
    {"crc_after_the_range", 1100, -2, 10, 1000, {}},
    {"length_inside_the_range", 1100, 300, 4, 1096, 8},
    {"length_outside_the_range", 1100, 600, 4, {}, 0},
    {"length_after_the_range", 1100, 0, 16, 1000, 1050},
    {"appended_crc_over_a_range", 1100, -1, 3, 900, 1000},
    {"appended_crc_length_inside", 1100, -1, {}, {}, 16},
};

struct MatrixCase
{
    const char *model;
    Layout layout;
};

void PrintTo(const MatrixCase &c, std::ostream *os)
{
    *os << c.model << " " << c.layout.label;
}

Conversion MatrixConversion(const MatrixCase &p, bool high, bool catalogue)
{
    const CatalogueModel &m = Model(p.model);
    Conversion c{"in.bin", RandomBytes(kSourceSize, m.width + m.poly), "", 7, p.layout.arraySize, 0x5A, p.model,
                 0x5A3C96E1u};
    c.crcHigh = high;
    c.catalogueForm = catalogue;
    if (p.layout.crcAt >= 0)
        c.crcAt = (uint32_t)p.layout.crcAt;
    else if (p.layout.crcAt == -2)
        c.crcAt = (p.layout.arraySize ? p.layout.arraySize : kSourceSize) - m.width / 8;
    c.checkBegin = p.layout.checkBegin;
    c.checkEnd = p.layout.checkEnd;
    c.lengthAt = p.layout.lengthAt;
    return c;
}

class PlacedCrcMatrix : public testing::TestWithParam<MatrixCase>
{
protected:
    TempDir dir;
};

TEST_P(PlacedCrcMatrix, EveryFormHoldsTheReferenceCrcAndLength)
{
    for (bool high : {false, true})
        for (bool catalogue : {false, true})
        {
            Conversion c = MatrixConversion(GetParam(), high, catalogue);
            SCOPED_TRACE(Format("%s, %s form", high ? "high byte first" : "low byte first",
                                catalogue ? "catalogue" : "register"));
            WriteFile(dir / c.source, c.data);
            const std::string image = c.Image();
            std::vector<std::string> args = ArgsOf(c);
            args.insert(args.end(), {"-cm", "quiet"});
            for (const char *form : {"list", "string", "binary"})
            {
                std::vector<std::string> run = args;
                run.insert(run.end(), {"-tn", "out", "-af", form});
                RunResult r = RunTool(Tool::kOstrel, run, dir.path());
                ASSERT_EQ(r.status, 0) << form << ": " << r.err;
                const std::string text = ReadFile(dir / "out");
                if (std::string(form) == "binary")
                {
                    EXPECT_TRUE(text == image) << "the raw image differs";
                    continue;
                }
                EXPECT_TRUE(ValuesOf(text) == image) << form << ": the values differ";
                EXPECT_EQ(text.find("CRC value") == std::string::npos, c.CrcPlaced()) << form;
                if (std::string(form) == "list")
                {
                    Conversion named = c;
                    named.target = "out";
                    EXPECT_TRUE(MatchesGenerated(text, named.Generated()));
                }
                else
                {
                    EXPECT_NE(text.find(Format("Check begin: 0x%X;\rCheck end: 0x%X;\r", c.CheckBegin(),
                                               c.CheckEnd())),
                              std::string::npos)
                        << "string form: no check range lines";
                }
            }
        }
}

std::vector<MatrixCase> MatrixCases()
{
    std::vector<MatrixCase> cases;
    for (const char *model : {"CRC-8/ITU", "CRC-8/DARC", "CRC-16/GENIBUS", "CRC-16/X-25", "CRC-24", "CRC-24/FLEXRAY-A",
                              "CRC-32", "CRC-32/POSIX"})
        for (const Layout &layout : kLayouts)
            cases.push_back({model, layout});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Models, PlacedCrcMatrix, testing::ValuesIn(MatrixCases()),
                         [](const testing::TestParamInfo<MatrixCase> &p) {
                             return TestNameOf(p.param.model) + "_" + p.param.layout.label;
                         });

// ---------------------------------------------------------------------------
// -cp SIZE-n with -as SIZE, n the CRC's bytes and a source of at most
// SIZE-n bytes, is where the CRC goes without -cp: today's array, the raw
// image byte for byte, the text forms' values the same.
TEST(PlacedWhereAppended, GivesTodaysArray)
{
    TempDir dir;
    for (const char *model : {"CRC-8/DARC", "CRC-16/XMODEM", "CRC-24", "CRC-32C"})
        for (int kind = 0; kind < 3; kind++)
        {
            const uint32_t size = 512, n = Model(model).width / 8;
            const uint32_t sourceSize = kind == 0 ? 0 : kind == 1 ? 300 : size - n;
            SCOPED_TRACE(Format("%s, a source of %u bytes", model, sourceSize));
            WriteFile(dir / "in.bin", RandomBytes(sourceSize, sourceSize + n));
            for (const char *form : {"binary", "list", "string"})
            {
                std::vector<std::string> args = {"-sn", "in.bin", "-as", std::to_string(size), "-fv", "0xC3", "-ct",
                                                 model, "-ci", "0x1D0F1D0F", "-ir", "9", "-af", form, "-cm", "quiet"};
                std::vector<std::string> today = args, placed = args;
                today.insert(today.end(), {"-tn", "today"});
                placed.insert(placed.end(), {"-tn", "placed", "-cp", std::to_string(size - n)});
                ASSERT_EQ(RunTool(Tool::kOstrel, today, dir.path()).status, 0) << form;
                RunResult r = RunTool(Tool::kOstrel, placed, dir.path());
                ASSERT_EQ(r.status, 0) << form << ": " << r.err;
                const std::string was = ReadFile(dir / "today"), now = ReadFile(dir / "placed");
                const bool binary = std::string(form) == "binary";
                EXPECT_EQ((binary ? was : ValuesOf(was)).size(), size) << form;
                EXPECT_TRUE((binary ? now : ValuesOf(now)) == (binary ? was : ValuesOf(was)))
                    << form << ": the bytes differ";
            }
        }
}

// ---------------------------------------------------------------------------
// The CRC or the length across the end of one of the writer's blocks (16
// KiB of values in the text forms, 128 KiB in the raw image, cut to whole
// rows), the rows of a CRC still to come written again across it: the
// raw image and the text forms' values are the reference's.
TEST(PlacedAcrossBlocks, ReferenceBytesInEveryForm)
{
    TempDir dir;
    const std::string data = RandomBytes(140000, 140000);
    WriteFile(dir / "big.bin", data);
    for (const char *model : {"CRC-32", "CRC-24"})
        for (uint32_t items : {7u, 255u})
            for (const char *form : {"list", "string", "binary"})
            {
                const bool binary = std::string(form) == "binary";
                const uint32_t block = (binary ? 131072 : 16384) / items * items;
                for (int spot = 0; spot < 2; spot++)
                {
                    Conversion c{"big.bin", data, "out", items, 0, 0, model, 0xFFFFFFFF};
                    c.crcAt = spot == 0 ? block - 2 : 100;
                    c.lengthAt = spot == 0 ? 0 : block - 1;
                    c.crcHigh = spot == 1;
                    SCOPED_TRACE(Format("%s, rows of %u, %s, CRC at %u, length at %u", model, items, form, *c.crcAt,
                                        *c.lengthAt));
                    std::vector<std::string> args = ArgsOf(c);
                    args.insert(args.end(), {"-af", form, "-cm", "quiet"});
                    RunResult r = RunTool(Tool::kOstrel, args, dir.path());
                    ASSERT_EQ(r.status, 0) << r.err;
                    const std::string text = ReadFile(dir / "out");
                    EXPECT_TRUE((binary ? text : ValuesOf(text)) == c.Image()) << "the bytes differ";
                }
            }
}

// ---------------------------------------------------------------------------
// Compiled: the list and string forms and their header with a pellik
// unit of the same model, which runs over the check range around the
// CRC's bytes (two update calls where they lie inside it) and compares the
// register with the stored CRC and the range's length with the field, as
// a bootloader checks its image; and the header's macros are what the
// command line asked.

struct UnitCheck
{
    const char *label;
    const char *model;
    bool high;
    bool catalogue;
    uint32_t arraySize;
    uint32_t crcAt, checkBegin, checkEnd, lengthAt;
};

void PrintTo(const UnitCheck &c, std::ostream *os)
{
    *os << c.label;
}

class UnitChecksImage : public testing::TestWithParam<UnitCheck>
{
protected:
    TempDir dir;
};

TEST_P(UnitChecksImage, AroundTheCrcsBytes)
{
    const UnitCheck &u = GetParam();
    const CatalogueModel &m = Model(u.model);
    const uint32_t crcSize = m.width / 8, ini = 0x3C5AA5C3u & WidthMask(m.width);
    Conversion c{"fw.bin", RandomBytes(700, m.poly), "image.c", 16, u.arraySize, 0xFF, u.model, ini};
    c.crcHigh = u.high;
    c.catalogueForm = u.catalogue;
    c.crcAt = u.crcAt;
    c.checkBegin = u.checkBegin;
    c.checkEnd = u.checkEnd;
    c.lengthAt = u.lengthAt;
    c.header = "image.h";
    c.arrayName = "g_image";
    WriteFile(dir / c.source, c.data);
    RunResult r = RunTool(Tool::kPellik, {"-ct", u.model, "-un", "crc.c", "-hn", "crc.h", "-fn", "crc_update", "-an",
                                "crc_table", "-cm", "quiet"},
                dir.path());
    ASSERT_EQ(r.status, 0) << r.err;

    const bool inside = u.crcAt >= u.checkBegin && u.crcAt + crcSize <= u.checkEnd;
    std::string calls;
    if (inside)
        calls = Format("    reg = crc_update(reg, g_image + %u, %u);\n"
                       "    reg = crc_update(reg, g_image + %u, %u);\n",
                       u.checkBegin, u.crcAt - u.checkBegin, u.crcAt + crcSize, u.checkEnd - u.crcAt - crcSize);
    else
        calls = Format("    reg = crc_update(reg, g_image + %u, %u);\n", u.checkBegin, u.checkEnd - u.checkBegin);
    std::string main =
        "#include \"image.h\"\n#include \"crc.h\"\n\n"
        "/* The n bytes at p, low byte first or high byte first. */\n"
        "static unsigned long Stored(const unsigned char *p, unsigned n, int high)\n{\n"
        "    unsigned long value = 0;\n    unsigned i;\n"
        "    for (i = 0; i < n; i++)\n"
        "        value |= (unsigned long)p[i] << (8 * (high ? n - 1 - i : i));\n"
        "    return value;\n}\n\n"
        "int main(void)\n{\n    unsigned long reg;\n";
    main += Format("    if (IMAGE_SIZE != %u || IMAGE_DATA_SIZE != IMAGE_SIZE || IMAGE_CRC_SIZE != %u ||\n"
                   "        IMAGE_CRC_OFFSET != %u || IMAGE_CHECK_BEGIN != %u || IMAGE_CHECK_END != %u ||\n"
                   "        IMAGE_LENGTH_OFFSET != %u || sizeof(g_image) != IMAGE_SIZE)\n        return 1;\n",
                   u.arraySize, crcSize, u.crcAt, u.checkBegin, u.checkEnd, u.lengthAt);
    main += u.catalogue ? "#if !defined(IMAGE_CRC_CATALOGUE) || IMAGE_CRC_CATALOGUE != 1\n    return 2;\n#endif\n"
                        : "#ifdef IMAGE_CRC_CATALOGUE\n    return 2;\n#endif\n";
    main += u.high ? "#ifndef IMAGE_CRC_HIGH_FIRST\n    return 3;\n#endif\n"
                   : "#ifdef IMAGE_CRC_HIGH_FIRST\n    return 3;\n#endif\n";
    main += Format("    reg = 0x%Xul;\n", RegisterStart(m, ini)) + calls;
    main += Format("    reg = (reg ^ 0x%Xul) & 0x%Xul;\n", u.catalogue ? m.xorout : 0u, WidthMask(m.width));
    main += Format("    if (reg != Stored(g_image + %u, %u, %d))\n        return 4;\n", u.crcAt, crcSize,
                   u.high ? 1 : 0);
    main += Format("    if (Stored(g_image + %u, 4, %d) != %uul)\n        return 5;\n", u.lengthAt, u.high ? 1 : 0,
                   u.checkEnd - u.checkBegin);
    main += "    return 0;\n}\n";
    WriteFile(dir / "main.c", main);
    // The string form's rows that hold the CRC are written again in place
    // too: what the compiler reads must be the same array.
    for (const char *form : {"list", "string"})
    {
        std::vector<std::string> args = ArgsOf(c);
        args.insert(args.end(), {"-af", form, "-cm", "quiet"});
        r = RunTool(Tool::kOstrel, args, dir.path());
        ASSERT_EQ(r.status, 0) << form << ": " << r.err;
        std::string messages;
        ASSERT_TRUE(CompileC({dir / "main.c", dir / "image.c", dir / "crc.c"}, dir / "check", &messages))
            << form << ": " << messages;
        RunResult check = testutil::Run(dir / "check", {}, dir.path());
        EXPECT_EQ(check.status, 0) << form << ": the check returned " << check.status << "\n" << main;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnitChecksImage,
    testing::Values(
        // A header before the program: the length, then the CRC, covered from the start.
        UnitCheck{"crc_8_normal_in_a_header", "CRC-8", false, false, 1024, 4, 0, 1024, 0},
        UnitCheck{"crc_8_reflected_catalogue_high", "CRC-8/DARC", true, true, 800, 100, 8, 800, 4},
        UnitCheck{"crc_16_normal_high_before_the_range", "CRC-16/XMODEM", true, false, 1024, 0, 8, 1024, 2},
        UnitCheck{"crc_16_reflected_catalogue_in_the_middle", "CRC-16/X-25", false, true, 1000, 350, 0, 1000, 996},
        UnitCheck{"crc_32_reflected_catalogue_vector_slot", "CRC-32", false, true, 1024, 28, 0, 1024, 32},
        UnitCheck{"crc_32_normal_high_after_the_range", "CRC-32/BZIP2", true, false, 1024, 1020, 16, 1016, 8}),
    [](const testing::TestParamInfo<UnitCheck> &p) { return p.param.label; });

}  // namespace
