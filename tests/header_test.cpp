// The header (-hn) both tools write beside their C file: compiled with gcc
// and clang as C99, C11 and C++ with pedantic warnings as errors and checked
// against the array or unit it declares; its names and values; the checks
// before anything is written (a declared name that is one of the header's
// macro names among them); an unchanged header keeps its file and time;
// the C file is byte for byte what a run without -hn writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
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

const std::string kNine = "123456789";

std::string Sample()
{
    return ReadFile(std::string(SAMPLES_DIR) + "/fw.bin");
}

bool HasLine(const std::string &text, const std::string &line)
{
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(start, end - start, line) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// A header that holds each of the lines (and uses LF line ends only).
Left HeaderWith(const std::string &name, std::vector<std::string> lines)
{
    return Checked(name, [lines](const std::string &path) {
        std::string text = ReadFile(path);
        EXPECT_EQ(text.find('\r'), std::string::npos) << path << " holds a CR";
        for (const std::string &line : lines)
            EXPECT_TRUE(HasLine(text, line)) << "missing: " << line << "\nin:\n" << text;
    });
}

// ---------------------------------------------------------------------------
// The table: names, values, checks.

Case Writes(const std::string &label, std::vector<std::string> args, const Conversion &c,
            std::vector<std::string> headerLines)
{
    return Case(label, Tool::kOstrel, std::move(args))
        .Files({File(c.source, c.data)})
        .Out(c.Console())
        .Leaves({Generated(c.TargetName(), c.Generated()), HeaderWith(c.header, std::move(headerLines))});
}

// Stops at the header's checks: the console up to the header's line, then
// the message; nothing is written.
Case Stops(const std::string &label, std::vector<std::string> args, const Conversion &c, std::vector<Setup> setup,
           const std::string &message)
{
    return Case(label, Tool::kOstrel, std::move(args))
        .Files(setup)
        .Out(c.ConsoleToTargetName() + message)
        .Status(message.empty() ? 0 : kOwnCheck);
}

Case Refused(const std::string &label, Tool tool, std::vector<std::string> args, const std::string &value)
{
    return Case(label, tool, std::move(args))
        .Out(ArgumentRefused("-hn (header name)", "invalid", value) +
             (tool == Tool::kOstrel ? kOstrelHelp : kPellikHelp))
        .Status(kRefused);
}

std::string UnitTo(const std::string &unit, const std::string &header)
{
    std::string text = UnitConsole(unit);
    const std::string line = "-File name: " + unit + "\r\n";
    return text.insert(text.find(line) + line.size(), "-Header file: " + header + "\r\n");
}

const std::string kArrayIsMacro = "-Program error: Array name is a macro name of the header!\r\n";
const std::string kFunctionIsMacro = "-Program error: Function name is a macro name of the header!\r\n";

// pellik's console up to the header's checks.
std::string UnitHeaderStops(const std::string &unit, const std::string &header)
{
    return "Create unit file...\r\n-File name: " + unit + "\r\n-Header file: " + header + "\r\n";
}

std::vector<Case> Rows()
{
    const std::string fw = Sample();
    const Setup fwFile = File("fw.bin", fw);
    auto conv = [&](const std::string &target, const std::string &header) {
        Conversion c{"fw.bin", fw, target};
        c.header = header;
        return c;
    };
    Conversion withCrc{"n.bin", kNine, "n.c", 16, 16, 0xFF, "CRC-16/RIELLO", 0x1B2AA};
    withCrc.header = "inc/n.h";
    Conversion empty{"e.bin", "", "e.c"};
    empty.header = "e.h";
    const std::string kSameSource = "-Program error: Header file is the same as the source file!\r\n";
    const std::string kSameTarget = "-Program error: Header file is the same as the target file!\r\n";

    return {
        Writes("header_beside_the_c_file", {"-sn", "fw.bin", "-tn", "fw.c", "-hn", "fw-image.h"},
               conv("fw.c", "fw-image.h"),
               {"#ifndef OSTREL_FW_IMAGE_H", "#define OSTREL_FW_IMAGE_H", "#define FW_IMAGE_SIZE 20",
                "#define FW_IMAGE_DATA_SIZE 20", "#define FW_IMAGE_CRC_SIZE 0", "#define FW_IMAGE_SOURCE_SIZE 20",
                "extern unsigned char g_chData[FW_IMAGE_SIZE];", "extern \"C\" {"}),
        // The values cut to the model's width: 0x1B2AA for a 16-bit model
        // is 0xB2AA, reflected 0x554D.
        Case("crc_values_cut_to_the_width", Tool::kOstrel,
             {"-sn", "n.bin", "-tn", "n.c", "-as", "16", "-fv", "0xFF", "-ct", "CRC-16/RIELLO", "-ci", "0x1B2AA", "-hn",
              "inc/n.h"})
            .Files({File("n.bin", kNine), Dir("inc")})
            .Out(withCrc.Console())
            .Leaves({Generated("n.c", withCrc.Generated()),
                     HeaderWith("inc/n.h", {"#define N_SIZE 16", "#define N_DATA_SIZE 14", "#define N_CRC_SIZE 2",
                                            "#define N_SOURCE_SIZE 9", "#define N_CRC_INIT 0xB2AA",
                                            "#define N_CRC_START 0x554D"})}),
        Writes("empty_array_declared_without_length", {"-sn", "e.bin", "-tn", "e.c", "-hn", "e.h"}, empty,
               {"#define E_SIZE 0", "extern unsigned char g_chData[];"}),
        Case("derived_target_and_qualifiers", Tool::kOstrel,
             {"-sn", "fw.bin", "-aq", "const", "-an", "g_fw", "-hn", "out.h"})
            .Files({fwFile})
            .Out(conv("", "out.h").Console())
            .Leaves({Checked("fw.bin.c",
                             [](const std::string &path) {
                                 EXPECT_NE(ReadFile(path).find("\rconst unsigned char g_fw[20] = \r"),
                                           std::string::npos);
                             }),
                     HeaderWith("out.h", {"extern const unsigned char g_fw[OUT_SIZE];"})}),
        // The prefix: the file name without folder and last extension, made
        // a C identifier in upper case.
        Writes("prefix_of_a_leading_digit", {"-sn", "fw.bin", "-tn", "fw.c", "-hn", "9lives.h"}, conv("fw.c", "9lives.h"),
               {"#define OSTREL__9LIVES_H", "#define _9LIVES_SIZE 20"}),
        Writes("prefix_keeps_all_but_the_last_extension", {"-sn", "fw.bin", "-tn", "fw.c", "-hn", "a.b.hpp"},
               conv("fw.c", "a.b.hpp"), {"#define OSTREL_A_B_H", "#define A_B_SIZE 20"}),
        Writes("prefix_without_extension", {"-sn", "fw.bin", "-tn", "fw.c", "-hn", "image"}, conv("fw.c", "image"),
               {"#define IMAGE_SIZE 20"}),
        Writes("prefix_of_every_other_byte", {"-sn", "fw.bin", "-tn", "fw.c", "-hn", "x y+\xC3\xA9.h"},
               conv("fw.c", "x y+\xC3\xA9.h"), {"#define X_Y____SIZE 20"}),
        // A backslash separates folders on Windows and is a byte of the name
        // elsewhere.
        Case("prefix_after_a_backslash", Tool::kOstrel, {"-sn", "fw.bin", "-tn", "fw.c", "-hn", "inc\\fw.h"})
            .Files({fwFile, Dir("inc")})
            .Out(conv("fw.c", "inc\\fw.h").Console())
            .Leaves({Generated("fw.c", conv("fw.c", "").Generated()),
                     WindowsTools() ? HeaderWith("inc/fw.h", {"#define FW_SIZE 20"})
                                    : HeaderWith("inc\\fw.h", {"#define INC_FW_SIZE 20"})}),
        Case("empty_value_is_no_header", Tool::kOstrel, {"-sn", "fw.bin", "-tn", "fw.c", "-hn", ""})
            .Files({fwFile})
            .Out(conv("fw.c", "").Console())
            .Leaves({Generated("fw.c", conv("fw.c", "").Generated())}),
        // The checks, before anything is written.
        Stops("header_is_the_source", {"-sn", "fw.bin", "-tn", "fw.c", "-hn", "./fw.bin"}, conv("fw.c", "./fw.bin"),
              {fwFile}, kSameSource),
        Stops("header_is_the_target_by_name", {"-sn", "fw.bin", "-tn", "fw.c", "-hn", "./fw.c"}, conv("fw.c", "./fw.c"),
              {fwFile}, kSameTarget),
        Stops("header_is_the_derived_target", {"-sn", "fw.bin", "-hn", "fw.bin.c"}, conv("", "fw.bin.c"), {fwFile},
              kSameTarget),
        Stops("header_is_the_target_by_a_link", {"-sn", "fw.bin", "-tn", "fw.c", "-hn", "h.h"}, conv("fw.c", "h.h"),
              {fwFile, File("fw.c", "old"), HardLink("h.h", "fw.c")}, kSameTarget),
        Stops("header_is_the_console", {"-sn", "fw.bin", "-tn", "fw.c", "-hn", "/dev/stdout"},
              conv("fw.c", "/dev/stdout"), {fwFile}, "-Program error: Header file is the console!\r\n")
            .Needs(kNeedsDevFiles),
        Stops("static_array_in_a_header", {"-sn", "fw.bin", "-tn", "fw.c", "-aq", "static const", "-hn", "h.h"},
              conv("fw.c", "h.h"), {fwFile}, "-Program error: A static array cannot be declared in a header!\r\n"),
        Stops("header_folder_missing", {"-sn", "fw.bin", "-tn", "fw.c", "-hn", "no/h.h"}, conv("fw.c", "no/h.h"),
              {fwFile}, "")
            .Err(SystemError(ENOENT))
            .Status(ENOENT),
        Stops("header_is_a_folder", {"-sn", "fw.bin", "-tn", "fw.c", "-hn", "inc"}, conv("fw.c", "inc"),
              {fwFile, Dir("inc")}, "")
            .Err(SystemError(EISDIR))
            .Status(EISDIR),
        // The C file's own folder is a folder like any other, not a file of
        // the run's (as a descriptor of it, /dev/fd/N, would be).
        Stops("header_is_the_c_files_folder", {"-sn", "fw.bin", "-tn", "inc/fw.c", "-hn", "inc"},
              conv("inc/fw.c", "inc"), {fwFile, Dir("inc")}, "")
            .Err(SystemError(EISDIR))
            .Status(EISDIR),
        Case("header_check_in_quiet_mode", Tool::kOstrel,
             {"-cm", "quiet", "-sn", "fw.bin", "-tn", "fw.c", "-hn", "fw.c"})
            .Files({fwFile})
            .Quiet()
            .Err(QuietLine(Tool::kOstrel, "fw.c", "Program error: Header file is the same as the target file!"))
            .Status(kOwnCheck),
        // A name the header declares that is one of its macro names (a
        // value macro or the include guard) would be replaced by the
        // preprocessor: refused before anything is written, an old pair
        // left as it was.
        Stops("array_name_is_a_size_macro", {"-sn", "fw.bin", "-tn", "fw.c", "-an", "FW_SIZE", "-hn", "fw.h"},
              conv("fw.c", "fw.h"), {fwFile, File("fw.c", "old c"), File("fw.h", "old h")}, kArrayIsMacro),
        Stops("array_name_is_the_include_guard", {"-sn", "fw.bin", "-tn", "fw.c", "-an", "OSTREL_FW_H", "-hn", "fw.h"},
              conv("fw.c", "fw.h"), {fwFile}, kArrayIsMacro),
        Stops("array_name_is_the_source_size_macro",
              {"-sn", "fw.bin", "-tn", "fw.c", "-an", "FW_IMAGE_SOURCE_SIZE", "-hn", "inc/fw-image.h"},
              conv("fw.c", "inc/fw-image.h"), {fwFile, Dir("inc")}, kArrayIsMacro),
        Stops("array_name_is_a_crc_macro",
              {"-sn", "fw.bin", "-tn", "fw.c", "-ct", "CRC-32", "-ci", "0", "-an", "FW_CRC_START", "-hn", "fw.h"},
              [&] {
                  Conversion c = conv("fw.c", "fw.h");
                  c.crcType = "CRC-32";
                  return c;
              }(),
              {fwFile}, kArrayIsMacro),
        // The CRC macros are there only with -ct; without, the name is free.
        Case("crc_macro_name_free_without_a_crc", Tool::kOstrel,
             {"-sn", "fw.bin", "-tn", "fw.c", "-an", "FW_CRC_START", "-hn", "fw.h"})
            .Files({fwFile})
            .Out(conv("fw.c", "fw.h").Console())
            .Leaves({Generated("fw.c",
                               [&] {
                                   Conversion c = conv("fw.c", "");
                                   c.arrayName = "FW_CRC_START";
                                   return c.Generated();
                               }()),
                     HeaderWith("fw.h", {"extern unsigned char FW_CRC_START[FW_SIZE];"})}),
        Case("array_name_is_a_macro_in_quiet_mode", Tool::kOstrel,
             {"-cm", "quiet", "-sn", "fw.bin", "-tn", "fw.c", "-an", "FW_DATA_SIZE", "-hn", "inc/fw.h"})
            .Files({fwFile, Dir("inc")})
            .Quiet()
            .Err(QuietLine(Tool::kOstrel, "inc/fw.h", "Program error: Array name is a macro name of the header!"))
            .Status(kOwnCheck),
        Refused("name_of_only_an_extension", Tool::kOstrel, {"-sn", "fw.bin", "-hn", ".h"}, ".h"),
        Refused("name_of_a_folder", Tool::kOstrel, {"-sn", "fw.bin", "-hn", "inc/"}, "inc/"),
        Refused("pellik_name_of_only_an_extension", Tool::kPellik, {"-ct", "CRC-8", "-hn", "inc/.h"}, "inc/.h"),
        // pellik.
        Case("unit_header", Tool::kPellik, {"-ct", "CRC-16/XMODEM", "-hn", "crc16.h"})
            .Out(UnitTo("crc.c", "crc16.h"))
            .Leaves({Generated("crc.c", ExpectedUnit("CRC-16/XMODEM")),
                     HeaderWith("crc16.h", {"#ifndef OSTREL_CRC16_H", "#define CRC16_WIDTH 16", "#define CRC16_START 0x0",
                                            "#define CRC16_XOROUT 0x0", "#define CRC16_CHECK 0x31C3",
                                            "extern const unsigned short g_CRC_Table[256];",
                                            "unsigned short CRC_Make(unsigned short wIniValue, unsigned char *lpData, "
                                            "size_t nDataLen);"})}),
        Case("unit_header_is_the_unit", Tool::kPellik, {"-ct", "CRC-8", "-un", "u.c", "-hn", "./u.c"})
            .Out("Create unit file...\r\n-File name: u.c\r\n-Header file: ./u.c\r\n"
                 "-Program error: Header file is the same as the unit file!\r\n")
            .Status(kOwnCheck),
        Case("function_name_is_a_macro", Tool::kPellik, {"-ct", "CRC-8", "-hn", "crc.h", "-fn", "CRC_START"})
            .Out(UnitHeaderStops("crc.c", "crc.h") + kFunctionIsMacro)
            .Status(kOwnCheck),
        Case("function_name_is_the_include_guard", Tool::kPellik,
             {"-ct", "CRC-16/MODBUS", "-un", "u.c", "-hn", "crc.h", "-fn", "OSTREL_CRC_H"})
            .Files({File("u.c", "old c"), File("crc.h", "old h")})
            .Out(UnitHeaderStops("u.c", "crc.h") + kFunctionIsMacro)
            .Status(kOwnCheck),
        Case("table_name_is_a_macro", Tool::kPellik, {"-ct", "CRC-32", "-hn", "crc32.h", "-an", "CRC32_CHECK"})
            .Out(UnitHeaderStops("crc.c", "crc32.h") + kArrayIsMacro)
            .Status(kOwnCheck),
        Case("function_name_is_a_macro_in_quiet_mode", Tool::kPellik,
             {"-cm", "quiet", "-ct", "CRC-8", "-hn", "inc/crc.h", "-fn", "CRC_XOROUT"})
            .Files({Dir("inc")})
            .Quiet()
            .Err(QuietLine(Tool::kPellik, "inc/crc.h", "Program error: Function name is a macro name of the header!"))
            .Status(kOwnCheck),
        Case("table_name_is_a_macro_in_quiet_mode", Tool::kPellik,
             {"-cm", "quiet", "-ct", "CRC-8", "-hn", "crc.h", "-an", "CRC_WIDTH"})
            .Quiet()
            .Err(QuietLine(Tool::kPellik, "crc.h", "Program error: Array name is a macro name of the header!"))
            .Status(kOwnCheck),
        // Without a header there are no macros to clash with.
        Case("macro_like_names_without_a_header", Tool::kPellik, {"-ct", "CRC-8", "-fn", "CRC_START", "-an", "CRC_WIDTH"})
            .Out(UnitConsole("crc.c"))
            .Leaves({Generated("crc.c", ExpectedUnit("CRC-8", Named("crc.c", "CRC_WIDTH", "CRC_START", 8)))}),
        Case("unit_header_width_24_writes_nothing", Tool::kPellik, {"-ct", "CRC-24", "-hn", "h.h"})
            .Out("Create unit file...\r\n-File name: crc.c\r\n-Header file: h.h\r\n-Make header text...\r\n"
                 "Program internal error! Unknown algoritm width: 24")
            .Status(kOwnCheck),
    };
}

using HeaderRows = CaseTest;

TEST_P(HeaderRows, ConsoleStatusAndFilesLeft)
{
    RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, HeaderRows, testing::ValuesIn(Rows()), CaseName);

// ---------------------------------------------------------------------------
// A header that is the C file (or unit) by another spelling, whether or not
// that file exists yet: refused before anything is written, as the system
// resolves the names, never by their text.

// The spellings of x.c (ostrel) or crc.c (pellik) that each resolve to it,
// with what they need set up; the Windows ones run only where the tools are
// Windows programs (elsewhere they are other files).
struct Spelling
{
    const char *label;
    std::string header;  // "{dir}" stands for the folder; "@" for the C file's name
    std::vector<Setup> setup;
    bool windowsOnly;
};

std::vector<Spelling> Spellings()
{
    return {
        {"absolute", "{dir}/@", {}, false},
        {"through_a_parent", "sub/../@", {Dir("sub")}, false},
        {"through_a_link_to_the_folder", "here/@", {Symlink("here", ".")}, false},
        {"link_dangling_or_not", "h.h", {Symlink("h.h", "@")}, false},
        {"dot_slashes", ".//./@", {}, false},
        {"windows_upper_case", "upper", {}, true},
        {"windows_dot_backslash", ".\\@", {}, true},
        {"windows_parent_backslash", "sub\\..\\@", {Dir("sub")}, true},
        {"windows_trailing_dot", "@.", {}, true},
        {"windows_trailing_blank", "@ ", {}, true},
        {"windows_drive_path", "Z:{dir}/@", {}, true},
    };
}

std::string OnlyOnWindows()
{
    return WindowsTools() ? "" : "a Windows spelling: another file on this system";
}

std::string Spelled(std::string text, const std::string &file)
{
    if (text == "upper")
    {
        for (char &ch : text = file)
            ch = (char)toupper((unsigned char)ch);
        return text;
    }
    for (size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, file);
    return text;
}

std::vector<Case> SameFileRows()
{
    const std::string fw = Sample();
    const std::string kSameTarget = "-Program error: Header file is the same as the target file!\r\n";
    const std::string kSameUnit = "-Program error: Header file is the same as the unit file!\r\n";
    std::vector<Case> rows;
    for (const Spelling &spelling : Spellings())
        for (bool exists : {false, true})
        {
            std::string suffix = exists ? "_existing" : "_new";
            std::vector<Setup> setup = spelling.setup;
            for (Setup &entry : setup)
                entry.content = Spelled(entry.content, "x.c");
            setup.push_back(File("fw.bin", fw));
            if (exists)
                setup.push_back(File("x.c", "old C file\n"));
            Conversion c{"fw.bin", fw, "x.c"};
            c.header = Spelled(spelling.header, "x.c");
            rows.push_back(Case(std::string("ostrel_") + spelling.label + suffix, Tool::kOstrel,
                                {"-sn", "fw.bin", "-tn", "x.c", "-hn", c.header})
                               .Files(setup)
                               .Out(c.ConsoleToTargetName() + kSameTarget)
                               .Status(kOwnCheck)
                               .SkipIf(spelling.windowsOnly ? OnlyOnWindows : std::function<std::string()>()));
            std::vector<Setup> unitSetup = spelling.setup;
            for (Setup &entry : unitSetup)
                entry.content = Spelled(entry.content, "crc.c");
            if (exists)
                unitSetup.push_back(File("crc.c", "old unit\n"));
            std::string header = Spelled(spelling.header, "crc.c");
            rows.push_back(Case(std::string("pellik_") + spelling.label + suffix, Tool::kPellik,
                                {"-ct", "CRC-8", "-un", "crc.c", "-hn", header})
                               .Files(unitSetup)
                               .Out(UnitTo("crc.c", header).substr(0, UnitTo("crc.c", header).find("-Make")) +
                                    kSameUnit)
                               .Status(kOwnCheck)
                               .SkipIf(spelling.windowsOnly ? OnlyOnWindows : std::function<std::string()>()));
        }
    // A C file of the user's that the user may not read (mode 0200),
    // behind a link: nothing to open for the comparison, the same file.
    auto toUser = [](const TempDir &dir) {
        Unprivileged user = FindUser();
        if (user.root)
        {
            ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
            ASSERT_EQ(chown((dir / "x.c").c_str(), user.uid, user.gid), 0);
            ASSERT_EQ(chown((dir / "crc.c").c_str(), user.uid, user.gid), 0);
        }
    };
    const std::vector<Setup> unreadable = {File("fw.bin", fw), File("x.c", "old\n", 0200),
                                           File("crc.c", "old\n", 0200), Symlink("h.h", "x.c"),
                                           Symlink("u.h", "crc.c")};
    Conversion unreadableC{"fw.bin", fw, "x.c"};
    unreadableC.header = "h.h";
    auto asUser = [&](const std::string &label, Tool tool, std::vector<std::string> args, const std::string &out) {
        return Case(label, tool, std::move(args))
            .Files(unreadable)
            .Prepare(toUser)
            .InChild(DropToUser(), kNeedsUser | kNeedsFileModes)
            .SkipIf(NoUser)
            .Out(out)
            .Status(kOwnCheck);
    };
    rows.push_back(asUser("ostrel_unreadable_c_file_behind_a_link", Tool::kOstrel,
                          {"-sn", "fw.bin", "-tn", "x.c", "-hn", "h.h"},
                          unreadableC.ConsoleToTargetName() + kSameTarget));
    rows.push_back(asUser("pellik_unreadable_unit_behind_a_link", Tool::kPellik,
                          {"-ct", "CRC-8", "-un", "crc.c", "-hn", "u.h"},
                          UnitTo("crc.c", "u.h").substr(0, UnitTo("crc.c", "u.h").find("-Make")) + kSameUnit));
    // A quiet run says it under the header's name.
    rows.push_back(Case("quiet_absolute_spelling", Tool::kOstrel,
                        {"-cm", "quiet", "-sn", "fw.bin", "-tn", "x.c", "-hn", "{dir}/x.c"})
                       .Files({File("fw.bin", fw)})
                       .Quiet()
                       .Err(QuietLine(Tool::kOstrel, "{dir}/x.c",
                                      "Program error: Header file is the same as the target file!"))
                       .Status(kOwnCheck));
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Spellings, HeaderRows, testing::ValuesIn(SameFileRows()), CaseName);

// A descriptor name (/dev/fd/N, /proc/self/fd/N) that was not open when the
// run started names no file, as it does for the C file: System error 2 and
// nothing written, whatever descriptor the run opens for itself meanwhile
// (its source, the C file's folder and temporary file).

// Child hook: no descriptor but the standard streams is open.
bool OnlyStandardStreams()
{
    for (int fd = 3; fd < 64; fd++)
        close(fd);
    return true;
}

std::vector<Case> DescriptorRows()
{
    const std::string fw = Sample();
    std::vector<Case> rows;
    for (const char *folder : {"/dev/fd/", "/proc/self/fd/"})
        for (int fd = 4; fd <= 8; fd++)
        {
            std::string header = folder + std::to_string(fd);
            std::string label = std::string(folder[1] == 'd' ? "dev_fd_" : "proc_self_fd_") + std::to_string(fd);
            Conversion c{"fw.bin", fw, "x.c"};
            c.header = header;
            rows.push_back(Case("ostrel_" + label, Tool::kOstrel, {"-sn", "fw.bin", "-tn", "x.c", "-hn", header})
                               .Files({File("fw.bin", fw)})
                               .InChild(OnlyStandardStreams, kNeedsDevFiles)
                               .Out(c.ConsoleToTargetName())
                               .Err(SystemError(ENOENT))
                               .Status(ENOENT));
            std::string unitHeader = folder + std::to_string(fd - 1);
            rows.push_back(Case("pellik_" + label, Tool::kPellik, {"-ct", "CRC-8", "-un", "u.c", "-hn", unitHeader})
                               .InChild(OnlyStandardStreams, kNeedsDevFiles)
                               .Out(UnitTo("u.c", unitHeader).substr(0, UnitTo("u.c", unitHeader).find("-Make")))
                               .Err(SystemError(ENOENT))
                               .Status(ENOENT));
        }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Descriptors, HeaderRows, testing::ValuesIn(DescriptorRows()), CaseName);

// One the caller opened is the file it leads to, as before.
TEST(DescriptorHeader, OpenedByTheCallerIsWritten)
{
    if (std::string why = MissingNeeds(kNeedsDevFiles); !why.empty())
        GTEST_SKIP() << why;
    TempDir dir;
    WriteFile(dir / "fw.bin", Sample());
    const std::string header = dir / "h.h";
    RunResult r = RunTool(Tool::kOstrel, {"-cm", "quiet", "-sn", "fw.bin", "-tn", "x.c", "-hn", "/dev/fd/5"},
                          dir.path(), [header] {
                              OnlyStandardStreams();
                              int fd = open(header.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                              return fd >= 0 && (fd == 5 || (dup2(fd, 5) == 5 && close(fd) == 0));
                          });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(HasLine(ReadFile(header), "#define _5_SIZE 20"));
    Conversion c{"fw.bin", Sample(), "x.c"};
    EXPECT_TRUE(MatchesGenerated(ReadFile(dir / "x.c"), c.Generated()));
}

// ---------------------------------------------------------------------------
// Headers compiled and checked against what they declare.

struct Compiler
{
    const char *c;    // the C compiler
    const char *cxx;  // its C++ compiler
};

// The compilers there are, and the reason for each one missing.
std::vector<Compiler> Compilers(std::string *missing)
{
    std::vector<Compiler> found;
    for (Compiler c : {Compiler{"gcc", "g++"}, Compiler{"clang", "clang++"}})
    {
        std::string probe = std::string("command -v ") + c.c + " >/dev/null 2>&1 && command -v " + c.cxx +
                            " >/dev/null 2>&1";
        if (system(probe.c_str()) == 0)
            found.push_back(c);
        else
            *missing += std::string(c.c) + " or " + c.cxx + " not found; ";
    }
    return found;
}

// The compilers there are; each one missing is named on the console.
std::vector<Compiler> Available()
{
    std::string missing;
    std::vector<Compiler> found = Compilers(&missing);
    if (!missing.empty())
        printf("Skipped in this test: %s\n", missing.c_str());
    return found;
}

// Builds the program from main (as C at each standard, or as C++) with
// the generated C file (always C), pedantic warnings as errors, and runs
// it; "" when it built and returned 0, else what went wrong.
std::string BuildAndRun(const std::vector<Compiler> &compilers, const TempDir &dir, const std::string &main,
                        const std::string &cfile)
{
    const std::string warnings = " -Wall -Wextra -Wpedantic -Werror";
    std::string failures;
    for (const Compiler &cc : compilers)
        for (const char *std : {"-x c -std=c99", "-x c -std=c11", "-x c++ -std=c++11", "-x c++ -std=c++17"})
        {
            bool cxx = std::string(std).find("c++") != std::string::npos;
            std::string exe = dir / "app";
            std::string build = std::string(cc.c) + " -std=c99 -Wall -Wextra -Werror -c -x c " + cfile + " -o " +
                                (dir / "data.o") + " 2>&1 && " + (cxx ? cc.cxx : cc.c) + " " + std + warnings +
                                " -I" + dir.path() + " -c " + (dir / main) + " -o " + (dir / "main.o") + " 2>&1 && " +
                                (cxx ? cc.cxx : cc.c) + " " + (dir / "main.o") + " " + (dir / "data.o") + " -o " + exe +
                                " 2>&1";
            FILE *pipe = popen(build.c_str(), "r");
            std::string messages;
            char buffer[512];
            while (pipe != nullptr && fgets(buffer, sizeof(buffer), pipe) != nullptr)
                messages += buffer;
            int status = pipe != nullptr ? pclose(pipe) : -1;
            std::string what = std::string(cc.c) + " " + std;
            if (status != 0)
                failures += what + ": does not build:\n" + messages;
            else if (int run = testutil::Run(exe, {}, dir.path()).status; run != 0)
                failures += what + Format(": the check returned %d\n", run);
        }
    return failures;
}

std::string Bytes(const std::string &bytes)
{
    std::string text;
    for (unsigned char b : bytes)
        text += Format("0x%02X, ", b);
    return text;
}

struct ArrayCase
{
    std::string label;
    Conversion conversion;
    std::vector<std::string> extra;  // more arguments (-aq, -cf)
};

void PrintTo(const ArrayCase &c, std::ostream *os)
{
    *os << c.label;
}

class CompiledArrayHeader : public testing::TestWithParam<ArrayCase>
{
};

TEST_P(CompiledArrayHeader, DeclaresTheArrayItsCFileDefines)
{
    const Conversion &c = GetParam().conversion;
    std::vector<Compiler> compilers = Available();
    if (compilers.empty())
        GTEST_SKIP() << "neither gcc nor clang is there";
    TempDir dir;
    WriteFile(dir / c.source, c.data);
    std::vector<std::string> args = {"-sn", c.source, "-tn", "image.c", "-hn", "fw-image.h", "-an", "g_image",
                                     "-cm", "quiet"};
    if (c.arraySize)
        args.insert(args.end(), {"-as", std::to_string(c.arraySize), "-fv", std::to_string(c.fill)});
    if (c.crcType)
        args.insert(args.end(), {"-ct", c.crcType, "-ci", Format("0x%X", c.crcIni)});
    args.insert(args.end(), GetParam().extra.begin(), GetParam().extra.end());
    RunResult r = RunTool(Tool::kOstrel, args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;

    const CatalogueModel *m = c.Model();
    uint32_t mask = m ? WidthMask(m->width) : 0;
    std::string bytes = c.Area() + c.CrcBytes();
    std::string main = "#include \"fw-image.h\"\n#include \"fw-image.h\"\n#include <string.h>\n";
    if (!bytes.empty())
        main += "static const unsigned char expected[] = {" + Bytes(bytes) + "};\n";
    main += "int main(void)\n{\n";
    main += Format("    if (FW_IMAGE_SIZE != %zu || FW_IMAGE_DATA_SIZE != %u || FW_IMAGE_CRC_SIZE != %u ||\n"
                   "        FW_IMAGE_SOURCE_SIZE != %zu)\n        return 1;\n",
                   bytes.size(), c.DataSize(), c.CrcSize(), c.data.size());
    if (!bytes.empty())
        main += "    if (sizeof(g_image) != FW_IMAGE_SIZE || memcmp(g_image, expected, FW_IMAGE_SIZE) != 0)\n"
                "        return 2;\n";
    if (m)
        main += Format("    if (FW_IMAGE_CRC_INIT != 0x%Xu || FW_IMAGE_CRC_START != 0x%Xu)\n        return 3;\n",
                       c.crcIni & mask, RegisterStart(*m, c.crcIni & mask));
    else
        main += "#ifdef FW_IMAGE_CRC_INIT\n    return 4;\n#endif\n";
    main += "    return 0;\n}\n";
    WriteFile(dir / "main.c", main);
    EXPECT_EQ(BuildAndRun(compilers, dir, "main.c", dir / "image.c"), "");
}

Conversion Crc(const std::string &data, uint32_t size, const char *type, uint32_t ini, bool catalogue = false)
{
    Conversion c{"in.bin", data, "image.c", 16, size, 0xA5, type, ini};
    c.catalogueForm = catalogue;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CompiledArrayHeader,
    testing::Values(ArrayCase{"plain", {"in.bin", "\x01\x02\x03"}, {}},
                    ArrayCase{"const_and_filled", {"in.bin", Sample(), "", 16, 64, 0xFF}, {"-aq", "const"}},
                    ArrayCase{"empty", {"in.bin", ""}, {}},
                    ArrayCase{"crc_32", Crc(kNine, 0, "CRC-32", 0xFFFFFFFF), {"-aq", "const"}},
                    ArrayCase{"reflected_start", Crc(Sample(), 40, "CRC-16/RIELLO", 0xB2AA), {}},
                    ArrayCase{"normal_8_bits_wide_ini", Crc(kNine, 12, "CRC-8/CDMA2000", 0x1FF), {}},
                    ArrayCase{"catalogue_form", Crc(kNine, 0, "CRC-32/BZIP2", 0xFFFFFFFF, true),
                              {"-cf", "catalogue"}}),
    [](const testing::TestParamInfo<ArrayCase> &p) { return p.param.label; });

struct UnitCase
{
    const char *model;
    std::vector<std::string> extra;  // -dq, -an, -fn
    const char *table;
    const char *function;
};

void PrintTo(const UnitCase &c, std::ostream *os)
{
    *os << c.model;
}

class CompiledUnitHeader : public testing::TestWithParam<UnitCase>
{
};

TEST_P(CompiledUnitHeader, DeclaresTheUnitsTableAndFunction)
{
    const UnitCase &u = GetParam();
    const CatalogueModel &m = Model(u.model);
    std::vector<Compiler> compilers = Available();
    if (compilers.empty())
        GTEST_SKIP() << "neither gcc nor clang is there";
    TempDir dir;
    std::vector<std::string> args = {"-ct", u.model, "-un", "unit.c", "-hn", "crc.h", "-cm", "quiet"};
    args.insert(args.end(), u.extra.begin(), u.extra.end());
    RunResult r = RunTool(Tool::kPellik, args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;

    // The check as the header's comment gives it, and the values from the
    // test catalogue.
    std::string main = Format("#include \"crc.h\"\n#include \"crc.h\"\n"
                              "static unsigned char check[] = \"123456789\";\n"
                              "int main(void)\n{\n"
                              "    unsigned long mask = CRC_WIDTH == 32 ? 0xFFFFFFFFul : (1ul << CRC_WIDTH) - 1;\n"
                              "    if (CRC_WIDTH != %u || CRC_START != 0x%Xu || CRC_XOROUT != 0x%Xu ||\n"
                              "        CRC_CHECK != 0x%Xu)\n        return 1;\n"
                              "    if (((%s(CRC_START, check, 9) ^ CRC_XOROUT) & mask) != CRC_CHECK)\n"
                              "        return 2;\n"
                              "    if (%s[1] != 0x%Xu)\n        return 3;\n"
                              "    return 0;\n}\n",
                              m.width, RegisterStart(m, m.init), m.xorout, m.check, u.function, u.table,
                              TableEntry(m, 1));
    WriteFile(dir / "main.c", main);
    EXPECT_EQ(BuildAndRun(compilers, dir, "main.c", dir / "unit.c"), "");
}

INSTANTIATE_TEST_SUITE_P(Models, CompiledUnitHeader,
                         testing::Values(UnitCase{"CRC-8", {}, "g_CRC_Table", "CRC_Make"},
                                         UnitCase{"CRC-8/DARC", {"-dq", "const"}, "g_CRC_Table", "CRC_Make"},
                                         UnitCase{"CRC-16/XMODEM", {"-an", "t16", "-fn", "u16"}, "t16", "u16"},
                                         UnitCase{"CRC-16/RIELLO", {"-dq", "const"}, "g_CRC_Table", "CRC_Make"},
                                         UnitCase{"CRC-32", {"-dq", "const"}, "g_CRC_Table", "CRC_Make"},
                                         UnitCase{"CRC-32/BZIP2", {}, "g_CRC_Table", "CRC_Make"}),
                         [](const testing::TestParamInfo<UnitCase> &p) { return TestNameOf(p.param.model); });

// ---------------------------------------------------------------------------
// A rerun with nothing changed leaves the header alone, time included, so
// that what includes it is not rebuilt; a changed setting rewrites it.

time_t ModifiedAt(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : (time_t)-1;
}

void SetModified(const std::string &path, time_t when)
{
    struct utimbuf times = {when, when};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

TEST(UnchangedHeader, KeepsItsTimeWhileTheCFileIsRewritten)
{
    TempDir dir;
    WriteFile(dir / "fw.bin", Sample());
    const std::vector<std::string> args = {"-sn", "fw.bin", "-tn", "fw.c", "-hn", "fw.h", "-ct", "CRC-32", "-cm",
                                           "quiet"};
    ASSERT_EQ(RunTool(Tool::kOstrel, args, dir.path()).status, 0);
    const std::string header = ReadFile(dir / "fw.h");
    const time_t old = 946684800;  // 2000-01-01
    SetModified(dir / "fw.h", old);
    SetModified(dir / "fw.c", old);

    // New bytes of the same size: only the C file changes.
    std::string changed = Sample();
    changed[0] = '\x7F';
    WriteFile(dir / "fw.bin", changed);
    ASSERT_EQ(RunTool(Tool::kOstrel, args, dir.path()).status, 0);
    EXPECT_EQ(ModifiedAt(dir / "fw.h"), old);
    EXPECT_EQ(ReadFile(dir / "fw.h"), header);
    EXPECT_NE(ModifiedAt(dir / "fw.c"), old);

    // A new size: the header too.
    std::vector<std::string> padded = args;
    padded.insert(padded.end(), {"-as", "64"});
    ASSERT_EQ(RunTool(Tool::kOstrel, padded, dir.path()).status, 0);
    EXPECT_NE(ModifiedAt(dir / "fw.h"), old);
    EXPECT_TRUE(HasLine(ReadFile(dir / "fw.h"), "#define FW_SIZE 64"));
}

TEST(UnchangedHeader, PellikKeepsItsTimeToo)
{
    TempDir dir;
    const std::vector<std::string> args = {"-ct", "CRC-16/MODBUS", "-hn", "crc.h", "-cm", "quiet"};
    ASSERT_EQ(RunTool(Tool::kPellik, args, dir.path()).status, 0);
    const time_t old = 946684800;
    SetModified(dir / "crc.h", old);
    ASSERT_EQ(RunTool(Tool::kPellik, args, dir.path()).status, 0);
    EXPECT_EQ(ModifiedAt(dir / "crc.h"), old);
    std::vector<std::string> renamed = args;
    renamed.insert(renamed.end(), {"-fn", "crc16_update"});
    ASSERT_EQ(RunTool(Tool::kPellik, renamed, dir.path()).status, 0);
    EXPECT_NE(ModifiedAt(dir / "crc.h"), old);
}

// The C file of a run with -hn is byte for byte that of the same run
// without it.
TEST(HeaderLeavesTheCFile, ByteForByte)
{
    TempDir with, without;
    for (const TempDir *dir : {&with, &without})
        WriteFile(*dir / "fw.bin", Sample());
    std::vector<std::string> args = {"-sn", "fw.bin", "-ir", "8", "-as", "32", "-fv", "0xFF", "-ct", "CRC-16/MODBUS",
                                     "-aq", "const"};
    ASSERT_EQ(RunTool(Tool::kOstrel, args, without.path()).status, 0);
    args.insert(args.end(), {"-hn", "fw.h"});
    ASSERT_EQ(RunTool(Tool::kOstrel, args, with.path()).status, 0);
    EXPECT_EQ(ReadFile(with / "fw.bin.c"), ReadFile(without / "fw.bin.c"));
    ASSERT_EQ(RunTool(Tool::kPellik, {"-ct", "CRC-32", "-dq", "const"}, without.path()).status, 0);
    ASSERT_EQ(RunTool(Tool::kPellik, {"-ct", "CRC-32", "-dq", "const", "-hn", "crc.h"}, with.path()).status, 0);
    EXPECT_EQ(ReadFile(with / "crc.c"), ReadFile(without / "crc.c"));
}


// ---------------------------------------------------------------------------
// A header written in place (no temporary file can replace it there) is
// compared with the new text before anything of it is touched: unchanged,
// it keeps its file, its text and its time; changed, or unreadable for the
// comparison, it is written in place. A successful run removes no output.

namespace inplace {

struct Stat
{
    bool there = false;
    ino_t inode = 0;
    uid_t owner = 0;
    time_t modified = 0;
};

Stat StatOf(const std::string &path)
{
    struct stat st;
    Stat s;
    if (stat(path.c_str(), &st) == 0)
        s = {true, st.st_ino, st.st_uid, st.st_mtime};
    return s;
}

// One tool's run writing c and h, and a line its header must hold.
struct HeaderRun
{
    Tool tool;
    std::vector<std::string> args;
    std::string line;
};

// h is always an x.h: its macros start with X_.
std::vector<HeaderRun> Runs(const std::string &c, const std::string &h)
{
    return {{Tool::kOstrel, {"-cm", "quiet", "-sn", "fw.bin", "-tn", c, "-hn", h}, "#define X_SIZE 20"},
            {Tool::kPellik, {"-cm", "quiet", "-ct", "CRC-8", "-un", c, "-hn", h}, "#define X_WIDTH 8"}};
}

// Runs each tool twice on the in-place header h (old text at first): the
// first run writes it in place (the same file, owner kept), the second,
// with nothing changed, leaves it alone with its time.
void ExpectInPlaceHeader(const TempDir &dir, const std::string &c, const std::string &h,
                         const std::function<bool()> &asUser)
{
    for (const HeaderRun &run : Runs(c, h))
    {
        SCOPED_TRACE(run.tool == Tool::kOstrel ? "ostrel" : "pellik");
        Stat before = StatOf(dir / h);
        ASSERT_TRUE(before.there);
        RunResult first = RunTool(run.tool, run.args, dir.path(), asUser);
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(first.err, "");
        Stat after = StatOf(dir / h);
        ASSERT_TRUE(after.there) << h << " was removed";
        EXPECT_EQ(after.inode, before.inode) << "not written in place";
        EXPECT_EQ(after.owner, before.owner);
        EXPECT_TRUE(HasLine(ReadFile(dir / h), run.line)) << ReadFile(dir / h);
        const std::string text = ReadFile(dir / h);

        const time_t old = 946684800;  // 2000-01-01
        SetModified(dir / h, old);
        RunResult second = RunTool(run.tool, run.args, dir.path(), asUser);
        EXPECT_EQ(second.status, 0) << second.err;
        Stat kept = StatOf(dir / h);
        ASSERT_TRUE(kept.there) << h << " was removed by the unchanged run";
        EXPECT_EQ(kept.modified, old) << "the unchanged header was rewritten";
        EXPECT_EQ(ReadFile(dir / h), text);
        EXPECT_FALSE(ReadFile(dir / c).empty()) << "no C file";
        WriteFile(dir / h, "OLDH\n");  // for the next tool: changed again
    }
}

}  // namespace inplace

// As root: a sticky folder of user 1001 holding the header of user 1002.
TEST(InPlaceHeader, StickyFolderHeaderOfAnotherUser)
{
    if (std::string why = MissingNeeds(kNeedsUser | kNeedsFileModes); !why.empty())
        GTEST_SKIP() << why;
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the folder and the header to two other users (1001, 1002)";
    TempDir dir;
    WriteFile(dir / "fw.bin", Sample());
    ASSERT_EQ(mkdir((dir / "s").c_str(), 0777), 0);
    ASSERT_EQ(chown((dir / "s").c_str(), 1001, (gid_t)-1), 0);
    ASSERT_EQ(chmod((dir / "s").c_str(), 01777), 0);
    WriteFile(dir / "s/x.h", "OLDH\n");
    ASSERT_EQ(chown((dir / "s/x.h").c_str(), 1002, (gid_t)-1), 0);
    inplace::ExpectInPlaceHeader(dir, "s/x.c", "s/x.h", {});
}

// The set-up of the two tests below, for the unprivileged user: the source,
// a folder c the user may write, and u/x.h (old text, headerMode) in a
// folder u the user may not write.
void MakeUnwritableHeaderFolder(const TempDir &dir, int headerMode)
{
    chmod(dir.path().c_str(), 0755);
    WriteFile(dir / "fw.bin", Sample());
    ASSERT_EQ(mkdir((dir / "c").c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir / "c").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((dir / "u").c_str(), 0777), 0);
    WriteFile(dir / "u/x.h", "OLDH\n");
    ASSERT_EQ(chmod((dir / "u/x.h").c_str(), headerMode), 0);
    ASSERT_EQ(chmod((dir / "u").c_str(), 0555), 0);
}

// Why the unprivileged user's runs cannot be had here, or "".
std::string NoUnprivilegedRuns()
{
    std::string why = MissingNeeds(kNeedsUser | kNeedsFileModes);
    return why.empty() ? NoUser() : why;
}

// As the unprivileged user: the header's folder is not writable, the
// header is; the C file is beside it in a folder that is.
TEST(InPlaceHeader, UnwritableFolder)
{
    if (std::string why = NoUnprivilegedRuns(); !why.empty())
        GTEST_SKIP() << why;
    TempDir dir;
    MakeUnwritableHeaderFolder(dir, 0666);
    if (testutil::Run("/usr/bin/test", {"-w", dir / "u"}, dir.path(), DropToUser()).status != 1)
        GTEST_SKIP() << "file modes do not bind the unprivileged user here";
    inplace::ExpectInPlaceHeader(dir, "c/x.c", "u/x.h", DropToUser());
    chmod((dir / "u").c_str(), 0755);
}

// A header the user may write but not read (mode 0222) cannot be compared:
// it is written in place.
TEST(InPlaceHeader, UnreadableHeaderIsWrittenInPlace)
{
    if (std::string why = NoUnprivilegedRuns(); !why.empty())
        GTEST_SKIP() << why;
    for (const inplace::HeaderRun &run : inplace::Runs("c/x.c", "u/x.h"))
    {
        TempDir dir;
        MakeUnwritableHeaderFolder(dir, 0222);
        if (testutil::Run("/usr/bin/test", {"-r", dir / "u/x.h"}, dir.path(), DropToUser()).status != 1)
            GTEST_SKIP() << "file modes do not bind the unprivileged user here";
        ino_t inode = inplace::StatOf(dir / "u/x.h").inode;
        RunResult r = RunTool(run.tool, run.args, dir.path(), DropToUser());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(inplace::StatOf(dir / "u/x.h").inode, inode);
        EXPECT_TRUE(HasLine(ReadFile(dir / "u/x.h"), run.line));
        chmod((dir / "u").c_str(), 0755);
    }
}

// ---------------------------------------------------------------------------
// A C file or unit written in place (no temporary file can replace it in
// its folder) is not touched before the header is open too: a header that
// cannot be made leaves it byte for byte and with its time.

namespace keptcfile {

// Each tool's quiet run writing folder/x.c (or u.c) with the header h,
// and the C file it writes.
struct FailingRun
{
    Tool tool;
    std::string cFile;
    std::vector<std::string> args;
};

std::vector<FailingRun> Runs(const std::string &folder, const std::string &h)
{
    return {{Tool::kOstrel, folder + "/x.c", {"-cm", "quiet", "-sn", "fw.bin", "-tn", folder + "/x.c", "-hn", h}},
            {Tool::kPellik, folder + "/u.c", {"-cm", "quiet", "-ct", "CRC-32", "-un", folder + "/u.c", "-hn", h}}};
}

// Puts an old C file of both tools' in folder (writable by everyone, so
// that the unprivileged user may write it in place).
void MakeOldCFiles(const TempDir &dir, const std::string &folder)
{
    for (const FailingRun &run : Runs(folder, ""))
    {
        WriteFile(dir / run.cFile, "/* the old C file */\n");
        ASSERT_EQ(chmod((dir / run.cFile).c_str(), 0666), 0);
        SetModified(dir / run.cFile, 946684800);  // 2000-01-01
    }
}

// Each tool's run fails on the header h with the system error nError and
// leaves its old C file in folder as it was.
void ExpectCFileKept(const TempDir &dir, const std::string &folder, const std::string &h, int nError,
                     const std::function<bool()> &asUser)
{
    for (const FailingRun &run : Runs(folder, h))
    {
        SCOPED_TRACE(run.tool == Tool::kOstrel ? "ostrel -hn " + h : "pellik -hn " + h);
        RunResult r = RunTool(run.tool, run.args, dir.path(), asUser);
        EXPECT_EQ(r.status, nError) << r.err;
        EXPECT_EQ(r.err, QuietSystemError(run.tool, h, nError));
        EXPECT_EQ(ReadFile(dir / run.cFile), "/* the old C file */\n") << "the C file was touched";
        EXPECT_EQ(ModifiedAt(dir / run.cFile), 946684800) << "the C file's time changed";
    }
}

}  // namespace keptcfile

// As root: the C file's folder is append-only (chattr +a), the header's
// folder does not exist.
TEST(InPlaceCFile, AppendOnlyFolderHeaderFolderMissing)
{
    if (std::string why = MissingNeeds(kNeedsFileModes); !why.empty())
        GTEST_SKIP() << why;
    TempDir dir;
    WriteFile(dir / "fw.bin", Sample());
    ASSERT_EQ(mkdir((dir / "ad").c_str(), 0755), 0);
    keptcfile::MakeOldCFiles(dir, "ad");
    AppendOnly appendOnly(dir / "ad");
    if (!appendOnly.reason.empty())
        GTEST_SKIP() << appendOnly.reason;
    keptcfile::ExpectCFileKept(dir, "ad", "nodir/x.h", ENOENT, {});
}

// As the unprivileged user: the C file's folder is not writable (0555),
// the C file is; the header cannot be made, in a missing folder or in
// that same folder.
TEST(InPlaceCFile, UnwritableFolderHeaderCannotBeMade)
{
    if (std::string why = NoUnprivilegedRuns(); !why.empty())
        GTEST_SKIP() << why;
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    WriteFile(dir / "fw.bin", Sample());
    ASSERT_EQ(mkdir((dir / "rodir").c_str(), 0755), 0);
    keptcfile::MakeOldCFiles(dir, "rodir");
    ASSERT_EQ(chmod((dir / "rodir").c_str(), 0555), 0);
    if (testutil::Run("/usr/bin/test", {"-w", dir / "rodir"}, dir.path(), DropToUser()).status != 1)
        GTEST_SKIP() << "file modes do not bind the unprivileged user here";
    keptcfile::ExpectCFileKept(dir, "rodir", "nodir/x.h", ENOENT, DropToUser());
    keptcfile::ExpectCFileKept(dir, "rodir", "rodir/x.h", EACCES, DropToUser());
    chmod((dir / "rodir").c_str(), 0755);
}

// ---------------------------------------------------------------------------
// Bind mounts, made in a mount namespace of the tool's own (the child hook
// below), so that nothing outside the run sees them: a folder mounted on
// another is the same folder, and a C file that is a mount point cannot be
// renamed over (EBUSY), which must leave the old header too.

// Child hook: a private mount namespace with `from` bound onto `onto`.
std::function<bool()> BindMount(const std::string &from, const std::string &onto)
{
    return [from, onto] {
        return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0;
    };
}

// The reason bind mounts cannot be made here, or "".
std::string NoBindMount()
{
    if (std::string why = MissingNeeds(kNeedsDevFiles); !why.empty())
        return why;
    TempDir probe;
    WriteFile(probe / "a", "");
    WriteFile(probe / "b", "");
    if (testutil::Run("/bin/true", {}, probe.path(), BindMount(probe / "a", probe / "b")).status != 0)
        return "no bind mount can be made here (needs root and mount namespaces)";
    return "";
}

TEST(BindMount, HeaderInAFolderMountedOnTheCFilesIsTheCFile)
{
    if (std::string why = NoBindMount(); !why.empty())
        GTEST_SKIP() << why;
    TempDir dir;
    WriteFile(dir / "fw.bin", Sample());
    ASSERT_EQ(mkdir((dir / "d1").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "d2").c_str(), 0755), 0);
    for (bool exists : {false, true})
    {
        if (exists)
            WriteFile(dir / "d1/y.c", "old C file\n");
        RunResult r = RunTool(Tool::kOstrel, {"-cm", "quiet", "-sn", "fw.bin", "-tn", "d1/y.c", "-hn", "d2/y.c"},
                              dir.path(), BindMount(dir / "d1", dir / "d2"));
        EXPECT_EQ(r.err,
                  QuietLine(Tool::kOstrel, "d2/y.c", "Program error: Header file is the same as the target file!"));
        EXPECT_EQ(r.status, kOwnCheck);
        EXPECT_EQ(exists ? ReadFile(dir / "d1/y.c") : "", exists ? "old C file\n" : "");
        EXPECT_EQ(access((dir / "d1/y.c").c_str(), F_OK) == 0, exists);
        RunResult u = RunTool(Tool::kPellik, {"-cm", "quiet", "-ct", "CRC-8", "-un", "d1/y.c", "-hn", "d2/y.c"},
                              dir.path(), BindMount(dir / "d1", dir / "d2"));
        EXPECT_EQ(u.err,
                  QuietLine(Tool::kPellik, "d2/y.c", "Program error: Header file is the same as the unit file!"));
        EXPECT_EQ(u.status, kOwnCheck);
    }
}

TEST(BindMount, CFileThatCannotBeRenamedOverLeavesTheOldHeader)
{
    if (std::string why = NoBindMount(); !why.empty())
        GTEST_SKIP() << why;
    for (bool oldHeader : {true, false})
    {
        SCOPED_TRACE(oldHeader ? "old header" : "no header before");
        TempDir dir;
        WriteFile(dir / "fw.bin", Sample());
        WriteFile(dir / "x.c", "old C file\n");
        WriteFile(dir / "other.c", "mounted\n");
        if (oldHeader)
            WriteFile(dir / "x.h", "old header\n");
        RunResult r = RunTool(Tool::kOstrel, {"-cm", "quiet", "-sn", "fw.bin", "-tn", "x.c", "-hn", "x.h"}, dir.path(),
                              BindMount(dir / "other.c", dir / "x.c"));
        EXPECT_EQ(r.err, QuietSystemError(Tool::kOstrel, "x.c", EBUSY));
        EXPECT_EQ(r.status, EBUSY);
        EXPECT_EQ(ReadFile(dir / "x.c"), "old C file\n");
        EXPECT_EQ(ReadFile(dir / "other.c"), "mounted\n");
        if (oldHeader)
            EXPECT_EQ(ReadFile(dir / "x.h"), "old header\n");
        else
            EXPECT_NE(access((dir / "x.h").c_str(), F_OK), 0) << "the new header stayed";
        std::set<std::string> want = {"fw.bin", "other.c", "x.c"};
        if (oldHeader)
            want.insert("x.h");
        EXPECT_EQ(ListFolder(dir.path()), want);
    }
}

}  // namespace
