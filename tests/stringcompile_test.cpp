// The string form (ostrel -af string) compiled: arrays of one byte, 4095
// and 4096 bytes (ISO C's longest literal and one past it), and arrays the
// data, fill and CRC fill exactly, built into one program with gcc and
// clang as C99, C11, C17 and C2x with -Wall -Wextra -Wpedantic -Werror,
// which must hold the bytes the bit-at-a-time reference gives. And the same
// file without its guard lines fails -Woverlength-strings: the guard is
// what keeps it clean. Needs the host's compilers: outside the "tools"
// label, which other builds' programs run under.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cases.h"
#include "testutil.h"
#include "tooltexts.h"

namespace {

using namespace testutil;

// Runs a shell command; "" when it returned 0, else its messages.
std::string Shell(const std::string &command)
{
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    std::string messages;
    char buffer[512];
    while (pipe != nullptr && fgets(buffer, sizeof(buffer), pipe) != nullptr)
        messages += buffer;
    int status = pipe != nullptr ? pclose(pipe) : -1;
    return status == 0 ? "" : messages + Format("(status %d)\n", status);
}

struct StringArray
{
    const char *name;  // -an, and the generated file NAME.c
    Conversion conversion;
    std::vector<std::string> extra;  // -aq, -co
};

std::vector<StringArray> Arrays()
{
    Conversion filled{"fill.bin", RandomBytes(3000, 3), "", 16, 4096, 0xEE, "CRC-32", 0xFFFFFFFF};
    Conversion exact{"exact.bin", RandomBytes(4093, 4), "", 255, 0, 0, "CRC-24", 0xB704CE};
    exact.crcHigh = true;
    return {
        {"g_one", {"one.bin", "\x7F"}, {}},
        {"g_4095", {"a.bin", RandomBytes(4095, 1), "", 7}, {"-aq", "const"}},
        {"g_4096", {"b.bin", RandomBytes(4096, 2), "", 1}, {}},
        {"g_filled", filled, {}},
        {"g_exact", exact, {"-co", "high"}},
    };
}

// Writes each array's string form and a main.c that includes them all and
// compares each with the reference's bytes.
void WriteProgram(const TempDir &dir)
{
    std::string main = "#include <string.h>\n";
    std::string checks;
    int n = 0;
    for (const StringArray &a : Arrays())
    {
        const Conversion &c = a.conversion;
        WriteFile(dir / c.source, c.data);
        std::vector<std::string> args = {"-sn", c.source, "-tn", std::string(a.name) + ".c", "-an", a.name,
                                         "-ir", std::to_string(c.itemsInRow), "-af", "string", "-cm", "quiet"};
        if (c.arraySize)
            args.insert(args.end(), {"-as", std::to_string(c.arraySize), "-fv", std::to_string(c.fill)});
        if (c.crcType)
            args.insert(args.end(), {"-ct", c.crcType, "-ci", Format("0x%X", c.crcIni)});
        args.insert(args.end(), a.extra.begin(), a.extra.end());
        RunResult r = RunTool(Tool::kOstrel, args, dir.path());
        ASSERT_EQ(r.status, 0) << a.name << ": " << r.err;

        std::string bytes = c.Area() + c.CrcBytes(), expected;
        for (unsigned char b : bytes)
            expected += Format("%u,", b);
        main += "#include \"" + std::string(a.name) + ".c\"\n";
        main += Format("static const unsigned char expected%d[] = {", n) + expected + "};\n";
        checks += Format("    if (sizeof(%s) != sizeof(expected%d) || memcmp(%s, expected%d, sizeof(%s)) != 0)\n"
                         "        return %d;\n",
                         a.name, n, a.name, n, a.name, n + 1);
        n++;
    }
    WriteFile(dir / "main.c", main + "int main(void)\n{\n" + checks + "    return 0;\n}\n");
}

TEST(StringFormCompiled, CleanInEveryStandardAndHoldsTheBytes)
{
    TempDir dir;
    WriteProgram(dir);
    int built = 0;
    for (const char *cc : {"gcc", "clang"})
    {
        if (system((std::string("command -v ") + cc + " >/dev/null 2>&1").c_str()) != 0)
        {
            printf("Skipped in this test: %s not found\n", cc);
            continue;
        }
        for (const char *std : {"c99", "c11", "c17", "c2x"})
        {
            std::string exe = dir / (std::string(cc) + "_" + std);
            std::string failure = Shell(std::string(cc) + " -std=" + std + " -Wall -Wextra -Wpedantic -Werror -I" +
                                        dir.path() + " " + (dir / "main.c") + " -o " + exe);
            EXPECT_EQ(failure, "") << cc << " -std=" << std;
            if (failure.empty())
            {
                EXPECT_EQ(testutil::Run(exe, {}, dir.path()).status, 0) << cc << " -std=" << std << ": an array differs";
            }
            built++;
        }
    }
    if (built == 0)
        GTEST_SKIP() << "neither gcc nor clang is there";

    // Without its guard lines the 4096-byte array is refused: the pedantic
    // check is on, so the guard is what keeps the file clean.
    std::string text = ReadFile(dir / "g_4096.c"), bare;
    for (const std::string &line : SplitLines(text))
        if (line.empty() || line[0] != '#')
            bare += line + "\r";
    WriteFile(dir / "bare.c", bare);
    const char *cc = system("command -v gcc >/dev/null 2>&1") == 0 ? "gcc" : "clang";
    EXPECT_NE(Shell(std::string(cc) + " -std=c99 -Wpedantic -Werror -fsyntax-only " + (dir / "bare.c")), "");
}

}  // namespace
