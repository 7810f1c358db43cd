// Names as the command line carries them: outside ASCII, with blanks,
// double quotes and backslashes. On every system the generated file, the
// console and the file names on disk hold exactly the bytes typed; where
// the system hands a program its arguments in another form (Windows: a
// UTF-16 command line that the program splits itself), these rows show
// that the tools get them back unchanged. The 255-character rule counts
// bytes of UTF-8. Names that would make code that is wrong or does not
// compile are refused; the names next to them are not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cases.h"
#include "catalogue.h"
#include "testutil.h"
#include "tooltexts.h"

namespace {

using namespace testutil;

// A good run of ostrel on the shipped 20-byte sample under sourceName,
// writing targetName with the array name arrayName.
Case ConvertsNames(const std::string &label, const std::string &sourceName, const std::string &targetName,
                   const std::string &arrayName)
{
    Conversion c{sourceName, ReadFile(std::string(SAMPLES_DIR) + "/fw.bin"), targetName};
    c.arrayName = arrayName;
    return Case(label, Tool::kOstrel, {"-sn", sourceName, "-tn", targetName, "-an", arrayName})
        .Files({File(sourceName, c.data)})
        .Out(c.Console())
        .Leaves({Generated(c.TargetName(), c.Generated())});
}

std::string Repeat(const std::string &piece, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; i++)
        text += piece;
    return text;
}

// pellik writing the CRC-8 unit under unitName.
Case LongUnit(const std::string &label, const std::string &unitName)
{
    UnitNames names;
    names.unit = unitName;
    return Case(label, Tool::kPellik, {"-ct", "CRC-8", "-un", unitName})
        .Out(UnitConsole(unitName))
        .Leaves({Generated(unitName, ExpectedUnit("CRC-8", names))});
}

std::vector<Case> Rows()
{
    const std::string eAcute = "\xC3\xA9";              // U+00E9, two bytes
    const std::string nihon = "\xE6\x97\xA5\xE6\x9C\xAC";  // U+65E5 U+672C, three bytes each
    const std::string gClef = "\xF0\x9D\x84\x9E";        // U+1D11E, four bytes (a UTF-16 surrogate pair)
    return {
        ConvertsNames("two_byte_utf8_in_every_name", "donn" + eAcute + "es.bin", "tableau_" + eAcute + ".c",
                      "tbl_" + eAcute),
        ConvertsNames("three_and_four_byte_utf8", nihon + ".bin", nihon + gClef + ".c", "tbl_" + nihon + gClef),
        ConvertsNames("blanks_in_names", "my data.bin", "  out put .c", " tbl x "),
        ConvertsNames("double_quotes_and_backslashes_in_a_value", "fw.bin", "fw.c", "a\"b\\\"c\\\\\"d\\"),
        ConvertsNames("value_of_only_a_double_quote", "fw.bin", "fw.c", "\""),
        ConvertsNames("backslashes_before_a_blank", "fw.bin", "fw.c", "a\\\\ b\\"),
        // 127 two-byte characters and one ASCII letter: 255 bytes.
        ConvertsNames("value_of_255_utf8_bytes_accepted", "fw.bin", "fw.c", Repeat(eAcute, 127) + "a"),
        // Targets as long as a name may be: the temporary file that replaces
        // each gets a shorter name (cut between characters), and nothing
        // else stays in the folder.
        ConvertsNames("target_of_255_bytes", "fw.bin", std::string(253, 'n') + ".c", "g_chData"),
        ConvertsNames("target_of_255_utf8_bytes", "fw.bin", Repeat(eAcute, 126) + "a.c", "g_chData"),
        ConvertsNames("target_of_253_bytes_of_four_byte_utf8", "fw.bin", Repeat(gClef, 62) + "a.c", "g_chData"),
        LongUnit("unit_of_255_bytes", std::string(253, 'u') + ".c"),
        // 128 characters, 256 bytes.
        Case("value_of_256_utf8_bytes_refused", Tool::kOstrel, {"-an", Repeat(eAcute, 128)})
            .Out("Program error: argument for key -an very big!\r\n" + kOstrelHelp)
            .Status(kRefused),
    };
}

using OstrelNames = CaseTest;
TEST_P(OstrelNames, ConsoleStatusAndFilesLeft) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Rows, OstrelNames, testing::ValuesIn(Rows()), CaseName);

// Names that make an array or unit that is wrong or does not compile are
// refused at parse time, with the general page and status 255 (quiet: the
// one line): an empty -an or -fn (a declaration without its name), and for
// pellik the table named as the function or one of the parameters of the
// model's width (a parameter hides the table inside the function: CRC-32
// with -an lpData computed 0xFFFFFF9A for "123456789"). The name compared
// is the one -an declares, its last identifier, with the whole command line
// read.
struct NameRefusal
{
    std::string label;
    Tool tool;
    std::vector<std::string> args;
    std::string message;  // without its line end
};

const std::string kIsFunctionName = "Program error: Array name is a name of the function!";

std::string EmptyName(const std::string &key)
{
    return "Program error: argument for key " + key + " is invalid! ";
}

std::vector<NameRefusal> NameRefusals()
{
    return {
        {"ostrel_empty_array_name", Tool::kOstrel, {"-sn", "fw.bin", "-an", ""}, EmptyName("-an (array name)")},
        // Refused where it stands, as any value: before a later refusal or
        // a later help request.
        {"ostrel_empty_array_name_before_a_later_refusal", Tool::kOstrel, {"-an", "", "-ir", "0"},
         EmptyName("-an (array name)")},
        {"ostrel_empty_array_name_before_a_help_request", Tool::kOstrel, {"-an", "", "-h", "crc"},
         EmptyName("-an (array name)")},
        {"pellik_empty_array_name", Tool::kPellik, {"-ct", "CRC-8", "-an", ""}, EmptyName("-an (array name)")},
        {"pellik_empty_function_name", Tool::kPellik, {"-ct", "CRC-8", "-fn", ""}, EmptyName("-fn (function name)")},
        // Refused where it stands, before the missing CRC type is noticed.
        {"pellik_empty_function_name_without_type", Tool::kPellik, {"-fn", ""}, EmptyName("-fn (function name)")},
        {"lp_data_hides_the_table", Tool::kPellik, {"-ct", "CRC-32", "-un", "u.c", "-an", "lpData"}, kIsFunctionName},
        {"n_data_len", Tool::kPellik, {"-ct", "CRC-16/XMODEM", "-an", "nDataLen"}, kIsFunctionName},
        // The start value's parameter of the model's width, the model read
        // after the name.
        {"b_ini_value_of_8_bits", Tool::kPellik, {"-an", "bIniValue", "-ct", "CRC-8"}, kIsFunctionName},
        {"w_ini_value_of_16_bits", Tool::kPellik, {"-an", "wIniValue", "-ct", "CRC-16/XMODEM"}, kIsFunctionName},
        {"dw_ini_value_of_32_bits", Tool::kPellik, {"-an", "dwIniValue", "-ct", "CRC-32"}, kIsFunctionName},
        {"default_function_name", Tool::kPellik, {"-ct", "CRC-32", "-an", "CRC_Make"}, kIsFunctionName},
        {"function_name_given", Tool::kPellik, {"-an", "MyCrc", "-fn", "MyCrc", "-ct", "CRC-8"}, kIsFunctionName},
        {"last_function_name_counts", Tool::kPellik, {"-fn", "A", "-an", "B", "-fn", "B", "-ct", "CRC-8"},
         kIsFunctionName},
        {"attribute_in_front_of_lp_data", Tool::kPellik, {"-ct", "CRC-32", "-an", "__attribute__((unused)) lpData"},
         kIsFunctionName},
        // A last key without its value is ignored after a CRC type; the
        // names are checked all the same. Before the header is looked at.
        {"lone_help_key_last", Tool::kPellik, {"-ct", "CRC-32", "-an", "lpData", "-h"}, kIsFunctionName},
        {"lone_array_key_last", Tool::kPellik, {"-ct", "CRC-32", "-an", "nDataLen", "-an"}, kIsFunctionName},
        {"with_a_header", Tool::kPellik, {"-ct", "CRC-32", "-hn", "crc.h", "-an", "CRC_Make"}, kIsFunctionName},
    };
}

std::vector<Case> NameRefusalRows()
{
    std::vector<Case> rows;
    for (const NameRefusal &r : NameRefusals())
    {
        const std::string &help = r.tool == Tool::kOstrel ? kOstrelHelp : kPellikHelp;
        rows.push_back(Case(r.label, r.tool, r.args).Out(r.message + "\r\n" + help).Status(kRefused));
        // -cm quiet in front: a lone key must stay the last argument.
        std::vector<std::string> quiet = {"-cm", "quiet"};
        quiet.insert(quiet.end(), r.args.begin(), r.args.end());
        rows.push_back(
            Case(r.label + "_quiet", r.tool, quiet).Quiet().Err(QuietLine(r.tool, "", r.message)).Status(kRefused));
    }
    return rows;
}

using NamesThatMakeNoWorkingCode = CaseTest;
TEST_P(NamesThatMakeNoWorkingCode, RefusedWithTheGeneralPage) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Rows, NamesThatMakeNoWorkingCode, testing::ValuesIn(NameRefusalRows()), CaseName);

// A unit of the model, compiled with a driver and run over "123456789" from
// the model's start value, gives the catalogue's check value after the
// final XOR.
std::function<void(const std::string &)> ComputesTheCheckValue(const std::string &model, const std::string &func)
{
    return [model, func](const std::string &unit) {
        const CatalogueModel &m = Model(model);
        const char *type = UnitTypeWord(m.width);
        ASSERT_NE(type, nullptr);
        TempDir dir;
        uint32_t mask = m.width == 32 ? 0xFFFFFFFFu : (1u << m.width) - 1;
        WriteFile(dir / "driver.c",
                  Format("#include <stddef.h>\n"
                         "unsigned %s %s(unsigned %s, unsigned char *, size_t);\n"
                         "int main(void)\n{\n    unsigned char data[] = \"123456789\";\n"
                         "    return ((%s(0x%Xu, data, 9) ^ 0x%Xu) & 0x%Xu) == 0x%Xu ? 0 : 1;\n}\n",
                         type, func.c_str(), type, func.c_str(), RegisterStart(m, m.init), m.xorout, mask, m.check));
        std::string messages;
        ASSERT_TRUE(CompileC({unit, dir / "driver.c"}, dir / "driver", &messages)) << messages;
        EXPECT_EQ(testutil::Run(dir / "driver", {}, dir.path()).status, 0) << "wrong CRC";
    };
}

// Names that are none of the function's: the unit is written, and it works.
Case WorkingUnit(const std::string &label, std::vector<std::string> args, const std::string &model,
                 const std::string &func = "CRC_Make")
{
    return Case(label, Tool::kPellik, std::move(args))
        .Out(UnitConsole("crc.c"))
        .Leaves({Checked("crc.c", ComputesTheCheckValue(model, func))});
}

std::vector<Case> KeptNameRows()
{
    const std::string attributed = "__attribute__((unused)) g_Table";
    return {
        // The start value of another width.
        WorkingUnit("w_ini_value_of_32_bits", {"-ct", "CRC-32", "-an", "wIniValue"}, "CRC-32"),
        WorkingUnit("dw_ini_value_of_16_bits", {"-ct", "CRC-16/XMODEM", "-an", "dwIniValue"}, "CRC-16/XMODEM"),
        WorkingUnit("b_ini_value_of_32_bits", {"-ct", "CRC-32/BZIP2", "-an", "bIniValue"}, "CRC-32/BZIP2"),
        // The default function's name, once -fn names another.
        WorkingUnit("default_function_name_after_fn", {"-an", "CRC_Make", "-fn", "MyCrc", "-ct", "CRC-8"}, "CRC-8",
                    "MyCrc"),
        // A comment is no part of the name.
        WorkingUnit("parameter_in_a_comment", {"-ct", "CRC-32", "-an", "g_Table /* lpData */"}, "CRC-32"),
        // No identifier rule beyond the last name: a name with an attribute
        // in front is written as it always was.
        Case("attribute_in_front_of_another_name", Tool::kPellik, {"-ct", "CRC-32", "-an", attributed})
            .Out(UnitConsole("crc.c"))
            .Leaves({Generated("crc.c", ExpectedUnit("CRC-32", Named("crc.c", attributed, "CRC_Make", 8)))}),
        Case("quiet_w_ini_value_of_32_bits", Tool::kPellik, {"-cm", "quiet", "-ct", "CRC-32", "-an", "wIniValue"})
            .Quiet()
            .Leaves({Generated("crc.c", ExpectedUnit("CRC-32", Named("crc.c", "wIniValue", "CRC_Make", 8)))}),
        // A help request ends the parse before the whole command line is
        // read: the page asked for, no name check.
        Case("help_request_before_the_name_check", Tool::kPellik, {"-ct", "CRC-32", "-an", "lpData", "-h", "crc"})
            .OutThenCrcPage("")
            .Status(kRefused),
        // A 24-bit model has no function: its width is refused as before.
        Case("width_24_with_lp_data", Tool::kPellik, {"-ct", "CRC-24", "-an", "lpData"})
            .Out(Width24Console("crc.c"))
            .Status(kOwnCheck),
        // ostrel writes no function: only the empty name is refused.
        ConvertsNames("ostrel_parameter_names", "fw.bin", "fw.c", "__attribute__((unused)) lpData"),
    };
}

using NamesThatAreNoneOfTheFunctions = CaseTest;
TEST_P(NamesThatAreNoneOfTheFunctions, Accepted) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Rows, NamesThatAreNoneOfTheFunctions, testing::ValuesIn(KeptNameRows()), CaseName);

// Names each system reads its own way. A name that leads through a regular
// file as if it were a folder: POSIX systems say "Not a directory" (20),
// Windows does not find the path (2). A character that Windows reserves
// for patterns and redirection ("*", "?", "<", ">", "|", '"'): POSIX file
// names may hold it, Windows refuses the name (22). A colon names a drive
// or a stream on Windows, so a name with one is not found there (2).
Case TargetNamed(const std::string &label, const std::string &target, int windowsError, int posixError,
                 std::vector<Setup> setup = {})
{
    const std::string fwText = ReadFile(std::string(SAMPLES_DIR) + "/fw.bin");
    Conversion c{"fw.bin", fwText, target};
    setup.push_back(File("fw.bin", fwText));
    Case row(label, Tool::kOstrel, {"-sn", "fw.bin", "-tn", target});
    row.Files(setup);
    int error = WindowsTools() ? windowsError : posixError;
    if (error == 0)
        return row.Out(c.Console()).Leaves({Generated(target, c.Generated())});
    return row.Out(c.ConsoleToTargetName()).Err(SystemError(error)).Status(error);
}

std::vector<Case> SystemRows()
{
    return {
        TargetNamed("path_through_a_regular_file", "fw.bin/x.c", 2, 20),
        TargetNamed("asterisk_in_the_name", "a*b.c", 22, 0),
        TargetNamed("question_mark_in_the_name", "a?b.c", 22, 0),
        TargetNamed("vertical_bar_in_the_name", "a|b.c", 22, 0),
        TargetNamed("colon_in_the_name", "a:b.c", 2, 0),
    };
}

using TargetNamesBySystem = CaseTest;
TEST_P(TargetNamesBySystem, ConsoleStatusAndFilesLeft) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Rows, TargetNamesBySystem, testing::ValuesIn(SystemRows()), CaseName);

// The console's own file named as the target: standard output is the
// regular file console.txt, and the target is console.txt. Refused before
// anything is written to it, on every system (Windows compares the file's
// volume and index with those of the standard handles).
TEST(ConsoleFileByName, TargetThatIsTheFileStandardOutputGoesToIsRefused)
{
    TempDir dir;
    const std::string fwText = ReadFile(std::string(SAMPLES_DIR) + "/fw.bin");
    WriteFile(dir / "fw.bin", fwText);
    const std::string console = dir / "console.txt";
    RunResult r = RunTool(Tool::kOstrel, {"-sn", "fw.bin", "-tn", "console.txt"}, dir.path(), [console] {
        int nFd = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        return nFd >= 0 && dup2(nFd, 1) == 1 && close(nFd) == 0;
    });
    EXPECT_EQ(r.status, kOwnCheck);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    std::string rest;
    ASSERT_TRUE(AfterBanner(Tool::kOstrel, ReadFile(console), &rest));
    Conversion c{"fw.bin", fwText, "console.txt"};
    EXPECT_EQ(rest, c.ConsoleToTargetName() + "-Program error: Target file is the console!\r\n");
    EXPECT_EQ(ListFolder(dir.path()), (std::set<std::string>{"console.txt", "fw.bin"}));
}

// Windows names the console device CON, CONIN$ or CONOUT$ in every folder
// and with any extension (blanks before it too): as a target it is the
// console, refused as such; elsewhere these are plain file names.
Case ConsoleByName(const std::string &label, const std::string &target)
{
    Conversion c{"fw.bin", ReadFile(std::string(SAMPLES_DIR) + "/fw.bin"), target};
    return Case(label, Tool::kOstrel, {"-sn", "fw.bin", "-tn", target})
        .Files({File("fw.bin", c.data)})
        .Out(c.ConsoleToTargetName() + "-Program error: Target file is the console!\r\n")
        .Status(kOwnCheck)
        .SkipIf([] { return WindowsTools() ? "" : "CON and CONOUT$ name the console only on Windows"; });
}

std::vector<Case> DeviceRows()
{
    return {
        ConsoleByName("con", "CON"),
        ConsoleByName("con_in_lower_case_with_extension", "con.c"),
        ConsoleByName("conout", "CONOUT$"),
        ConsoleByName("con_in_a_folder", "./Con"),
        // What Windows turns into a console device all the same.
        ConsoleByName("con_blank_extension", "CON .c"),
        ConsoleByName("conout_blank_extension", "CONOUT$ .c"),
        ConsoleByName("conin", "CONIN$"),
    };
}

using WindowsDeviceNames = CaseTest;
TEST_P(WindowsDeviceNames, RefusedAsTheConsole) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Rows, WindowsDeviceNames, testing::ValuesIn(DeviceRows()), CaseName);

}  // namespace
