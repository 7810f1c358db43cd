// The generated text's line ends (-le) and C style (-cs) and the version
// question (--version), end to end for both tools: the refused values;
// every text file of a run, converted here back from the line ends asked
// for, is the file the same command line writes without -le, and holds no
// other line end (the raw image is not text and stays as it is); the
// units -cs iso writes, from the unit fixtures; the converter's refusal of
// an empty ISO C array; the version as the build knows it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "cases.h"
#include "testutil.h"
#include "texts.h"
#include "tooltexts.h"

namespace {

using namespace testutil;

// Bytes the line ends and the escapes must leave alone in the data: a CR,
// a LF and both.
const std::string kLineBytes = std::string("A\rB\nC\r\nD", 8);

std::string LineEndsInvalid(const std::string &v) { return ArgumentRefused("-le (line ends)", "invalid", v); }
std::string StyleInvalid(const std::string &v) { return ArgumentRefused("-cs (C style)", "invalid", v); }

Case Refused(const std::string &label, Tool tool, std::vector<std::string> args, const std::string &message)
{
    return Case(label, tool, std::move(args))
        .Out(message + (tool == Tool::kOstrel ? kOstrelHelp : kPellikHelp))
        .Status(kRefused);
}

// The version the build was configured with, "NAME VERSION" and a line
// feed, nothing else, on either system.
Case Version(const std::string &label, Tool tool)
{
    const std::string name = tool == Tool::kOstrel ? "ostrel" : "pellik";
    return Case(label, tool, {"--version"}).Quiet(name + " " + OSTREL_PROJECT_VERSION + "\n");
}

// Run in the child: standard output is a full device.
bool StdoutIsFull()
{
    int fd = open("/dev/full", O_WRONLY);
    return fd >= 0 && dup2(fd, STDOUT_FILENO) == STDOUT_FILENO && close(fd) == 0;
}

std::vector<Case> Rows()
{
    const std::string empty = "";
    Conversion emptyImage{"e.bin", "", "e.img"};
    emptyImage.binary = true;
    UnitNames names;
    return {
        Refused("ostrel_line_ends_empty", Tool::kOstrel, {"-le", ""}, LineEndsInvalid("")),
        Refused("ostrel_line_ends_upper_case", Tool::kOstrel, {"-le", "LF"}, LineEndsInvalid("LF")),
        Refused("ostrel_line_ends_other_word", Tool::kOstrel, {"-le", "unix"}, LineEndsInvalid("unix")),
        Refused("ostrel_line_ends_with_a_blank", Tool::kOstrel, {"-le", "crlf "}, LineEndsInvalid("crlf ")),
        Refused("pellik_line_ends_other_word", Tool::kPellik, {"-ct", "CRC-8", "-le", "dos"}, LineEndsInvalid("dos")),
        Refused("ostrel_style_upper_case", Tool::kOstrel, {"-cs", "ISO"}, StyleInvalid("ISO")),
        Refused("ostrel_style_other_word", Tool::kOstrel, {"-cs", "c90"}, StyleInvalid("c90")),
        Refused("pellik_style_empty", Tool::kPellik, {"-ct", "CRC-8", "-cs", ""}, StyleInvalid("")),
        Version("ostrel_version", Tool::kOstrel),
        Version("pellik_version", Tool::kPellik),
        // An answer that cannot be written is no success: the error number.
        Case("version_on_a_full_console", Tool::kPellik, {"--version"})
            .InChild(StdoutIsFull, kNeedsDevFiles | kNeedsConsoleTricks)
            .NoConsole()
            .Status(ENOSPC),
        // Only as the one argument: otherwise an unknown key, as ever.
        Refused("ostrel_version_with_more", Tool::kOstrel, {"--version", "-cm"},
                "Program error: Unknown command key! --version\r\n"),
        Refused("pellik_version_with_more", Tool::kPellik, {"-ct", "CRC-8", "--version", "x"},
                "Program error: Unknown command key! --version\r\n"),
        // ISO C has no array of 0 elements: refused before anything is
        // written, as the other checks of the source stage are.
        Case("iso_empty_list_refused", Tool::kOstrel, {"-sn", "e.bin", "-tn", "e.c", "-cs", "iso"})
            .Files({File("e.bin", empty)})
            .Out(SourceLines("e.bin", 0) + "-Program error: An empty array is not ISO C!\r\n" + kOstrelHelp)
            .Status(kOwnCheck),
        Case("iso_empty_string_refused", Tool::kOstrel,
             {"-sn", "e.bin", "-tn", "e.c", "-af", "string", "-hn", "e.h", "-cs", "iso"})
            .Files({File("e.bin", empty)})
            .Out(SourceLines("e.bin", 0) + "-Program error: An empty array is not ISO C!\r\n" + kOstrelHelp)
            .Status(kOwnCheck),
        // The forms without an array, and an empty source with a CRC, are
        // not empty arrays.
        Case("iso_empty_image_written", Tool::kOstrel, {"-sn", "e.bin", "-tn", "e.img", "-af", "binary", "-cs", "iso"})
            .Files({File("e.bin", empty)})
            .Out(emptyImage.Console())
            .Leaves({Exact("e.img", "")}),
        Case("iso_empty_with_crc_written", Tool::kOstrel,
             {"-sn", "e.bin", "-tn", "e.c", "-ct", "CRC-8", "-cs", "iso", "-cm", "quiet"})
            .Files({File("e.bin", empty)})
            .Quiet()
            .Leaves({Checked("e.c", [](const std::string &path) {
                EXPECT_NE(ReadFile(path).find("unsigned char g_chData[1] = \r{\r"), std::string::npos);
            })}),
        // The units of the C style, from the fixtures; the classic one
        // given as without the key.
        Case("iso_unit_8_bits", Tool::kPellik, {"-ct", "CRC-8", "-cs", "iso"})
            .Out(UnitConsole("crc.c"))
            .Leaves({Generated("crc.c", ExpectedUnit("CRC-8", names, true))}),
        Case("iso_unit_8_bits_reflected", Tool::kPellik, {"-ct", "CRC-8/MAXIM", "-cs", "iso"})
            .Out(UnitConsole("crc.c"))
            .Leaves({Generated("crc.c", ExpectedUnit("CRC-8/MAXIM", names, true))}),
        Case("iso_unit_16_bits", Tool::kPellik, {"-ct", "CRC-16/XMODEM", "-cs", "iso"})
            .Out(UnitConsole("crc.c"))
            .Leaves({Generated("crc.c", ExpectedUnit("CRC-16/XMODEM", names, true))}),
        Case("iso_unit_32_bits_reflected", Tool::kPellik, {"-ct", "CRC-32", "-cs", "iso"})
            .Out(UnitConsole("crc.c"))
            .Leaves({Generated("crc.c", ExpectedUnit("CRC-32", names, true))}),
        Case("classic_unit_as_without", Tool::kPellik, {"-ct", "CRC-8/MAXIM", "-cs", "classic"})
            .Out(UnitConsole("crc.c"))
            .Leaves({Generated("crc.c", ExpectedUnit("CRC-8/MAXIM", names))}),
    };
}

class TextStyle : public testing::TestWithParam<Case>
{
};

TEST_P(TextStyle, ConsoleStatusAndFiles) { RunCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, TextStyle, testing::ValuesIn(Rows()), CaseName);

// ---------------------------------------------------------------------------
// The line ends of every text file a run writes.

enum Ends { kCr, kLf, kCrLf, kNone };

const char *EndText(Ends ends) { return ends == kCr ? "\r" : ends == kLf ? "\n" : "\r\n"; }

// The text's lines, each ending in `from`, given the line end `to`; false
// when a CR or LF is found that is not such a line end.
bool Reended(const std::string &text, Ends from, Ends to, std::string *out)
{
    const std::string end = EndText(from);
    out->clear();
    for (size_t at = 0; at < text.size();)
    {
        size_t next = text.find(end, at);
        std::string line = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (line.find_first_of("\r\n") != std::string::npos || next == std::string::npos)
            return false;
        *out += line + EndText(to);
        at = next + end.size();
    }
    return true;
}

struct Output
{
    std::string name;
    Ends own;  // the line ends it has without -le; kNone for bytes that are no text
};

struct LineEndsRow
{
    std::string label;
    Tool tool;
    std::vector<std::string> args;
    std::vector<Output> outputs;
};

void PrintTo(const LineEndsRow &row, std::ostream *os) { *os << row.label; }

class LineEnds : public testing::TestWithParam<LineEndsRow>
{
};

// Runs the row in a fresh folder holding the source (with the line bytes
// in it), with the extra arguments; the outputs' bytes.
std::vector<std::string> RunRow(const LineEndsRow &row, const std::vector<std::string> &extra)
{
    TempDir dir;
    WriteFile(dir / "src.bin", kLineBytes + std::string(300, 'x') + kLineBytes);
    std::vector<std::string> args = row.args;
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = RunTool(row.tool, args, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> texts;
    for (const Output &o : row.outputs)
        texts.push_back(ReadFile(dir / o.name));
    return texts;
}

TEST_P(LineEnds, EveryTextFileTakesTheEndsAsked)
{
    const LineEndsRow &row = GetParam();
    const std::vector<std::string> own = RunRow(row, {"-cm", "quiet"});
    const struct
    {
        const char *value;
        Ends ends;
    } asked[] = {{"cr", kCr}, {"lf", kLf}, {"crlf", kCrLf}};
    for (const auto &a : asked)
    {
        SCOPED_TRACE(std::string("-le ") + a.value);
        const std::vector<std::string> got = RunRow(row, {"-cm", "quiet", "-le", a.value});
        for (size_t i = 0; i < row.outputs.size(); i++)
        {
            const Output &o = row.outputs[i];
            if (o.own == kNone)
            {
                EXPECT_EQ(got[i], own[i]) << o.name << ": no text, written as it is";
                continue;
            }
            std::string back;
            ASSERT_TRUE(Reended(got[i], a.ends, o.own, &back)) << o.name << " holds another line end";
            EXPECT_EQ(back, own[i]) << o.name;
        }
    }
}

std::vector<LineEndsRow> LineEndsRows()
{
    const Tool o = Tool::kOstrel, p = Tool::kPellik;
    const std::vector<std::string> crc = {"-sn", "src.bin", "-ct", "CRC-32", "-ci", "0xFFFFFFFF"};
    auto with = [&crc](std::vector<std::string> more) {
        std::vector<std::string> args = crc;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    return {
        {"list_and_header", o, with({"-tn", "a.c", "-hn", "a.h"}), {{"a.c", kCr}, {"a.h", kLf}}},
        {"string_form", o, with({"-tn", "a.c", "-af", "string", "-ir", "7"}), {{"a.c", kCr}}},
        // The CRC before bytes it covers: its rows are written again, in
        // place, at offsets that the longer line ends have moved.
        {"list_crc_written_again", o, with({"-tn", "a.c", "-cp", "0", "-ir", "3"}), {{"a.c", kCr}}},
        {"raw_image_and_header", o, with({"-tn", "a.img", "-af", "binary", "-hn", "a.h"}),
         {{"a.img", kNone}, {"a.h", kLf}}},
        {"intel_hex_across_64_kib", o, with({"-tn", "a.hex", "-af", "ihex", "-ba", "0xFFF0", "-hn", "a.h"}),
         {{"a.hex", kCrLf}, {"a.h", kLf}}},
        {"intel_hex_crc_written_again", o, with({"-tn", "a.hex", "-af", "ihex", "-cp", "4", "-ir", "1"}),
         {{"a.hex", kCrLf}}},
        {"s_records", o, with({"-tn", "a.srec", "-af", "srec", "-ba", "0x10000"}), {{"a.srec", kCrLf}}},
        {"unit_and_header", p, {"-ct", "CRC-16/MODBUS", "-un", "u.c", "-hn", "u.h"}, {{"u.c", kCr}, {"u.h", kLf}}},
    };
}

INSTANTIATE_TEST_SUITE_P(Rows, LineEnds, testing::ValuesIn(LineEndsRows()),
                         [](const testing::TestParamInfo<LineEndsRow> &row) { return row.param.label; });

// An unchanged header keeps its file with any line ends: the second run
// with the same -le compares the text it would write, line ends and all.
TEST(LineEndsHeader, SameEndsKeepTheFileOtherEndsReplaceIt)
{
    TempDir dir;
    WriteFile(dir / "src.bin", "123456789");
    const std::vector<std::string> args = {"-sn", "src.bin", "-tn", "a.c", "-hn", "a.h", "-cm", "quiet", "-le"};
    auto run = [&](const char *ends) {
        std::vector<std::string> a = args;
        a.push_back(ends);
        EXPECT_EQ(RunTool(Tool::kOstrel, a, dir.path()).status, 0);
        return ReadFile(dir / "a.h");
    };
    const std::string crlf = run("crlf");
    struct stat before;
    ASSERT_EQ(stat((dir / "a.h").c_str(), &before), 0);
    EXPECT_EQ(run("crlf"), crlf);
    struct stat after;
    ASSERT_EQ(stat((dir / "a.h").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "an unchanged header is left as it was";
    std::string lf;
    ASSERT_TRUE(Reended(crlf, kCrLf, kLf, &lf));
    EXPECT_EQ(run("lf"), lf);
}

}  // namespace
