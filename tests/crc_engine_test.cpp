// Every engine of the CRC register (byte table, slice tables, carry-less
// folding) against the bit-at-a-time reference: every model, short and long
// inputs, every start alignment within eight bytes, start values of zero,
// all ones and random, random cuts into blocks and the check text in fixed
// ones. Each engine limit and the engine the library picks on this
// processor run here, each checked to be the one it must be.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "catalogue.h"
#include "crc/crc.h"
#include "crc/crc_internal.h"
#include "testutil.h"
#include "texts.h"

namespace {

// The lengths: every one up to 64 (below and at the folding engines'
// thresholds), then long ones that end a fold loop at each lane count.
std::vector<uint32_t> Lengths()
{
    std::vector<uint32_t> lengths;
    for (uint32_t n = 0; n <= 64; n++)
        lengths.push_back(n);
    for (uint32_t n : {65u, 79u, 100u, 127u, 128u, 200u, 255u, 256u, 300u, 383u, 575u, 700u, 1000u, 2053u, 4100u})
        lengths.push_back(n);
    return lengths;
}

const uint32_t kMaxAlignment = 7;

struct Case
{
    uint32_t offset;    // start of the data in the buffer, 0 to 7
    uint32_t length;
    uint32_t start;     // start value, normal form: 0, all ones or all 32 bits random
    uint32_t expected;  // the reference register, masked to the width
};

// One model's inputs and their references, computed once for all engines.
struct ModelCases
{
    std::vector<unsigned char> data;
    std::vector<Case> cases;
};

ModelCases MakeCases(const testutil::CatalogueModel &model, std::mt19937 &random)
{
    ModelCases made;
    made.data.resize(4100 + kMaxAlignment);
    for (auto &b : made.data)
        b = static_cast<unsigned char>(random());
    for (uint32_t length : Lengths())
        for (uint32_t offset = 0; offset <= kMaxAlignment; offset++)
        {
            // Start values: all zeros and all ones (the usual ones), else random.
            uint32_t start = offset == 0 ? 0 : offset == 1 ? 0xFFFFFFFFu : static_cast<uint32_t>(random());
            uint32_t expected = testutil::BitwiseCrc(model.width, model.poly, start, model.reflected,
                                                     made.data.data() + offset, length);
            made.cases.push_back({offset, length, start, expected});
        }
    return made;
}

// Cuts length into one to four blocks at random points.
std::vector<uint32_t> RandomBlocks(uint32_t length, std::mt19937 &random)
{
    std::vector<uint32_t> blocks;
    uint32_t pieces = 1 + random() % 4;
    for (uint32_t i = 1; i < pieces && length > 0; i++)
    {
        uint32_t piece = random() % (length + 1);
        blocks.push_back(piece);
        length -= piece;
    }
    blocks.push_back(length);
    return blocks;
}

uint32_t RunBlocks(const CRC_Engine &engine, uint32_t reg, const unsigned char *data,
                   const std::vector<uint32_t> &blocks)
{
    for (uint32_t length : blocks)
    {
        reg = CRC_Update(&engine, reg, data, length);
        data += length;
    }
    return reg;
}

// The engine limit a test prepares the engine with.
struct EngineSetting
{
    const char *name;
    int limit;  // CRC_NO_ENGINE_LIMIT: the programs' choice
};

const EngineSetting kSettings[] = {
    {"byte_table", CRC_ENGINE_BYTE},
    {"slice", CRC_ENGINE_SLICE},
    {"clmul", CRC_ENGINE_CLMUL},
    {"chosen_on_this_cpu", CRC_NO_ENGINE_LIMIT},
};

// Every catalogue model is one every engine serves (whole bytes, the same
// order in and out), so a limit the processor has gives that engine, and
// no limit at all an engine no slower than any this processor has.
void ExpectEngineOf(const EngineSetting &setting, const CRC_Engine &prepared)
{
    const int engine = prepared.nEngine;
    const std::string what =
        std::string(setting.name) + " runs " + CRC_EngineName(engine) + " for " + prepared.pModel->szName;
    if (setting.limit != CRC_NO_ENGINE_LIMIT)
        EXPECT_EQ(engine, setting.limit) << what;
    else
    {
        for (int other = CRC_ENGINE_BYTE; other < CRC_ENGINE_COUNT; other++)
            if (CRC_CpuHasEngine(other))
            {
                EXPECT_GE(engine, other) << what << ", though the processor has " << CRC_EngineName(other);
            }
    }
}

// The check text run in blocks of 1, of 4, 4 and 1, whole, and with an
// empty block before and after, each from the model's start value.
void ExpectCheckTextInBlocks(const CRC_Engine &engine, const testutil::CatalogueModel &published)
{
    const CRC_Model &model = *engine.pModel;
    static const unsigned char kCheckText[] = "123456789";
    const uint32_t expected = testutil::BitwiseCrc(published.width, published.poly, published.init,
                                                   published.reflected, kCheckText, 9);
    const std::vector<uint32_t> splits[] = {{1, 1, 1, 1, 1, 1, 1, 1, 1}, {4, 4, 1}, {9}, {0, 9}, {9, 0}};
    for (const std::vector<uint32_t> &blocks : splits)
        EXPECT_EQ(RunBlocks(engine, CRC_StartValue(model.dwInit, &model), kCheckText, blocks) &
                      testutil::WidthMask(published.width),
                  expected)
            << model.szName << " over the check text in " << blocks.size() << " blocks";
}

class EngineTest : public testing::TestWithParam<int>
{
};

// Under each setting: the engine the setting must give (the fastest this
// processor has without a limit), then every case whole and cut into
// blocks.
TEST_P(EngineTest, EveryEngineMatchesBitwiseReference)
{
    const testutil::CatalogueModel &published = testutil::kCatalogue[GetParam()];
    const CRC_Model &model = g_CRC_Models[GetParam()];
    ASSERT_STREQ(model.szName, published.name);
    const uint32_t mask = testutil::WidthMask(published.width);
    std::mt19937 random(1001 + GetParam());
    const ModelCases made = MakeCases(published, random);

    for (const EngineSetting &setting : kSettings)
    {
        if (setting.limit != CRC_NO_ENGINE_LIMIT && !CRC_CpuHasEngine(setting.limit))
            continue;  // reported by EngineOnThisCpu
        CRC_Engine engine;
        ASSERT_EQ(CRC_PrepareEngine(&engine, &model, setting.limit), 1);
        ExpectEngineOf(setting, engine);
        SCOPED_TRACE(std::string(setting.name) + " runs " + CRC_EngineName(engine.nEngine));
        ExpectCheckTextInBlocks(engine, published);
        int failures = 0;
        for (const Case &c : made.cases)
        {
            const unsigned char *data = made.data.data() + c.offset;
            const uint32_t reg = CRC_StartValue(c.start, &model);
            const uint32_t whole = CRC_Update(&engine, reg, data, c.length) & mask;
            const uint32_t split = RunBlocks(engine, reg, data, RandomBlocks(c.length, random)) & mask;
            if (whole != c.expected || split != c.expected)
            {
                ADD_FAILURE() << model.szName << ": length " << c.length << " offset " << c.offset << " start 0x"
                              << std::hex << c.start << ": expected 0x" << c.expected << ", whole 0x" << whole
                              << ", in blocks 0x" << split;
                if (++failures == 5)
                    break;
            }
        }
    }
}

// Reflected models narrower than 32 bits: today's byte-at-a-time register
// brings bits above the width down into it. Every engine does the same, so
// a register with those bits set gives the byte table's result.
TEST(EngineRegister, ReflectedBitsAboveTheWidthAsByteTable)
{
    std::mt19937 random(2000);
    std::vector<unsigned char> data(300);
    for (auto &b : data)
        b = static_cast<unsigned char>(random());
    CRC_Engine byteEngine, engine;
    for (int index = 0; index < CRC_MODEL_COUNT; index++)
    {
        const CRC_Model &model = g_CRC_Models[index];
        if (!model.bRefIn || model.bWidth == 32)
            continue;
        CRC_PrepareEngine(&byteEngine, &model, CRC_ENGINE_BYTE);
        for (uint32_t length : {1u, 3u, 15u, 16u, 17u, 40u, 64u, 79u, 128u, 300u})
        {
            const uint32_t reg = static_cast<uint32_t>(random()) | ~testutil::WidthMask(model.bWidth);
            const uint32_t byTable = CRC_Update(&byteEngine, reg, data.data(), length);
            for (int limit = CRC_ENGINE_SLICE; limit < CRC_ENGINE_COUNT; limit++)
            {
                if (!CRC_CpuHasEngine(limit))
                    continue;  // reported by EngineOnThisCpu
                CRC_PrepareEngine(&engine, &model, limit);
                EXPECT_EQ(CRC_Update(&engine, reg, data.data(), length), byTable)
                    << model.szName << " length " << length << " with " << CRC_EngineName(engine.nEngine);
            }
        }
    }
}

std::string TestName(const testing::TestParamInfo<int> &info)
{
    std::string name;
    for (const char *p = g_CRC_Models[info.param].szName; *p; p++)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EngineTest, testing::Range(0, static_cast<int>(CRC_MODEL_COUNT)), TestName);

// Which engines this processor runs; an engine it lacks is skipped in the
// tests above, and said so here.
class EngineOnThisCpu : public testing::TestWithParam<int>
{
};

TEST_P(EngineOnThisCpu, ReflectedCrc32ReachesIt)
{
    const int limit = GetParam();
    if (!CRC_CpuHasEngine(limit))
        GTEST_SKIP() << "this processor lacks what the " << CRC_EngineName(limit) << " engine needs";
    const CRC_Model *model = nullptr;
    ASSERT_EQ(CRC_FindModel("CRC-32", &model), 1);
    CRC_Engine engine;
    CRC_PrepareEngine(&engine, model, limit);
    EXPECT_EQ(engine.nEngine, limit);
}

std::string EngineName(const testing::TestParamInfo<int> &param)
{
    std::string name;
    for (const char *p = CRC_EngineName(param.param); *p; p++)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineOnThisCpu, testing::Range(0, static_cast<int>(CRC_ENGINE_COUNT)), EngineName);

}  // namespace
