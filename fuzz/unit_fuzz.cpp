// The table maker's whole run (RunTableMaker) with options drawn from the
// fuzz input: one model of each update expression the unit can hold, -ir,
// the table's and the function's names, -hn, -le, -cs, and now and then
// --version alone, writing into a temporary folder. The unit, its line
// ends put back to CR by the reference (every line end of the file must be
// the one -le chose), must be the text the tests expect for those names
// and that style, with the table from a bit-at-a-time reference: with -cs
// iso no ";" after the function and an 8-bit register not shifted by 8.
// The header, its line ends put back to LF, names the model's width and
// check value. An old unit is replaced; --version answers with the
// program's name and version and writes nothing.
#include <unistd.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "numbertext.h"
#include "pellik/pellik.h"
#include "runfiles.h"
#include "testutil.h"
#include "texts.h"
#include "tooltexts.h"

using namespace pellik;

namespace {

std::string g_unit;
std::string g_header;

// The models whose units the tests know line by line: each update
// expression the table maker writes, 8, 16 and 32 bits.
const char *const kModels[] = {"CRC-32", "CRC-8", "CRC-8/MAXIM", "CRC-16/XMODEM", "CRC-32/BZIP2"};

// Table and function names: the defaults, and others.
const char *const kNames[][2] = {{"g_CRC_Table", "CRC_Make"}, {"g_Table", "Update"}, {"tbl", "crc_x"}};

// The header's lines that give the model, from the header's file name
// ("crc.h": CRC_): its width and its check value.
std::string HeaderModelLines(const testutil::CatalogueModel &model)
{
    return testutil::Format("\n#define CRC_WIDTH %u\n", model.width) + "#define CRC_START " +
           testutil::Format("0x%X\n#define CRC_XOROUT 0x%X\n#define CRC_CHECK 0x%X\n",
                            testutil::RegisterStart(model, model.init), model.xorout, model.check);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    MakeRunFolder();
    g_unit = RunFile("crc.c");
    g_header = RunFile("crc.h");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const char *model = kModels[fdp.ConsumeIntegralInRange<size_t>(0, std::size(kModels) - 1)];
    bool items = fdp.ConsumeBool();
    unsigned itemsInRow = items ? fdp.ConsumeIntegralInRange<unsigned>(1, 255) : 8;
    int itemsForm = fdp.ConsumeIntegralInRange<int>(0, NUMBER_FORMS - 1);
    size_t names = fdp.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1);
    bool oldUnit = fdp.ConsumeBool();
    TextKeys keys = DrawTextKeys(fdp);

    const std::string old = "an old unit\r";
    if (oldUnit)
        testutil::WriteFile(g_unit, old);
    else
        remove(g_unit.c_str());
    remove(g_header.c_str());

    std::vector<std::string> args = {"pellik", "-un", g_unit, "-ct", model};
    if (items)
        args.insert(args.end(), {"-ir", NumberText(itemsForm, itemsInRow)});
    if (names != 0)
        args.insert(args.end(), {"-an", kNames[names][0], "-fn", kNames[names][1]});
    int status = RunWithTextKeys(RunTableMaker, "pellik", args, keys, g_header);

    // The version alone has written nothing.
    if (keys.version)
    {
        Check(oldUnit ? testutil::ReadFile(g_unit) == old : access(g_unit.c_str(), F_OK) != 0);
        return 0;
    }
    Check(status == 0);

    std::string unit;
    Check(UndoLineEnds(testutil::ReadFile(g_unit), keys.lineEnds, "\r", &unit));
    testutil::UnitNames expected = testutil::Named(g_unit, kNames[names][0], kNames[names][1], itemsInRow);
    Check(testutil::GeneratedMismatch(unit, testutil::ExpectedUnit(model, expected, keys.cStyle == 2)).empty());

    if (keys.header)
    {
        std::string headerText;
        Check(ReadHeader(g_header, keys.lineEnds, &headerText));
        Check(headerText.find(HeaderModelLines(testutil::Model(model))) != std::string::npos);
    }
    else
        Check(access(g_header.c_str(), F_OK) != 0);
    return 0;
}
