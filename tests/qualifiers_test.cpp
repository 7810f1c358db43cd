// The qualifier keys (ostrel -aq, pellik -dq) and names made safe inside
// the generated comments: the generated files compiled with the C compiler,
// the refusals against the tools' general pages, and the files left alone
// by commands without the keys.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cases.h"
#include "testutil.h"
#include "tooltexts.h"

namespace {

using namespace testutil;

// Five bytes without a zero among them, since building the string from a literal would stop at a
// zero. The tests below rely on the length 5 and on the first byte being 1.
const std::string kData = "\x01\x02\x03\xFE\xFF";

// Compares whole lines, so a declaration with anything extra before or after it does not count, as
// it would with a plain find().
bool HasLine(const std::string &text, const std::string &line)
{
    for (const std::string &l : testutil::SplitLines(text))
        if (l == line)
            return true;
    return false;
}

// What nm says of a symbol: its type letter ('R' read-only data, 'D' data).
char SymbolType(const std::string &object, const std::string &symbol)
{
    FILE *pipe = popen(("nm " + object).c_str(), "r");
    char line[512];
    // Stays '?' when nm cannot be started or lists no such symbol, so the caller's comparison
    // fails and shows it.
    char type = '?';
    while (pipe != nullptr && fgets(line, sizeof(line), pipe) != nullptr)
    {
        std::string l(line);
        // Reads the line from its end, whatever the width of the address: newline, name, space,
        // type letter. For "0000000000000000 R g_chImage\n", 29 characters long, the name starts
        // at 29-9-1 = 19 and the letter stands at 29-9-3 = 17. The size test comes first because
        // the unsigned subtractions would wrap on a shorter line.
        if (l.size() > symbol.size() + 3 && l.compare(l.size() - symbol.size() - 1, symbol.size(), symbol) == 0)
            type = l[l.size() - symbol.size() - 3];
    }
    if (pipe != nullptr)
        pclose(pipe);
    return type;
}

TEST(ArrayQualifiers, ConstArrayLandsInReadOnlyDataAndCompilesWithoutWarning)
{
    TempDir dir;
    testutil::WriteFile(dir / "fw.bin", kData);
    // Without -tn the target is the source name plus ".c". The 5 source bytes in an array of 8
    // leave elements 5 to 7 to the fill 0xFF, which is why the program below looks at element 7.
    RunResult r = RunTool(Tool::kOstrel,
                          {"-sn", "fw.bin", "-aq", "const", "-an", "g_chImage", "-as", "8", "-fv", "0xFF"},
                      dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string text = testutil::ReadFile(dir / "fw.bin.c");
    EXPECT_TRUE(HasLine(text, "Array name: g_chImage;"));
    EXPECT_TRUE(HasLine(text, "Array qualifiers: const;"));
    // HasLine ignores order; this search also fixes the qualifiers line between the name and the
    // size. The usable size is the 5 source bytes, not the 8 of the array.
    EXPECT_NE(text.find("Array name: g_chImage;\rArray qualifiers: const;\rUsable size: 5 bytes;\r"),
              std::string::npos);
    EXPECT_TRUE(HasLine(text, "const unsigned char g_chImage[8] = "));

    // A reader that takes a read-only image: no cast, no warning.
    testutil::WriteFile(dir / "main.c", "extern const unsigned char g_chImage[8];\n"
                                        "int main(void) { return g_chImage[0] == 1 && g_chImage[7] == 0xFF ? 0 : 1; }\n");
    std::string messages;
    ASSERT_TRUE(testutil::CompileC({dir / "fw.bin.c", dir / "main.c"}, dir / "app", &messages)) << messages;
    EXPECT_EQ(testutil::Run(dir / "app", {}, dir.path()).status, 0);

    // Compiled to an object without linking, as the file has no main and nm needs only the symbol.
    // "-x c" must stand before the file it applies to.
    ASSERT_EQ(system(("cc -c -o " + (dir / "fw.o") + " -x c " + (dir / "fw.bin.c")).c_str()), 0);
    EXPECT_EQ(SymbolType(dir / "fw.o", "g_chImage"), 'R');
}

TEST(ArrayQualifiers, AttributeAndStorageClassStandBeforeTheType)
{
    TempDir dir;
    testutil::WriteFile(dir / "fw.bin", kData);
    // The static array is referenced by nothing in its file, so "used" keeps the compiler from
    // warning about it, which would fail the build.
    const std::string qualifiers = "static __attribute__((aligned(16), used)) const";
    ASSERT_EQ(RunTool(Tool::kOstrel, {"-sn", "fw.bin", "-aq", qualifiers}, dir.path()).status, 0);
    std::string text = testutil::ReadFile(dir / "fw.bin.c");
    EXPECT_TRUE(HasLine(text, qualifiers + " unsigned char g_chData[5] = "));
    std::string messages;
    testutil::WriteFile(dir / "main.c", "int main(void) { return 0; }\n");
    EXPECT_TRUE(testutil::CompileC({dir / "fw.bin.c", dir / "main.c"}, dir / "app", &messages)) << messages;
}

TEST(ArrayQualifiers, EmptyValueWritesWhatNoKeyWrites)
{
    TempDir dir;
    testutil::WriteFile(dir / "fw.bin", kData);
    ASSERT_EQ(RunTool(Tool::kOstrel, {"-sn", "fw.bin", "-tn", "plain.c"}, dir.path()).status, 0);
    RunResult r = RunTool(Tool::kOstrel, {"-sn", "fw.bin", "-tn", "plain.c", "-aq", ""}, dir.path());
    ASSERT_EQ(r.status, 0);
    std::string text = testutil::ReadFile(dir / "plain.c");
    // An empty value drops the whole qualifiers line from the comment rather than leaving a line
    // with nothing after the colon.
    EXPECT_EQ(text.find("qualifiers"), std::string::npos);
    EXPECT_TRUE(HasLine(text, "unsigned char g_chData[5] = "));
}

// Control characters are refused like any invalid value: the message, the
// general page, exit -1 and no file.
std::vector<Case> Refusals()
{
    // Covers both ends of the control range, 0x01 and 0x1F, and DEL at 0x7F, with the character at
    // the end, in the middle or alone. Zero is absent because a command line argument cannot hold
    // one.
    const std::pair<const char *, std::string> values[] = {
        {"tab", "const\t"},          {"carriage_return", "co\rnst"}, {"line_feed", "const\n"},
        {"control_a", "\x01"},       {"unit_separator", "const\x1F"}, {"delete", "const\x7F"},
    };
    std::vector<Case> rows;
    for (const auto &[name, value] : values)
    {
        // The source file exists here, and the pellik row below gives a CRC type, so the qualifier
        // is the only thing left to refuse. Six values for two tools make 12 rows.
        rows.push_back(Case(std::string("array_qualifiers_with_") + name, Tool::kOstrel,
                            {"-sn", "fw.bin", "-aq", value})
                           .Files({File("fw.bin", kData)})
                           .Out(ArgumentRefused("-aq (array qualifiers)", "invalid", value) + kOstrelHelp)
                           .Status(kRefused));
        rows.push_back(Case(std::string("data_qualifiers_with_") + name, Tool::kPellik, {"-ct", "CRC-32", "-dq", value})
                           .Out(ArgumentRefused("-dq (data qualifiers)", "invalid", value) + kPellikHelp)
                           .Status(kRefused));
    }
    return rows;
}

using QualifierRefusal = CaseTest;

TEST_P(QualifierRefusal, RefusedWithTheGeneralPage)
{
    RunCase(GetParam());
}

// The labels become part of the test names, so they must differ from one another and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(ControlCharacters, QualifierRefusal, testing::ValuesIn(Refusals()), CaseName);

TEST(DataQualifiers, ConstUpdateFunctionTakesAReadOnlyImage)
{
    TempDir dir;
    RunResult r = RunTool(Tool::kPellik, {"-ct", "CRC-32", "-dq", "const", "-un", "crc32.c"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    std::string text = testutil::ReadFile(dir / "crc32.c");
    // The qualifier belongs to the bytes pointed at, not to the pointer, so the const array in
    // main.c can be passed without a cast.
    EXPECT_TRUE(HasLine(text, "unsigned long CRC_Make(unsigned long dwIniValue, const unsigned char *lpData, size_t "
                              "nDataLen)"));
    // CRC-32 of "123456789" is the catalogue's check value 0xCBF43926.
    testutil::WriteFile(dir / "main.c",
                        "#include <stddef.h>\n"
                        "unsigned long CRC_Make(unsigned long dwIniValue, const unsigned char *lpData, size_t n);\n"
                        "static const unsigned char check[] = \"123456789\";\n"
                        "int main(void) { return (CRC_Make(0xFFFFFFFFul, check, 9) ^ 0xFFFFFFFFul) == 0xCBF43926ul"
                        " ? 0 : 1; }\n");
    std::string messages;
    ASSERT_TRUE(testutil::CompileC({dir / "crc32.c", dir / "main.c"}, dir / "app", &messages)) << messages;
    EXPECT_EQ(testutil::Run(dir / "app", {}, dir.path()).status, 0);
}

TEST(DataQualifiers, EmptyValueWritesWhatNoKeyWrites)
{
    TempDir dir;
    // Without -un the unit goes to crc.c, the file read next.
    ASSERT_EQ(RunTool(Tool::kPellik, {"-ct", "CRC-16/XMODEM", "-dq", ""}, dir.path()).status, 0);
    EXPECT_TRUE(HasLine(testutil::ReadFile(dir / "crc.c"),
                        "unsigned short CRC_Make(unsigned short wIniValue, unsigned char *lpData, size_t nDataLen)"));
}

// A target name that would end the "File:" comment, open a nested one or
// break its line is written safely, and the file compiles with -Werror
// (-Wall includes -Wcomment).
TEST(CommentNames, NamesThatWouldEndTheCommentCompile)
{
    TempDir dir;
    testutil::WriteFile(dir / "fw.bin", kData);
    const std::string folder = "data*";
    // Carriage returns end lines in the generated files, so a raw copy of this name would put the
    // #define at the start of a line. Each one is expected as "?", and the star again meets the
    // slash.
    const std::string crFolder = "x\r#define BAD 1\r*";
    // The tools do not create a missing target folder; the run would fail with ENOENT.
    ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / crFolder).c_str(), 0755), 0);
    struct
    {
        std::string target;
        std::string fileLine;
    } cases[] = {
        {folder + "/fw.c", "File: data*\\/fw.c"},
        {crFolder + "/fw.c", "File: x?#define BAD 1?*\\/fw.c"},
    };
    for (const auto &c : cases)
    {
        // The qualifier value holds a comment of its own. It is written with backslashes inside
        // the header comment, yet must still compile in the declaration.
        RunResult r = RunTool(Tool::kOstrel, {"-sn", "fw.bin", "-tn", c.target, "-aq", "const /* x */"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::string text = testutil::ReadFile(dir / c.target);
        EXPECT_TRUE(HasLine(text, c.fileLine)) << c.fileLine;
        EXPECT_TRUE(HasLine(text, "Array qualifiers: const /\\* x *\\/;"));
        // Nothing of the name may reach the code: the file followed by a
        // check for the definition the folder name holds.
        testutil::WriteFile(dir / "wrapped.c", text + "\n#ifdef BAD\n#error a name escaped its comment\n#endif\n");
        testutil::WriteFile(dir / "main.c", "int main(void) { return 0; }\n");
        std::string messages;
        EXPECT_TRUE(testutil::CompileC({dir / "wrapped.c", dir / "main.c"}, dir / "app", &messages))
            << c.target << ": " << messages;
    }
    // The same name rule for pellik, using the folder made above; only the comment line is checked
    // here.
    RunResult r = RunTool(Tool::kPellik, {"-ct", "CRC-8", "-un", folder + "/u.c"}, dir.path());
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(HasLine(testutil::ReadFile(dir / (folder + "/u.c")), "File: data*\\/u.c"));
}

}  // namespace
