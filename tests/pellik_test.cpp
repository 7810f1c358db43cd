// The pellik table maker end to end: its console, its command line and the C
// unit it writes, checked against the published texts, a bit-at-a-time CRC
// reference and the system C compiler.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "cases.h"
#include "catalogue.h"
#include "testutil.h"
#include "tooltexts.h"

namespace
{

using namespace testutil;

// The lines of a generated file: each ends with a single CR, no LF anywhere.
std::vector<std::string> Lines(const std::string &text)
{
    // Neither check stops the caller: an empty text is reported and comes back as no lines, so
    // callers have to test the size before they index.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_TRUE(!text.empty() && text.back() == '\r');
    std::vector<std::string> lines;
    std::istringstream in(text);
    // The CR is taken as the end of a line, so the last one adds no empty line and the size of the
    // vector is the number of lines.
    for (std::string line; std::getline(in, line, '\r');)
        lines.push_back(line);
    return lines;
}

// A unit of -ir items: lines in all (47 besides the table rows), and every
// row full but the last.
std::function<void(const std::string &)> RowLayout(unsigned items, size_t count)
{
    // Captured by value because the returned function is called later, when the parameters no
    // longer exist.
    return [items, count](const std::string &path) {
        std::vector<std::string> lines = Lines(ReadFile(path));
        EXPECT_EQ(lines.size(), count);
        // The division rounds up: 255 per row gives (256 + 254) / 255 = 2 rows and 8 per row gives
        // 32. With the 47 other lines that makes the 49 and 79 passed in as count.
        size_t rows = (256 + items - 1) / items;
        // Protects lines[24 + rows] and the loop from a short file. A failed ASSERT returns from
        // the lambda, which is why the lambda has to return void.
        ASSERT_GT(lines.size(), 24 + rows);
        EXPECT_EQ(lines[23], "{");
        EXPECT_EQ(lines[24 + rows], "};");
        for (size_t row = 0; row < rows; row++)
        {
            const std::string &line = lines[24 + row];
            size_t entries = 0;
            // A comma and a blank follow each value, the last of a row included, so counting the
            // separators counts the values.
            for (size_t at = line.find(", "); at != std::string::npos; at = line.find(", ", at + 2))
                entries++;
            EXPECT_EQ(line[0], '\t');
            // The last row holds what is left: with 255 per row 256 - 255 * 1 = 1 value, with 8
            // per row 256 - 8 * 31 = 8, which is a full row again.
            EXPECT_EQ(entries, row + 1 < rows ? items : 256 - items * (rows - 1)) << "row " << row;
        }
    };
}

// -an and -fn rename the table and the function everywhere; header values
// have no leading zeros while table entries have all their digits.
void RenamedCrc32Unit(const std::string &path)
{
    std::string text = ReadFile(path);
    std::vector<std::string> lines = Lines(text);
    // A set answers whether a line is present, not where or how often, so the order of the unit is
    // not checked here.
    std::set<std::string> have(lines.begin(), lines.end());
    for (const char *line : {"File: my.c", "Array name: g_MyTable;", "*Polynominal value: 0x4C11DB7;",
                             "*Initial value: 0xFFFFFFFF;", "const unsigned long g_MyTable[256] = ",
                             "\t0x00000000, 0x77073096, 0xEE0E612C, 0x990951BA, 0x076DC419, "
                             "0x706AF48F, 0xE963A535, 0x9E6495A3, ",
                             "unsigned long MyCrc(unsigned long dwIniValue, unsigned char *lpData, size_t nDataLen)",
                             "\t\t\tdwIniValue = g_MyTable[((dwIniValue  ^ *lpData++) & 0xFF)] ^ (dwIniValue >> 8);"})
        EXPECT_EQ(have.count(line), 1u) << line;
    // The list above shows that the new names are used; these two searches show that the default
    // names are gone from the whole text, including lines that are not listed.
    EXPECT_EQ(text.find("g_CRC_Table"), std::string::npos);
    EXPECT_EQ(text.find("CRC_Make"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Command lines, each with its exact console, exit status and files.

Case Refused(const std::string &label, std::vector<std::string> args, const std::string &message)
{
    return Case(label, Tool::kPellik, std::move(args)).Out(message + kPellikHelp).Status(kRefused);
}

// A good run writing unit (a unit of the model with these names).
Case Writes(const std::string &label, std::vector<std::string> args, const std::string &model,
            const UnitNames &names = UnitNames())
{
    return Case(label, Tool::kPellik, std::move(args))
        .Out(UnitConsole(names.unit))
        .Leaves({Generated(names.unit, ExpectedUnit(model, names))});
}


Case ItemsInRow(const std::string &model, unsigned items, size_t lines)
{
    UnitNames names = Named("crc.c", "g_CRC_Table", "CRC_Make", items);
    std::string label = model + "_in_rows_of_" + std::to_string(items);
    // GoogleTest allows only letters, digits and underscores in a test name, so CRC-16/XMODEM with
    // 8 becomes crc_16_xmodem_in_rows_of_8. The casts are needed because isalnum and tolower are
    // undefined for negative char values.
    for (char &c : label)
        c = std::isalnum((unsigned char)c) ? (char)std::tolower((unsigned char)c) : '_';
    // Writes already expects the whole text of the unit; RowLayout is given for the same file and
    // counts its values without using the expected text.
    return Writes(label, {"-ct", model, "-ir", std::to_string(items)}, model, names)
        .Leaves({Checked("crc.c", RowLayout(items, lines))});
}

std::string ItemsMessage(const std::string &what, const std::string &value)
{
    return ArgumentRefused("-a (items in row)", what, value);
}

std::vector<Case> Rows()
{
    const std::string kGoodUnit = "/* a good unit that must survive */\r";
    // An existing unit longer than the tool's write buffers.
    const std::string oldUnit = "OLD CONTENT\r" + std::string(100000, 'x');
    const std::string long255(255, 'A'), long256(256, 'A');
    // For -ir, 256 is "very big", typed as 256 or as octal 0400, while 257, 0, -1 and an empty
    // value are "invalid". Once a type is given, -an or -h without a value at the end is ignored
    // and the unit is written with its defaults, but -h crc prints the CRC page instead. A word
    // after a key counts as its value even if it looks like a key, so -an -h names the table -h.
    return {
        Case("crc_16_xmodem_unit_with_all_defaults", Tool::kPellik, {"-ct", "CRC-16/XMODEM"})
            .Out("Create unit file...\r\n-File name: crc.c\r\n-Make header text...\r\n"
                 "-Make array text...\r\n-Make function text...\r\n-Make end of file text...\r\n"
                 "\r\nComplete!\r\n")
            .Leaves({Generated("crc.c", ExpectedUnit("CRC-16/XMODEM"))}),
        ItemsInRow("CRC-16/XMODEM", 1, 303),
        ItemsInRow("CRC-16/XMODEM", 8, 79),
        ItemsInRow("CRC-16/XMODEM", 255, 49),
        ItemsInRow("CRC-8", 255, 49),
        ItemsInRow("CRC-32", 32, 55),
        // Values read as strtoul reads them with automatic base, for 32 bits.
        Writes("items_hex", {"-ct", "CRC-8", "-ir", "0x20"}, "CRC-8", Named("crc.c", "g_CRC_Table", "CRC_Make", 32)),
        Writes("items_octal", {"-ct", "CRC-8", "-ir", "0377"}, "CRC-8", Named("crc.c", "g_CRC_Table", "CRC_Make", 255)),
        Writes("names_and_header_values", {"-an", "g_MyTable", "-fn", "MyCrc", "-un", "my.c", "-ct", "CRC-32"},
               "CRC-32", Named("my.c", "g_MyTable", "MyCrc", 8))
            .Leaves({Checked("my.c", RenamedCrc32Unit)}),
        Case("no_arguments", Tool::kPellik, {}).Out(kMissingType + kPellikHelp).Status(kRefused),
        Case("help_crc", Tool::kPellik, {"-h", "crc"}).OutThenCrcPage("").Status(kRefused),
        Refused("help_alone", {"-h"}, ""),
        Refused("console_mode_invalid", {"-ct", "CRC-8", "-cm", "loud"},
                ArgumentRefused("-cm (console mode)", "invalid", "loud")),
        Refused("console_mode_of_256_characters", {"-ct", "CRC-8", "-cm", long256},
                "Program error: argument for key -cm very big!\r\n"),
        Refused("header_name_invalid", {"-ct", "CRC-8", "-hn", ".h"}, ArgumentRefused("-hn (header name)", "invalid", ".h")),
        Refused("header_name_of_256_characters", {"-ct", "CRC-8", "-hn", long256},
                "Program error: argument for key -hn very big!\r\n"),
        Refused("help_dash_crc_is_general", {"-h", "-crc"}, ""),
        Refused("help_value_too_long", {"-h", long256}, "Program error: argument for key -h very big!\r\n"),
        Writes("lone_an_after_type", {"-ct", "CRC-32", "-an"}, "CRC-32"),
        Refused("an_without_type", {"-an", "g_X"}, kMissingType),
        Refused("items_256_very_big", {"-ct", "CRC-32", "-ir", "256"}, ItemsMessage("very big", "256")),
        Refused("items_octal_256_very_big", {"-ct", "CRC-8", "-ir", "0400"}, ItemsMessage("very big", "0400")),
        Refused("items_257_invalid", {"-ct", "CRC-32", "-ir", "257"}, ItemsMessage("invalid", "257")),
        Refused("items_0_invalid", {"-ct", "CRC-32", "-ir", "0"}, ItemsMessage("invalid", "0")),
        Refused("items_minus_1_invalid", {"-ct", "CRC-8", "-ir", "-1"}, ItemsMessage("invalid", "-1")),
        Refused("items_empty_invalid", {"-ct", "CRC-8", "-ir", ""}, ItemsMessage("invalid", "")),
        Refused("items_of_256_characters", {"-ct", "CRC-8", "-ir", std::string(255, '0') + "1"},
                "Program error: argument for key -ir very big!\r\n"),
        Writes("value_read_as_key", {"-an", "-h", "-ct", "CRC-8"}, "CRC-8", Named("crc.c", "-h", "CRC_Make", 8)),
        Writes("type_twice_last_wins", {"-ct", "CRC-8", "-ct", "CRC-32/BZIP2"}, "CRC-32/BZIP2"),
        Refused("type_twice_invalid_second", {"-ct", "CRC-8", "-ct", "crc-32"},
                "Program error: Unknown CRC type for key -ct (CRC type)! crc-32\r\n"),
        Writes("lone_h_after_type", {"-ct", "CRC-32", "-h"}, "CRC-32"),
        Case("crc_page_after_type", Tool::kPellik, {"-ct", "CRC-32", "-h", "crc"}).OutThenCrcPage("").Status(kRefused),
        Refused("unknown_key", {"-ct", "CRC-32", "-x"}, "Program error: Unknown command key! -x\r\n"),
        Writes("value_of_255_characters_accepted", {"-ct", "CRC-8", "-an", long255}, "CRC-8",
               Named("crc.c", long255, "CRC_Make", 8)),
        Refused("value_of_256_characters_refused", {"-ct", "CRC-8", "-an", long256},
                "Program error: argument for key -an very big!\r\n"),
        Writes("unit_name_and_longer_unit_overwritten", {"-un", "out.c", "-ct", "CRC-16/XMODEM"}, "CRC-16/XMODEM",
               Named("out.c", "g_CRC_Table", "CRC_Make", 8))
            .Files({File("out.c", oldUnit)}),
        // A 24-bit model: exit status 1, and the unit is neither created nor
        // truncated.
        Case("width_24_keeps_unit", Tool::kPellik, {"-ct", "CRC-24"})
            .Files({File("crc.c", kGoodUnit)})
            .Out(Width24Console("crc.c"))
            .Status(1),
        Case("width_24_creates_nothing", Tool::kPellik, {"-ct", "CRC-24/FLEXRAY-A"})
            .Out(Width24Console("crc.c"))
            .Status(1),
        Case("width_24_named_unit", Tool::kPellik, {"-un", "b.c", "-ct", "CRC-24/FLEXRAY-B"})
            .Out(Width24Console("b.c"))
            .Status(1),
        Case("unit_folder_missing", Tool::kPellik, {"-ct", "CRC-8", "-un", "no/such/crc.c"})
            .Out("Create unit file...\r\n-File name: no/such/crc.c\r\n")
            .Err(SystemError(2))
            .Status(2),
        // An empty name names no file at all (not a folder).
        Case("empty_unit_name", Tool::kPellik, {"-ct", "CRC-8", "-un", ""})
            .Out("Create unit file...\r\n-File name: \r\n")
            .Err(SystemError(2))
            .Status(2),
    };
}

using PellikCommandLine = CaseTest;

TEST_P(PellikCommandLine, ConsoleStatusAndFilesLeft)
{
    RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, PellikCommandLine, testing::ValuesIn(Rows()), CaseName);

// Every model the table maker supports: the header block gives the model's
// published parameters, the table is the bit-at-a-time reference's (the
// whole text of a unit: the fixtures of ExpectedUnit), and the function,
// compiled with the C compiler and run over "123456789" from the model's
// start value, gives the catalogue's check value after the final XOR.
void ExpectParametersAndTable(const std::string &text, const CatalogueModel &m)
{
    // Indexed by m.reflected, so 0 picks FALSE and 1 picks TRUE. The model has a single flag for
    // both directions, hence the same index for Reverse In and Reverse Out.
    const char *flag[] = {"FALSE", "TRUE"};
    const std::vector<std::string> want = {Format("CRC method: %s;", m.name), Format("*Data width: %u;", m.width),
                                           Format("*Polynominal value: 0x%X;", m.poly),
                                           Format("*Initial value: 0x%X;", m.init),
                                           Format("*Reverse In: %s;", flag[m.reflected]),
                                           Format("*Reverse Out: %s;", flag[m.reflected]),
                                           Format("*Xor out value: 0x%X;", m.xorout)};
    // The 8 has to match the table maker's default, because the calling test passes no -ir. 256
    // values then give 32 rows.
    const std::vector<std::string> rows = TableRows(m, 8);
    const std::vector<std::string> lines = Lines(text);
    // The ranges below reach up to index 24 + rows.size(), so a shorter file must not get that
    // far. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_GT(lines.size(), 24 + rows.size());
    // Indices 14 to 20 are the seven parameter lines. Comparing them as a range also fails when
    // two lines are swapped or another one has slipped in.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 14, lines.begin() + 21), want);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 24, lines.begin() + 24 + rows.size()), rows);
}

TEST(PellikUnit, EverySupportedModelWorksWhenCompiled)
{
    TempDir dir;
    std::string driver = "#include <stdio.h>\n#include <stdlib.h>\n\n";
    std::string calls;
    std::vector<std::string> sources;
    std::map<std::string, std::string> want;
    // The loop only collects sources, prototypes, calls and expected values. The units are
    // compiled together into one program afterwards, which needs one compiler run and not one per
    // model.
    for (int i = 0; i < kCatalogueSize; i++)
    {
        const CatalogueModel &m = kCatalogue[i];
        // A null type word marks a width for which no unit can be written. Those models are
        // skipped here; the refusal of 24-bit models is tested by the command-line rows.
        const char *type = UnitTypeWord(m.width);
        if (type == nullptr)
            continue;
        SCOPED_TRACE(m.name);
        // Table and function are visible to the linker, so equal names in two units would collide.
        // The index keeps them apart: model 3 gets u3.c, g_T3 and F3.
        UnitNames names = Named(Format("u%d.c", i), Format("g_T%d", i), Format("F%d", i), 8);
        RunResult r = RunTool(Tool::kPellik, {"-ct", m.name, "-un", names.unit, "-an", names.array, "-fn", names.func},
                              dir.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ExpectParametersAndTable(ReadFile(dir / names.unit), m);

        sources.push_back(dir / names.unit);
        driver += Format("unsigned %s %s(unsigned %s, unsigned char *, size_t);\n", type, names.func.c_str(), type);
        // No mask in the driver: a result wider than the model shows.
        calls += Format("    printf(\"%d %%llX\\n\", (unsigned long long)(%s(0x%Xu, data, 9) ^ 0x%Xu));\n", i,
                        names.func.c_str(), RegisterStart(m, m.init), m.xorout);
        // Upper-case hex without leading zeros, the form the driver prints, because the two values
        // are compared as text.
        want[std::to_string(i)] = Format("%X", m.check);
    }
    // The array has 10 bytes with its closing zero, but the calls pass a length of 9, so the zero
    // stays out of the CRC.
    driver += "\nint main(void)\n{\n    unsigned char data[] = \"123456789\";\n" + calls + "    return 0;\n}\n";
    WriteFile(dir / "driver.c", driver);
    sources.push_back(dir / "driver.c");

    std::string messages;
    ASSERT_TRUE(CompileC(sources, dir / "driver", &messages)) << messages;
    RunResult r = testutil::Run(dir / "driver", {}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> got;
    std::istringstream in(r.out);
    for (std::string index, value; in >> index >> value;)
        got[index] = value;
    // The number of supported models in the catalogue. It has to be changed when such a model is
    // added or removed, and it fails if models are skipped by mistake, which the loop below would
    // not notice.
    EXPECT_EQ(got.size(), 42u);
    // For a line the driver did not print, got[index] yields an empty string, so the comparison
    // fails and names the model.
    for (const auto &[index, check] : want)
        EXPECT_EQ(got[index], check) << kCatalogue[std::stoi(index)].name;
}

} // namespace
