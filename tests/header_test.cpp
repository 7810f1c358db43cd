// The header (-hn) both tools write beside their C file: compiled with gcc
// and clang as C99, C11 and C++ with pedantic warnings as errors and checked
// against the array or unit it declares; its names and values; the checks
// before anything is written (a declared name that is one of the header's
// macro names among them); an unchanged header keeps its file and time;
// the C file is byte for byte what a run without -hn writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <cstdlib>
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

}  // namespace
