// The CRC model library against the published parametrised models and a
// bit-at-a-time reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "crc/crc.h"
#include "crc/crc_internal.h"
#include "cmdline/helppage.h"
#include "catalogue.h"
#include "cases.h"
#include "testutil.h"

namespace {

// The array holds ten bytes, the last one the literal's closing NUL, so the length is a constant
// of its own: a run over sizeof would take the NUL in and give another CRC.
const unsigned char kCheckText[] = "123456789";
const uint32_t kCheckLength = 9;

// The published definition of each model, in catalogue order.
using PublishedModel = testutil::CatalogueModel;
const PublishedModel *const kPublished = testutil::kCatalogue;
// Both tables are read with the same index below, but this compares only their sizes. A record in
// the wrong place still compiles; CrcLookup finds it at run time.
static_assert(static_cast<int>(testutil::kCatalogueSize) == static_cast<int>(CRC_MODEL_COUNT), "45 models");

// The reference is to the library's own record, so callers may compare its address. A function
// that returns a value can't use ASSERT, so the pointer starts at the first record: after a failed
// lookup the test is marked failed but still goes on with a valid model.
const CRC_Model &ModelByName(const char *name)
{
    const CRC_Model *model = &g_CRC_Models[0];
    EXPECT_EQ(CRC_FindModel(name, &model), 1) << name;
    return *model;
}

// The library's register after running the data from init, masked to the
// width (only those bits are defined). Cuts into blocks and every engine:
// crc_engine_test.
uint32_t TableCrc(const CRC_Model &model, uint32_t init, const unsigned char *data, uint32_t length)
{
    CRC_Engine engine;
    CRC_PrepareEngine(&engine, &model, CRC_NO_ENGINE_LIMIT);
    // init is given in normal form, and CRC_StartValue turns it round for a reflected model. The
    // final XOR is not applied here, so results compare with a bare register, not with dwCheck.
    return CRC_Update(&engine, CRC_StartValue(init, &model), data, length) & testutil::WidthMask(model.bWidth);
}

// The parameters come from the library's record, not from kPublished, so a wrong field in the
// record changes this result too. Like TableCrc it leaves out the final XOR.
uint32_t Reference(const CRC_Model &model, uint32_t init, const unsigned char *data, size_t length)
{
    return testutil::BitwiseCrc(model.bWidth, model.dwPoly, init, model.bRefIn != 0, data, length);
}

// Each record's own parameters, run bit by bit over the check text, give
// the published check value, and the record carries that value: a wrong
// width, polynomial, start value, bit order or final XOR shows here. The
// names and their order: CrcLookup.
TEST(Catalogue, RecordsGiveThePublishedCheckValues)
{
    for (int i = 0; i < CRC_MODEL_COUNT; i++)
    {
        const CRC_Model &got = g_CRC_Models[i];
        const uint32_t published = kPublished[i].check;
        SCOPED_TRACE(got.szName);
        EXPECT_EQ((Reference(got, got.dwInit, kCheckText, kCheckLength) ^ got.dwXorOut) &
                      testutil::WidthMask(got.bWidth),
                  published);
        EXPECT_EQ(got.dwCheck, published);
        EXPECT_EQ(got.bRefOut, got.bRefIn) << "the reflected update rule goes with the reflected table";
    }
}

// Per model: the table-driven register against the bit-at-a-time reference.
class ModelTest : public testing::TestWithParam<int>
{
protected:
    // Members are initialised in the order they are declared, and mask reads model, so model must
    // stay first.
    const CRC_Model &model = g_CRC_Models[GetParam()];
    uint32_t mask = testutil::WidthMask(model.bWidth);
};

TEST_P(ModelTest, CheckValueFromBitwiseReference)
{
    uint32_t reference = Reference(model, model.dwInit, kCheckText, kCheckLength);
    EXPECT_EQ((reference ^ model.dwXorOut) & mask, model.dwCheck);
    // The line above ties the reference to the check value and this one ties the engine to the
    // reference. Only the engine's side is masked here, so the reference must come back with no
    // bits above the width.
    EXPECT_EQ(TableCrc(model, model.dwInit, kCheckText, kCheckLength), reference);
}

TEST_P(ModelTest, StartValueIsTheCataloguesRegisterStartAndZeroLengthKeepsIt)
{
    const PublishedModel &published = kPublished[GetParam()];
    uint32_t start = CRC_StartValue(model.dwInit, &model);
    EXPECT_EQ(start, testutil::RegisterStart(published, published.init));
    CRC_Engine engine;
    CRC_PrepareEngine(&engine, &model, CRC_NO_ENGINE_LIMIT);
    // Compared without the mask: with no bytes to run, the whole 32-bit register must come back,
    // not just the model's bits.
    EXPECT_EQ(CRC_Update(&engine, start, kCheckText, 0), start);
}

TEST_P(ModelTest, TableEntriesAreMaskedToWidth)
{
    CRC_Engine engine;
    ASSERT_EQ(CRC_PrepareEngine(&engine, &model, CRC_NO_ENGINE_LIMIT), 1);
    // The engine points at the caller's record instead of holding a copy, so the record must
    // outlive the engine.
    EXPECT_EQ(engine.pModel, &model);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(engine.dwTable[i] & ~mask, 0u) << model.szName << " entry " << i;
}

// Test names may hold only letters, digits and underscores, and must differ within the suite:
// "CRC-16/MODBUS" becomes "crc_16_modbus". Two models that differ only in case or punctuation
// would clash.
std::string TestName(const testing::TestParamInfo<int> &info)
{
    std::string name;
    for (const char *p = g_CRC_Models[info.param].szName; *p; p++)
        name += std::isalnum((unsigned char)*p) ? (char)std::tolower((unsigned char)*p) : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ModelTest, testing::Range(0, (int)CRC_MODEL_COUNT), TestName);

// Published entries of the byte tables.
TEST(CrcTable, ReferenceEntries)
{
    // Some entries show the polynomial itself. In a normal table that is entry 1, whose single bit
    // leaves at the eighth shift: 0x1021 for CRC-16/XMODEM. In a reflected table it is entry 128,
    // bit-reversed: 0xEDB88320 for CRC-32.
    struct Entry
    {
        const char *model;
        int index;
        uint32_t value;
    } entries[] = {
        {"CRC-32", 1, 0x77073096},      {"CRC-32", 128, 0xEDB88320},  {"CRC-32", 255, 0x2D02EF8D},
        {"CRC-32/BZIP2", 1, 0x04C11DB7}, {"CRC-24", 1, 0x864CFB},      {"CRC-16/XMODEM", 1, 0x1021},
        {"CRC-16/XMODEM", 255, 0x1EF0}, {"CRC-8", 1, 0x07},           {"CRC-8", 255, 0xF3},
    };
    for (const Entry &e : entries)
    {
        CRC_Engine engine;
        ASSERT_EQ(CRC_PrepareEngine(&engine, &ModelByName(e.model), CRC_NO_ENGINE_LIMIT), 1);
        EXPECT_EQ(engine.dwTable[e.index], e.value) << e.model << " entry " << e.index;
    }
}

TEST(CrcRegister, ReferenceRunsOverCheckText)
{
    // Results are registers before the final XOR: 0x340BC6D9 for CRC-32 is the familiar 0xCBF43926
    // with every bit inverted. The two MODBUS runs differ only in the start value, so one that is
    // ignored shows.
    struct Run
    {
        const char *model;
        uint32_t init, result;
    } runs[] = {
        {"CRC-32", 0xFFFFFFFF, 0x340BC6D9},   {"CRC-16/MODBUS", 0xFFFF, 0x4B37},
        {"CRC-16/MODBUS", 0, 0xBB3D},         {"CRC-16/CCITT-FALSE", 0xFFFF, 0x29B1},
        {"CRC-16/XMODEM", 0, 0x31C3},         {"CRC-16/RIELLO", 0xB2AA, 0x63D0},
    };
    for (const Run &r : runs)
        EXPECT_EQ(TableCrc(ModelByName(r.model), r.init, kCheckText, kCheckLength), r.result)
            << r.model << " from 0x" << std::hex << r.init;
}

TEST(CrcRegister, ReflectedStartValue)
{
    // This start value is not its own mirror image, as 0 and 0xFFFF are, so a missing reflection
    // shows: 1011 0010 1010 1010 read backwards is 0101 0101 0100 1101, 0x554D.
    const CRC_Model &riello = ModelByName("CRC-16/RIELLO");
    EXPECT_EQ(CRC_StartValue(0xB2AA, &riello), 0x554Du);
    // A normal-rule model starts from the value as given.
    EXPECT_EQ(CRC_StartValue(0xB2AA, &ModelByName("CRC-16/XMODEM")), 0xB2AAu);
}

TEST(CrcRegister, NoModelChangesNothing)
{
    CRC_Engine engine;
    CRC_PrepareEngine(&engine, &ModelByName("CRC-32"), CRC_NO_ENGINE_LIMIT);
    // A copy, since the refused call below gets the same engine and could overwrite its table in
    // place.
    const std::vector<uint32_t> before(engine.dwTable, engine.dwTable + 256);
    EXPECT_EQ(CRC_PrepareEngine(&engine, nullptr, CRC_NO_ENGINE_LIMIT), 0);
    EXPECT_EQ(engine.pModel, &ModelByName("CRC-32"));
    EXPECT_EQ(std::vector<uint32_t>(engine.dwTable, engine.dwTable + 256), before);
    // Without a usable engine the result is 0, not the register passed in. A caller can't tell
    // that from a real register of 0.
    EXPECT_EQ(CRC_Update(nullptr, 0x1234, kCheckText, kCheckLength), 0u);
    // The braces matter: they zero the engine, so its model pointer is null. Without them its
    // fields would be indeterminate.
    const CRC_Engine unprepared{};
    EXPECT_EQ(CRC_Update(&unprepared, 0x1234, kCheckText, kCheckLength), 0u);
}

// Engines of different models side by side: each runs on its own tables,
// whichever was prepared last, cut into blocks in turn.
TEST(CrcRegister, EnginesOfTwoModelsKeepTheirOwnTables)
{
    const char *const names[] = {"CRC-32", "CRC-16/XMODEM", "CRC-8/MAXIM"};
    CRC_Engine engines[3];
    uint32_t regs[3];
    for (int i = 0; i < 3; i++)
    {
        CRC_PrepareEngine(&engines[i], &ModelByName(names[i]), CRC_NO_ENGINE_LIMIT);
        regs[i] = CRC_StartValue(engines[i].pModel->dwInit, engines[i].pModel);
    }
    // Blocks outside, engines inside, so the engines alternate after every three bytes. The step
    // must divide kCheckLength (here 123, 456, 789), or the last block would read past the text.
    for (uint32_t at = 0; at < kCheckLength; at += 3)
        for (int i = 0; i < 3; i++)
            regs[i] = CRC_Update(&engines[i], regs[i], kCheckText + at, 3);
    for (int i = 0; i < 3; i++)
    {
        const CRC_Model &model = *engines[i].pModel;
        EXPECT_EQ(CRC_CatalogueValue(regs[i], &model), model.dwCheck) << names[i];
    }
}

TEST(CrcReflect, Values)
{
    // Bits above the width are dropped: 0xFFFF0001 over 16 bits keeps 0x0001 and gives 0x8000.
    // Width 0 leaves nothing, and 0x6 over 3 bits turns 110 into 011.
    struct Case
    {
        uint32_t value;
        unsigned width;
        uint32_t result;
    } cases[] = {
        {0x01, 8, 0x80},           {0xB2AA, 16, 0x554D},         {0xFFFF0001, 16, 0x8000},
        {0x04C11DB7, 32, 0xEDB88320}, {0x864CFB, 24, 0xDF3261},  {0x1, 32, 0x80000000},
        {0xFFFFFFFF, 0, 0},        {0x6, 3, 0x3},                {0xA5, 1, 0x1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CRC_Reflect(c.value, c.width), c.result) << std::hex << c.value << " over " << std::dec
                                                            << c.width;
}

// A name found gives its own record; one not found leaves the caller's
// pointer as it was.
TEST(CrcLookup, FindModelMatchesWholeNameExactly)
{
    struct Case
    {
        const char *name;
        int found;
    } cases[] = {
        {"CRC-32", 1},  {"crc-32", 0},       {"CRC-32 ", 0},   {" CRC-32", 0},       {"CRC-3", 0},
        {"CRC-32C", 1}, {"CRC UNKONOWN", 0}, {"", 0},          {"CRC-8", 1},         {"CRC-32/XFER", 1},
        {nullptr, 0},
    };
    // The address of a local record matches neither null nor a library record, so any write to the
    // pointer on a failed lookup is noticed.
    const CRC_Model untouched = {};
    for (const Case &c : cases)
    {
        const CRC_Model *model = &untouched;
        // Building a std::string from a null pointer is undefined, so the null case gets its own
        // text.
        const std::string what = c.name != nullptr ? '"' + std::string(c.name) + '"' : "null";
        EXPECT_EQ(CRC_FindModel(c.name, &model), c.found) << what;
        if (c.found)
            EXPECT_STREQ(model->szName, c.name) << what;
        else
            EXPECT_EQ(model, &untouched) << what;
    }
    for (int i = 0; i < CRC_MODEL_COUNT; i++)
    {
        const CRC_Model *model = nullptr;
        EXPECT_EQ(CRC_FindModel(kPublished[i].name, &model), 1);
        // Comparing addresses checks the order as well: the published name at index i must lead to
        // the library's record i.
        EXPECT_EQ(model, &g_CRC_Models[i]) << kPublished[i].name;
    }
}

TEST(CrcLookup, OnlyCrcIsTheHelpTopic)
{
    EXPECT_EQ(FindHelpTopic("crc"), 1);
    for (const char *word : {"-crc", "CRC", "crc ", "", "cr"})
        EXPECT_EQ(FindHelpTopic(word), 0) << '"' << word << '"';
    EXPECT_EQ(FindHelpTopic(nullptr), 0);
}

TEST(CrcHelp, PageListsEveryModelInColumns)
{
    std::string page = testutil::CaptureStdout(ShowCrcHelp);
    testutil::ExpectCrcPage(page);
    // One row pinned to the byte, tabs and CR LF included. Hexadecimal is lower case without
    // leading zeros, so the polynomial 0x04C11DB7 reads 0x4c11db7.
    EXPECT_NE(page.find("\r\nN: CRC-32 \t\tP: 0x4c11db7 \tI: 0xffffffff \tX: 0xffffffff\r\n"), std::string::npos);
}

}  // namespace
