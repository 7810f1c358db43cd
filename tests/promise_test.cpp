// The promise both tools make together: the update function pellik writes
// for a model, run over the data area of the array ostrel writes for the same
// model, from the start value the array was made with, returns exactly the
// CRC bytes ostrel appended. Both files are compiled into one C program.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "cases.h"
#include "catalogue.h"
#include "testutil.h"

namespace
{

using testutil::RunResult;

struct PromiseCase
{
    const char *model;
    uint32_t start;     // -ci, normal form
    unsigned arraySize; // -as: source, fill and CRC bytes
    unsigned fill;      // -fv
};

TEST(Promise, UnitFunctionReproducesAppendedCrc)
{
    // One model of each width and each rule, each with fill after the source
    // and a start value that is not symmetric under reflection.
    const PromiseCase cases[] = {
        {"CRC-8", 0x5A, 40, 0xFF},           {"CRC-8/MAXIM", 0x1C, 33, 0x00},   {"CRC-16/XMODEM", 0x1D0F, 64, 0xA5},
        {"CRC-16/MODBUS", 0xB2AA, 50, 0xFF}, {"CRC-32", 0x12345678, 100, 0xFF}, {"CRC-32/BZIP2", 0xFFFFFFF0, 77, 0x00},
    };
    testutil::TempDir dir;
    std::string source;
    for (unsigned i = 0; i < 29; i++)
        source += (char)(i * 37 + 11);
    testutil::WriteFile(dir / "data.bin", source);

    std::string declarations = "#include <stdio.h>\n#include <stdlib.h>\n\n";
    std::string calls;
    std::vector<std::string> sources;
    std::map<std::string, uint32_t> reference;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        const PromiseCase &c = cases[i];
        SCOPED_TRACE(c.model);
        const testutil::CatalogueModel *m = testutil::FindCatalogueModel(c.model);
        ASSERT_NE(m, nullptr);
        const std::string n = std::to_string(i);
        const std::string array = "g_A" + n, func = "F" + n, type = testutil::UnitTypeWord(m->width);
        const unsigned dataSize = c.arraySize - m->width / 8;

        RunResult r =
            testutil::RunTool(testutil::Tool::kOstrel,
                          {"-sn", "data.bin", "-tn", "a" + n + ".c", "-an", array, "-as", std::to_string(c.arraySize),
                           "-fv", std::to_string(c.fill), "-ct", c.model, "-ci", std::to_string(c.start)},
                          dir.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        r = testutil::RunTool(testutil::Tool::kPellik,
                              {"-ct", c.model, "-un", "u" + n + ".c", "-an", "g_T" + n, "-fn", func},
                          dir.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        sources.push_back(dir / ("a" + n + ".c"));
        sources.push_back(dir / ("u" + n + ".c"));

        declarations += "extern unsigned char " + array + "[" + std::to_string(c.arraySize) + "];\n";
        declarations += "unsigned " + type + " " + func + "(unsigned " + type + ", unsigned char *, size_t);\n";
        // The function's result, unmasked, and the appended bytes read low
        // byte first.
        calls += "    crc = 0;\n    for (i = " + std::to_string(c.arraySize) + "; i-- > " + std::to_string(dataSize) +
                 ";)\n        crc = (crc << 8) | " + array + "[i];\n";
        calls += "    printf(\"" + n + " %llX %llX\\n\", (unsigned long long)" + func + "(" +
                 std::to_string(testutil::RegisterStart(*m, c.start)) + "u, " + array + ", " +
                 std::to_string(dataSize) + "), crc);\n";

        std::string data = source + std::string(dataSize - source.size(), (char)c.fill);
        reference[n] = testutil::BitwiseCrc(m->width, m->poly, c.start, m->reflected,
                                            reinterpret_cast<const unsigned char *>(data.data()), data.size());
    }
    testutil::WriteFile(dir / "driver.c", declarations +
                                              "\nint main(void)\n{\n    unsigned long long crc;\n"
                                              "    size_t i;\n" +
                                              calls + "    return 0;\n}\n");
    sources.push_back(dir / "driver.c");

    std::string messages;
    ASSERT_TRUE(testutil::CompileC(sources, dir / "driver", &messages)) << messages;
    RunResult r = testutil::Run(dir / "driver", {}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    size_t lines = 0;
    for (std::string n, function, appended; in >> n >> function >> appended; lines++)
    {
        SCOPED_TRACE(cases[std::stoul(n)].model);
        EXPECT_EQ(function, appended);
        EXPECT_EQ(std::stoul(appended, nullptr, 16), reference[n]);
    }
    EXPECT_EQ(lines, sizeof(cases) / sizeof(cases[0]));
}

} // namespace
