// The pellik table maker end to end: its console, its command line and the C
// unit it writes, checked against the published texts, a bit-at-a-time CRC
// reference and the system C compiler.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "catalogue.h"
#include "testutil.h"

namespace
{

using testutil::CatalogueModel;
using testutil::Format;
using testutil::ReadFile;
using testutil::RunResult;
using testutil::TempDir;

const std::string kPellik = PELLIK_EXE;
const std::string kOpen = "/" + std::string(79, '*');
const std::string kClose = std::string(79, '*') + "/";


const CatalogueModel &Model(const std::string &name)
{
    const CatalogueModel *model = testutil::FindCatalogueModel(name);
    if (model == nullptr)
        throw std::invalid_argument("no such model in the test catalogue: " + name);
    return *model;
}

// Table entry i of a model: the register after byte i, run bit by bit from 0.
uint32_t TableEntry(const CatalogueModel &model, unsigned i)
{
    unsigned char byte = (unsigned char)i;
    return testutil::BitwiseCrc(model.width, model.poly, 0, model.reflected, &byte, 1);
}

// The console after the banner. The banner is the title line and two credit
// lines of our own wording, single and non-empty, the second followed by an
// empty line.
std::string AfterBanner(const std::string &out)
{
    const std::string title = "\r\nCRC table maker v 1.0\r\n";
    size_t end1 = out.compare(0, title.size(), title) == 0 ? out.find("\r\n", title.size()) : std::string::npos;
    size_t end2 = end1 == std::string::npos ? end1 : out.find("\r\n", end1 + 2);
    if (end2 == std::string::npos || out.compare(end2, 4, "\r\n\r\n") != 0)
    {
        ADD_FAILURE() << "no banner in: " << out;
        return out;
    }
    for (const std::string &credit :
         {out.substr(title.size(), end1 - title.size()), out.substr(end1 + 2, end2 - end1 - 2)})
        EXPECT_TRUE(!credit.empty() && credit.find_first_of("\r\n") == std::string::npos) << "credit line: " << credit;
    return out.substr(end2 + 4);
}

// The lines of a generated file: each ends with a single CR, no LF anywhere.
std::vector<std::string> Lines(const std::string &text)
{
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_TRUE(!text.empty() && text.back() == '\r');
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line, '\r');)
        lines.push_back(line);
    return lines;
}

std::string Join(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r";
    return text;
}

// Lines 4 and 5 of a unit, the maker and contact lines, whose wording is
// ours; they must be single non-empty lines.
std::pair<std::string, std::string> ToolLines(const std::vector<std::string> &lines)
{
    if (lines.size() < 5)
    {
        ADD_FAILURE() << "unit too short";
        return {};
    }
    EXPECT_FALSE(lines[3].empty());
    EXPECT_FALSE(lines[4].empty());
    return {lines[3], lines[4]};
}

// Lines 1 to 12 of every unit: the file block, the include line and the
// open line of the table's block.
std::vector<std::string> UnitHead(const std::string &unit, const std::string &maker, const std::string &contact)
{
    return {kOpen,
            "File: " + unit,
            "Created by pellik.exe utility",
            maker,
            contact,
            "",
            "CRC calculation unit",
            kClose,
            "",
            "#include <stdlib.h>",
            "",
            kOpen};
}

struct UnitNames
{
    std::string unit = "crc.c";
    std::string array = "g_CRC_Table";
    std::string func = "CRC_Make";
    unsigned itemsInRow = 8;
};

// The unit the table maker must write for a supported model, line by line as
// the format rules give it, with the update expression of the model's rule
// (32-bit left-shifting models keep the register inside 32 bits, since
// "unsigned long" may be wider).
std::string ExpectedUnit(const CatalogueModel &m, const UnitNames &n, const std::string &maker,
                         const std::string &contact)
{
    const std::string type = testutil::UnitTypeWord(m.width);
    const std::string param = m.width == 8 ? "bIniValue" : m.width == 16 ? "wIniValue" : "dwIniValue";
    const char *flag[] = {"FALSE", "TRUE"};
    std::vector<std::string> lines = UnitHead(n.unit, maker, contact);
    lines.insert(lines.end(),
                 {"Table for fast CRC calculation", "Array name: " + n.array + ";", Format("CRC method: %s;", m.name),
                  Format("*Data width: %u;", m.width), Format("*Polynominal value: 0x%X;", m.poly),
                  Format("*Initial value: 0x%X;", m.init), Format("*Reverse In: %s;", flag[m.reflected]),
                  Format("*Reverse Out: %s;", flag[m.reflected]), Format("*Xor out value: 0x%X;", m.xorout), kClose,
                  "const unsigned " + type + " " + n.array + "[256] = ", "{"});
    for (unsigned i = 0; i < 256; i++)
    {
        if (i % n.itemsInRow == 0)
            lines.push_back("\t");
        lines.back() += Format("0x%0*X, ", (int)m.width / 4, TableEntry(m, i));
    }
    const char *a = n.array.c_str();
    const char *p = param.c_str();
    std::string update = m.reflected    ? Format("%s[((%s  ^ *lpData++) & 0xFF)] ^ (%s >> 8)", a, p, p)
                         : m.width == 8 ? Format("%s[(%s ^ *lpData++) & 0xFF] ^ (%s << 8)", a, p, p)
                         : m.width == 32
                             ? Format("%s[((%s >> 24) ^ *lpData++) & 0xFF] ^ ((%s << 8) & 0xFFFFFFFF)", a, p, p)
                             : Format("%s[((%s >> %u) ^ *lpData++) & 0xFF] ^ (%s << 8)", a, p, m.width - 8, p);
    lines.insert(lines.end(), {"};",
                               "",
                               kOpen,
                               "CRC make function",
                               "Input:",
                               param + "\t - Start value for CRC calculation",
                               "lpData\t\t - Pointer to target array",
                               "nDataLen\t - Length of array in bytes;",
                               "Return:",
                               "Calculation value;",
                               kClose,
                               "unsigned " + type + " " + n.func + "(unsigned " + type + " " + param +
                                   ", unsigned char *lpData, size_t nDataLen)",
                               "{",
                               "\twhile (nDataLen--)",
                               "\t{",
                               "\t\t\t" + param + " = " + update + ";",
                               "\t};",
                               "",
                               "\treturn " + param + ";",
                               "};",
                               "",
                               kOpen,
                               kClose});
    return Join(lines);
}

// Checks a unit file against ExpectedUnit, taking its maker and contact lines
// as they are.
void ExpectUnit(const std::string &path, const CatalogueModel &model, const UnitNames &names)
{
    std::string text = ReadFile(path);
    auto [maker, contact] = ToolLines(Lines(text));
    EXPECT_EQ(text, ExpectedUnit(model, names, maker, contact)) << path;
}

std::string UnitConsole(const std::string &unit, bool complete = true)
{
    return "Create unit file...\r\n-File name: " + unit +
           "\r\n-Make header text...\r\n-Make array text...\r\n-Make function text...\r\n"
           "-Make end of file text...\r\n" +
           (complete ? "\r\nComplete!\r\n" : "");
}

TEST(PellikExample, Xmodem)
{
    TempDir dir;
    RunResult r = testutil::Run(kPellik, {"-ct", "CRC-16/XMODEM"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(AfterBanner(r.out), "Create unit file...\r\n-File name: crc.c\r\n-Make header text...\r\n"
                                  "-Make array text...\r\n-Make function text...\r\n-Make end of file text...\r\n"
                                  "\r\nComplete!\r\n");

    std::string text = ReadFile(dir / "crc.c");
    std::vector<std::string> got = Lines(text);
    ASSERT_EQ(got.size(), 79u);
    EXPECT_EQ(got[2], "Created by pellik.exe utility");
    auto [maker, contact] = ToolLines(got);

    std::vector<std::string> want = UnitHead("crc.c", maker, contact);
    want.insert(want.end(), {"Table for fast CRC calculation", "Array name: g_CRC_Table;", "CRC method: CRC-16/XMODEM;",
                             "*Data width: 16;", "*Polynominal value: 0x1021;", "*Initial value: 0x0;",
                             "*Reverse In: FALSE;", "*Reverse Out: FALSE;", "*Xor out value: 0x0;", kClose,
                             "const unsigned short g_CRC_Table[256] = ", "{"});
    for (unsigned row = 0; row < 32; row++)
    {
        std::string line = "\t";
        for (unsigned i = row * 8; i < row * 8 + 8; i++)
        {
            unsigned char byte = (unsigned char)i;
            line += Format("0x%04X, ", testutil::BitwiseCrc(16, 0x1021, 0, false, &byte, 1));
        }
        want.push_back(line);
    }
    want.insert(want.end(),
                {"};",
                 "",
                 kOpen,
                 "CRC make function",
                 "Input:",
                 "wIniValue\t - Start value for CRC calculation",
                 "lpData\t\t - Pointer to target array",
                 "nDataLen\t - Length of array in bytes;",
                 "Return:",
                 "Calculation value;",
                 kClose,
                 "unsigned short CRC_Make(unsigned short wIniValue, unsigned char *lpData, size_t nDataLen)",
                 "{",
                 "\twhile (nDataLen--)",
                 "\t{",
                 "\t\t\twIniValue = g_CRC_Table[((wIniValue >> 8) ^ *lpData++) & 0xFF] ^ (wIniValue << 8);",
                 "\t};",
                 "",
                 "\treturn wIniValue;",
                 "};",
                 "",
                 kOpen,
                 kClose});
    ASSERT_EQ(want.size(), 79u);
    EXPECT_EQ(want[24].substr(0, 17), "\t0x0000, 0x1021, ");
    EXPECT_EQ(want[55].substr(want[55].size() - 8), "0x1EF0, ");
    EXPECT_EQ(text, Join(want));
    // The format rules the all-models test applies read the example the same way.
    EXPECT_EQ(ExpectedUnit(Model("CRC-16/XMODEM"), UnitNames(), maker, contact), Join(want));
}

// Every model the table maker supports: the unit is exactly as the format
// rules give it (table entries from the bit-at-a-time reference), and the
// function, compiled with the C compiler and run over "123456789" from the
// model's start value, gives the catalogue's check value after the final XOR.
TEST(PellikUnit, EverySupportedModelWorksWhenCompiled)
{
    TempDir dir;
    std::string driver = "#include <stdio.h>\n#include <stdlib.h>\n\n";
    std::string calls;
    std::vector<std::string> sources;
    std::map<std::string, std::string> want;
    for (int i = 0; i < testutil::kCatalogueSize; i++)
    {
        const CatalogueModel &m = testutil::kCatalogue[i];
        const char *type = testutil::UnitTypeWord(m.width);
        if (type == nullptr)
            continue;
        SCOPED_TRACE(m.name);
        UnitNames names{Format("u%d.c", i), Format("g_T%d", i), Format("F%d", i), 8};
        RunResult r = testutil::Run(kPellik, {"-ct", m.name, "-un", names.unit, "-an", names.array, "-fn", names.func},
                                    dir.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ExpectUnit(dir / names.unit, m, names);

        sources.push_back(dir / names.unit);
        driver += Format("unsigned %s %s(unsigned %s, unsigned char *, size_t);\n", type, names.func.c_str(), type);
        // No mask in the driver: a result wider than the model shows.
        calls += Format("    printf(\"%d %%llX\\n\", (unsigned long long)(%s(0x%Xu, data, 9) ^ 0x%Xu));\n", i,
                        names.func.c_str(), testutil::RegisterStart(m, m.init), m.xorout);
        want[std::to_string(i)] = Format("%X", m.check);
    }
    driver += "\nint main(void)\n{\n    unsigned char data[] = \"123456789\";\n" + calls + "    return 0;\n}\n";
    testutil::WriteFile(dir / "driver.c", driver);
    sources.push_back(dir / "driver.c");

    std::string messages;
    ASSERT_TRUE(testutil::CompileC(sources, dir / "driver", &messages)) << messages;
    RunResult r = testutil::Run(dir / "driver", {}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> got;
    std::istringstream in(r.out);
    for (std::string index, value; in >> index >> value;)
        got[index] = value;
    EXPECT_EQ(got.size(), 42u);
    for (const auto &[index, check] : want)
        EXPECT_EQ(got[index], check) << testutil::kCatalogue[std::stoi(index)].name;
}

// The number of lines and the row layout for -ir: 47 lines besides the table
// rows; every row full but the last.
TEST(PellikUnit, ItemsInRowLayout)
{
    struct Case
    {
        const char *model;
        unsigned itemsInRow;
        size_t lines;
    };
    for (const Case &c : {Case{"CRC-16/XMODEM", 1, 303}, Case{"CRC-16/XMODEM", 8, 79}, Case{"CRC-16/XMODEM", 255, 49},
                          Case{"CRC-8", 255, 49}, Case{"CRC-32", 32, 55}})
    {
        SCOPED_TRACE(std::string(c.model) + " -ir " + std::to_string(c.itemsInRow));
        TempDir dir;
        RunResult r = testutil::Run(kPellik, {"-ct", c.model, "-ir", std::to_string(c.itemsInRow)}, dir.path());
        ASSERT_EQ(r.status, 0) << r.out;
        std::vector<std::string> lines = Lines(ReadFile(dir / "crc.c"));
        EXPECT_EQ(lines.size(), c.lines);
        size_t rows = (256 + c.itemsInRow - 1) / c.itemsInRow;
        ASSERT_GT(lines.size(), 24 + rows);
        EXPECT_EQ(lines[23], "{");
        EXPECT_EQ(lines[24 + rows], "};");
        for (size_t row = 0; row < rows; row++)
        {
            const std::string &line = lines[24 + row];
            size_t entries = 0;
            for (size_t at = line.find(", "); at != std::string::npos; at = line.find(", ", at + 2))
                entries++;
            EXPECT_EQ(line[0], '\t');
            EXPECT_EQ(entries, row + 1 < rows ? c.itemsInRow : 256 - c.itemsInRow * (rows - 1)) << "row " << row;
        }
    }
}

// -an and -fn rename the table and the function everywhere; header values
// have no leading zeros while table entries have all their digits.
TEST(PellikUnit, NamesAndHeaderValues)
{
    TempDir dir;
    RunResult r =
        testutil::Run(kPellik, {"-an", "g_MyTable", "-fn", "MyCrc", "-un", "my.c", "-ct", "CRC-32"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    std::string text = ReadFile(dir / "my.c");
    std::vector<std::string> lines = Lines(text);
    std::set<std::string> have(lines.begin(), lines.end());
    for (const char *line : {"File: my.c", "Array name: g_MyTable;", "*Polynominal value: 0x4C11DB7;",
                             "*Initial value: 0xFFFFFFFF;", "const unsigned long g_MyTable[256] = ",
                             "\t0x00000000, 0x77073096, 0xEE0E612C, 0x990951BA, 0x076DC419, "
                             "0x706AF48F, 0xE963A535, 0x9E6495A3, ",
                             "unsigned long MyCrc(unsigned long dwIniValue, unsigned char *lpData, size_t nDataLen)",
                             "\t\t\tdwIniValue = g_MyTable[((dwIniValue  ^ *lpData++) & 0xFF)] ^ (dwIniValue >> 8);"})
        EXPECT_EQ(have.count(line), 1u) << line;
    EXPECT_EQ(text.find("g_CRC_Table"), std::string::npos);
    EXPECT_EQ(text.find("CRC_Make"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Command lines, each with its exact console, exit status and files.

const std::string kMissingType = "Program error: Do not set the type of CRC! See key '-ct'\r\n";

const std::string kGeneralPage = "\r\nOptions list:\r\n"
                                 "\r\n"
                                 "Mandatory:\r\n\r\n"
                                 "-ct crc_type\tCalculate CRC table of the specified type.\r\n"
                                 "\t\tFor extended help for known CRC algoritms\r\n"
                                 "\t\tuse '-h' key with 'crc' option.\r\n"
                                 "\r\n"
                                 "Optional:\r\n\r\n"
                                 "-un unit_name\tUnit file name. The default file name id 'crc.c'\r\n "
                                 "\r\n"
                                 "-an array_name\tDeclaration array name in unit file. \r\n"
                                 "\t\tThe default array name is 'g_CRC_Table'\r\n"
                                 "\r\n"
                                 "-ir items_row\tThe number of items in the same row of the array. Default 8.\r\n"
                                 "\r\n"
                                 "-fn func_name\tDeclaration calculation function name. \r\n"
                                 "\t\tThe default name is 'CRC_Make'\r\n"
                                 "\r\n"
                                 "-h option\tShow help page. Options:\r\n"
                                 "\t\t-crc\t\tShow help page for CRC.\r\n"
                                 "\t\tDefault:\tThis help page\r\n"
                                 "\r\n";

// The CRC help page: its fixed head, a one-line reference address, then one
// row per model in catalogue order (the library's own test checks the tab
// layout in full).
void ExpectCrcPage(const std::string &page)
{
    const std::string head = "\r\nKnown algorithms for CRC calculate:\r\nSee page ";
    const std::string legend = "\r\nfor more info.\r\n"
                               "\r\nThe following table shows the parameters:"
                               "\r\nN:\tThe name of the algorithm that should be included as a parameter\r\n\tfor "
                               "the key -ct."
                               "\r\nP:\tThe polynominal value."
                               "\r\nI:\tThe default starting value at the start of calculation."
                               "\r\nX:\tThe number, which develops on the module 2 derived result\r\n\tof the "
                               "calculation."
                               "\r\n\r\n";
    ASSERT_EQ(page.compare(0, head.size(), head), 0) << page;
    size_t at = page.find(legend);
    ASSERT_NE(at, std::string::npos) << page;
    EXPECT_GT(at, head.size());
    EXPECT_EQ(page.find_first_of("\r\n", head.size()), at);
    std::istringstream rows(page.substr(at + legend.size()));
    std::string row;
    const std::regex pieces("N: \\S+ \t+P: 0x[0-9a-f]+ \t+I: 0x[0-9a-f]+ \t+X: 0x[0-9a-f]+\r");
    for (const CatalogueModel &m : testutil::kCatalogue)
    {
        ASSERT_TRUE(std::getline(rows, row, '\n'));
        std::string untabbed;
        for (char ch : row)
            if (ch != '\t')
                untabbed += ch;
        EXPECT_EQ(untabbed, Format("N: %s P: 0x%x I: 0x%x X: 0x%x\r", m.name, m.poly, m.init, m.xorout));
        EXPECT_TRUE(std::regex_match(row, pieces)) << row;
    }
    ASSERT_TRUE(std::getline(rows, row, '\n'));
    EXPECT_EQ(row, "\r");
    EXPECT_FALSE(std::getline(rows, row, '\n')) << "after the rows: " << row;
}

std::string Width24Console(const std::string &unit)
{
    return "Create unit file...\r\n-File name: " + unit +
           "\r\n-Make header text...\r\nProgram internal error! Unknown algoritm width: 24";
}

// A file the run must leave: a unit of the model (exact, as the format rules
// give it), a file with an exact content, or (an absolute path) one that must
// still exist.
struct FileWant
{
    std::string name;
    std::string model; // a unit of this model with the array name below, or ""
    std::string array;
    std::string content;
};

FileWant Unit(const std::string &name, const std::string &model, const std::string &array = "g_CRC_Table")
{
    return {name, model, array, ""};
}

FileWant Raw(const std::string &name, const std::string &content)
{
    return {name, "", "", content};
}

struct CliCase
{
    const char *label;
    std::vector<std::string> args;
    std::string out; // the console after the banner
    bool crcPage;    // out is followed by the CRC help page
    std::string err;
    int status;
    std::vector<FileWant> files; // everything the folder holds afterwards
    std::vector<std::pair<std::string, std::string>> setup = {};
    bool smallFileLimit = false; // run with a 1-2 KiB file size limit
};

std::ostream &operator<<(std::ostream &os, const CliCase &c)
{
    return os << c.label;
}

const std::string kGoodUnit = "/* a good unit that must survive */\r";
const std::string kLong255(255, 'A');
const std::string kLong256(256, 'A');

std::vector<CliCase> CliCases()
{
    const std::string general = kGeneralPage;
    const std::string ir = "Program error: argument for key -a (items in row) is ";
    return {
        {"no_arguments", {}, kMissingType + general, false, "", 255, {}},
        {"help_crc", {"-h", "crc"}, "", true, "", 255, {}},
        {"help_alone", {"-h"}, general, false, "", 255, {}},
        {"help_dash_crc_is_general", {"-h", "-crc"}, general, false, "", 255, {}},
        {"help_value_too_long",
         {"-h", kLong256},
         "Program error: argument for key -h very big!\r\n" + general,
         false,
         "",
         255,
         {}},
        {"lone_an_after_type", {"-ct", "CRC-32", "-an"}, UnitConsole("crc.c"), false, "", 0, {Unit("crc.c", "CRC-32")}},
        {"an_without_type", {"-an", "g_X"}, kMissingType + general, false, "", 255, {}},
        {"ir_256_very_big", {"-ct", "CRC-32", "-ir", "256"}, ir + "very big! 256\r\n" + general, false, "", 255, {}},
        {"ir_257_invalid", {"-ct", "CRC-32", "-ir", "257"}, ir + "invalid! 257\r\n" + general, false, "", 255, {}},
        {"ir_0_invalid", {"-ct", "CRC-32", "-ir", "0"}, ir + "invalid! 0\r\n" + general, false, "", 255, {}},
        {"value_read_as_key",
         {"-an", "-h", "-ct", "CRC-8"},
         UnitConsole("crc.c"),
         false,
         "",
         0,
         {Unit("crc.c", "CRC-8", "-h")}},
        {"type_twice_last_wins",
         {"-ct", "CRC-8", "-ct", "CRC-16/ARC"},
         UnitConsole("crc.c"),
         false,
         "",
         0,
         {Unit("crc.c", "CRC-16/ARC")}},
        {"type_twice_invalid_second",
         {"-ct", "CRC-8", "-ct", "crc-32"},
         "Program error: Unknown CRC type for key -ct (CRC type)! crc-32\r\n" + general,
         false,
         "",
         255,
         {}},
        {"lone_h_after_type", {"-ct", "CRC-32", "-h"}, UnitConsole("crc.c"), false, "", 0, {Unit("crc.c", "CRC-32")}},
        {"crc_page_after_type", {"-ct", "CRC-32", "-h", "crc"}, "", true, "", 255, {}},
        {"unknown_key",
         {"-ct", "CRC-32", "-x"},
         "Program error: Unknown command key! -x\r\n" + general,
         false,
         "",
         255,
         {}},
        {"value_255_accepted",
         {"-ct", "CRC-8", "-an", kLong255},
         UnitConsole("crc.c"),
         false,
         "",
         0,
         {Unit("crc.c", "CRC-8", kLong255)}},
        {"value_256_refused",
         {"-ct", "CRC-8", "-an", kLong256},
         "Program error: argument for key -an very big!\r\n" + general,
         false,
         "",
         255,
         {}},
        {"unit_name_and_overwrite",
         {"-un", "out.c", "-ct", "CRC-16/USB"},
         UnitConsole("out.c"),
         false,
         "",
         0,
         {Unit("out.c", "CRC-16/USB")},
         {{"out.c", kGoodUnit + kGoodUnit}}},
        // A 24-bit model: exit status 1, and the unit is neither created nor
        // truncated.
        {"width_24_keeps_unit",
         {"-ct", "CRC-24"},
         Width24Console("crc.c"),
         false,
         "",
         1,
         {Raw("crc.c", kGoodUnit)},
         {{"crc.c", kGoodUnit}}},
        {"width_24_creates_nothing", {"-ct", "CRC-24/FLEXRAY-A"}, Width24Console("crc.c"), false, "", 1, {}},
        {"width_24_named_unit", {"-un", "b.c", "-ct", "CRC-24/FLEXRAY-B"}, Width24Console("b.c"), false, "", 1, {}},
        {"unit_folder_missing",
         {"-ct", "CRC-8", "-un", "no/such/crc.c"},
         "Create unit file...\r\n-File name: no/such/crc.c\r\n",
         false,
         "\r\nSystem error 2: No such file or directory\n",
         2,
         {}},
        // A CRC-8 unit fits the stream buffer, so these fail only when the
        // unit is flushed: no "Complete!", the error number as status.
        {"full_device",
         {"-ct", "CRC-8", "-un", "/dev/full"},
         UnitConsole("/dev/full", false),
         false,
         "\r\nSystem error 28: No space left on device\n",
         28,
         {Raw("/dev/full", "")}},
        {"write_fails_old_unit_kept",
         {"-ct", "CRC-8"},
         UnitConsole("crc.c", false),
         false,
         "\r\nSystem error 27: File too large\n",
         27,
         {{"crc.c", "", "", kGoodUnit}},
         {{"crc.c", kGoodUnit}},
         true},
    };
}

class PellikCommandLine : public testing::TestWithParam<CliCase>
{
};

TEST_P(PellikCommandLine, Runs)
{
    const CliCase &c = GetParam();
    TempDir dir;
    for (const auto &[name, content] : c.setup)
        testutil::WriteFile(dir / name, content);

    RunResult r;
    if (c.smallFileLimit)
    {
        // Writes beyond the limit fail with EFBIG instead of a signal.
        std::vector<std::string> args = {"-c", "ulimit -f 2 && trap '' XFSZ && exec \"$0\" \"$@\"", kPellik};
        args.insert(args.end(), c.args.begin(), c.args.end());
        r = testutil::Run("/bin/sh", args, dir.path());
    }
    else
        r = testutil::Run(kPellik, c.args, dir.path());

    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    std::string console = AfterBanner(r.out);
    if (c.crcPage)
    {
        EXPECT_EQ(console.substr(0, c.out.size()), c.out);
        ExpectCrcPage(console.substr(std::min(c.out.size(), console.size())));
    }
    else
        EXPECT_EQ(console, c.out);

    std::set<std::string> want, have;
    for (const FileWant &file : c.files)
    {
        if (file.name[0] == '/')
        {
            EXPECT_TRUE(testutil::FileExists(file.name)) << file.name;
            continue;
        }
        want.insert(file.name);
        if (!file.model.empty())
            ExpectUnit(dir / file.name, Model(file.model), {file.name, file.array, "CRC_Make", 8});
        else
            EXPECT_EQ(ReadFile(dir / file.name), file.content) << file.name;
    }
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        have.insert(entry.path().filename().string());
    EXPECT_EQ(have, want);
}

INSTANTIATE_TEST_SUITE_P(Cases, PellikCommandLine, testing::ValuesIn(CliCases()),
                         [](const testing::TestParamInfo<CliCase> &p) { return std::string(p.param.label); });

} // namespace
