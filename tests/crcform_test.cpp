// The CRC form (ostrel -cf): "catalogue" appends the CRC exactly as the
// published catalogue defines each model (the register from the model's
// start value or from -ci, the final XOR applied), low byte first; checked
// for all 45 models against the catalogue's check values and a
// bit-at-a-time CRC with the final XOR, and CRC-32 against zlib's crc32.
// In each model's natural byte order (-co: low for reflected models, high
// for normal ones) the check over the whole image holds: the register ends
// at 0 in the register form, at the model's residue in the catalogue form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#if defined(OSTREL_HAVE_ZLIB)
#include <zlib.h>
#endif

#include "cases.h"
#include "catalogue.h"
#include "testutil.h"
#include "tooltexts.h"

namespace {

using namespace testutil;

const std::string kNine = "123456789";

// The catalogue's CRC of data from start (normal form), bit by bit: the
// register, then the final XOR, in the width's low bits.
uint32_t CatalogueCrc(const CatalogueModel &m, uint32_t start, const std::string &data)
{
    uint32_t reg = BitwiseCrc(m.width, m.poly, start & WidthMask(m.width), m.reflected,
                              (const unsigned char *)data.data(), data.size());
    return (reg ^ m.xorout) & WidthMask(m.width);
}

std::string LowByteFirst(uint32_t value, unsigned width)
{
    std::string bytes;
    for (unsigned i = 0; i < width / 8; i++)
        bytes += (char)(value >> (8 * i));
    return bytes;
}

// The bytes after the "CRC value" comment of a generated array.
std::string CrcBytesOf(const std::string &text)
{
    size_t at = text.find("/* CRC value */\r\t");
    if (at == std::string::npos)
        return "<no CRC>";
    std::string bytes;
    for (size_t pos = at + 17; text.compare(pos, 2, "0x") == 0; pos += 6)
        bytes += (char)std::stoul(text.substr(pos + 2, 2), nullptr, 16);
    return bytes;
}

class CatalogueForm : public testing::TestWithParam<CatalogueModel>
{
protected:
    TempDir dir;

    std::string Convert(const std::string &data, std::vector<std::string> more)
    {
        WriteFile(dir / "in.bin", data);
        std::vector<std::string> args = {"-sn", "in.bin", "-tn", "out.c", "-ct", GetParam().name, "-cf", "catalogue"};
        args.insert(args.end(), more.begin(), more.end());
        RunResult r = RunTool(Tool::kOstrel, args, dir.path());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return ReadFile(dir / "out.c");
    }
};

// From the model's own start value: the check value over "123456789", and
// the whole file as the format gives it.
TEST_P(CatalogueForm, CheckValueFromTheModelsStart)
{
    const CatalogueModel &m = GetParam();
    std::string text = Convert(kNine, {});
    EXPECT_EQ(CrcBytesOf(text), LowByteFirst(m.check, m.width));
    EXPECT_EQ(CrcBytesOf(text), LowByteFirst(CatalogueCrc(m, m.init, kNine), m.width));
    Conversion c{"in.bin", kNine, "out.c", 16, 0, 0, m.name, m.init};
    c.catalogueForm = true;
    EXPECT_TRUE(MatchesGenerated(text, c.Generated()));
}

// From a -ci start over data and fill in rows of several lengths.
TEST_P(CatalogueForm, FromTheGivenStartOverDataAndFill)
{
    const CatalogueModel &m = GetParam();
    const std::string data = RandomBytes(1000, 1000 + m.width);
    const uint32_t start = 0x5A3C96E1u;
    std::string text = Convert(data, {"-ci", "0x5A3C96E1", "-as", "1100", "-fv", "0xEE", "-ir", "7"});
    std::string area = data + std::string(1100 - m.width / 8 - data.size(), '\xEE');
    EXPECT_EQ(CrcBytesOf(text), LowByteFirst(CatalogueCrc(m, start, area), m.width));
    EXPECT_NE(text.find("CRC ini value: 0x5A3C96E1;\rCRC form: catalogue;\r"), std::string::npos);
}

// The register over the whole raw image (-af binary), run bit by bit from
// the model's start as a receiver runs it: 0 after the register form's CRC;
// after the catalogue form's, the residue, the register over the codeword
// "123456789" and its published check value in the same order.
TEST_P(CatalogueForm, WholeImageCheckInTheNaturalOrder)
{
    const CatalogueModel &m = GetParam();
    const char *order = m.reflected ? "low" : "high";
    std::string check = LowByteFirst(m.check, m.width);
    if (!m.reflected)
        check = std::string(check.rbegin(), check.rend());
    const std::string codeword = kNine + check;
    const uint32_t residue = BitwiseCrc(m.width, m.poly, m.init, m.reflected,
                                        (const unsigned char *)codeword.data(), codeword.size());
    const std::string data = RandomBytes(700, m.width + m.poly);
    for (const char *form : {"register", "catalogue"})
    {
        std::string image = Convert(data, {"-ci", Format("0x%X", m.init), "-as", "777", "-fv", "0x5A", "-af", "binary",
                                           "-co", order, "-cf", form, "-cm", "quiet"});
        uint32_t reg = BitwiseCrc(m.width, m.poly, m.init, m.reflected, (const unsigned char *)image.data(),
                                  image.size());
        EXPECT_EQ(reg, std::string(form) == "register" ? 0u : residue) << form << " form, " << order << " byte first";
    }
}

INSTANTIATE_TEST_SUITE_P(AllModels, CatalogueForm, testing::ValuesIn(kCatalogue, kCatalogue + kCatalogueSize),
                         [](const testing::TestParamInfo<CatalogueModel> &p) { return TestNameOf(p.param.name); });

// zlib's crc32 is CRC-32 as the catalogue defines it.
TEST(CatalogueFormZlib, Crc32EqualsZlibsCrc32)
{
#if defined(OSTREL_HAVE_ZLIB)
    TempDir dir;
    for (size_t length : {0, 9, 1, 4096, 40000})
    {
        std::string data = length == 9 ? kNine : RandomBytes(length, (unsigned)length);
        WriteFile(dir / "in.bin", data);
        RunResult r = RunTool(Tool::kOstrel,
                              {"-sn", "in.bin", "-tn", "out.c", "-ct", "CRC-32", "-cf", "catalogue", "-cm", "quiet"},
                              dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        uint32_t expected = (uint32_t)crc32(crc32(0L, Z_NULL, 0), (const Bytef *)data.data(), (uInt)data.size());
        EXPECT_EQ(CrcBytesOf(ReadFile(dir / "out.c")), LowByteFirst(expected, 32)) << "length " << length;
    }
#else
    GTEST_SKIP() << "zlib not found (Debian: zlib1g-dev): CRC-32 is not compared with zlib's crc32";
#endif
}

}  // namespace
