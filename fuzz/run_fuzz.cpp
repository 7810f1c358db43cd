// The converter's whole run (RunConverter) over source bytes and options
// drawn from the fuzz input, writing into a temporary folder. Every run is
// checked against a layout worked out here: a run that succeeds has written
// an array whose values, read back from the file (a list of numbers, string
// literals, with -af binary the file's bytes themselves, or with -af ihex
// and -af srec the data of records whose every line is checked: start,
// digits, checksum, type, the address from -ba on), are the source
// bytes, then the fill, with -lp the length of the check range at its place
// (in the -co order), and the CRC bytes of a bit-at-a-time reference over
// the check range (-cb, -ce) with the CRC's own bytes skipped, stored at -cp
// or after the data, low byte first or with -co high high byte first (in
// the catalogue form, -cf catalogue, from the model's start value unless
// -ci is given and with the final XOR applied); the comment block ends in
// the offsets where those keys apply; with -hn the header gives the
// array's size; with -le every line of the C file, the flash file and the
// header ends as chosen (the text read after the reference has put each
// file's own ends back: CR in C, CR LF in flash files, LF in the header),
// the raw image's bytes untouched; with -cs iso an array of no bytes in
// C is refused; a run refused for its array size or its layout or its
// addresses or that empty array has left no file (and an old target as it
// was); --version alone answers with the program's name and version;
// nothing else may happen.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "numbertext.h"
#include "ostrel/ostrel.h"
#include "runfiles.h"
#include "testutil.h"
#include "texts.h"

using namespace ostrel;

namespace {

std::string g_source;
std::string g_target;
std::string g_header;

// The value of a hexadecimal digit as the converter writes it (upper
// case), or -1.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// How a text form writes its rows: what starts a row (up to the first
// value), what ends it, and a value's text around its two digits.
struct TextForm
{
    std::string rowStart;
    std::string rowEnd;
    std::string before;  // before the digits
    std::string after;   // after them
    std::string end;     // from "};" to the end block
};

const TextForm kList = {"\r\t", "", "0x", ", ", "\r};\r\r"};
const TextForm kString = {"\r\t\"", "\"", "\\x", "",
                          "\r};\r#if defined(__clang__)\r#pragma clang diagnostic pop\r#elif defined(__GNUC__)\r"
                          "#pragma GCC diagnostic pop\r#endif\r\r"};

// Reads one value's text at *pos into *value.
bool ReadItem(const std::string &text, const TextForm &form, size_t *pos, uint8_t *value)
{
    size_t length = form.before.size() + 2 + form.after.size();
    if (*pos + length > text.size() || text.compare(*pos, form.before.size(), form.before) != 0 ||
        text.compare(*pos + form.before.size() + 2, form.after.size(), form.after) != 0)
        return false;
    int high = HexDigit(text[*pos + form.before.size()]);
    int low = HexDigit(text[*pos + form.before.size() + 1]);
    if (high < 0 || low < 0)
        return false;
    *value = (uint8_t)(high * 16 + low);
    *pos += length;
    return true;
}

// One row of up to itemsInRow values at *pos, after its start; the number
// read.
uint32_t ReadRow(const std::string &text, const TextForm &form, uint32_t itemsInRow, size_t *pos,
                 std::vector<uint8_t> *values)
{
    uint32_t inRow = 0;
    uint8_t value = 0;
    while (inRow < itemsInRow && ReadItem(text, form, pos, &value))
    {
        values->push_back(value);
        inRow++;
    }
    if (text.compare(*pos, form.rowEnd.size(), form.rowEnd) != 0)
        return 0;
    *pos += form.rowEnd.size();
    return inRow;
}

// The array's values read back from the generated file: the declaration,
// rows of itemsInRow values (the last one shorter), the CRC block when
// crcBytes > 0, the closing lines. False when anything is out of place.
bool ReadBackArray(const std::string &text, const TextForm &form, uint32_t itemsInRow, uint32_t crcBytes,
                   std::vector<uint8_t> *values)
{
    const std::string declaration = "unsigned char g_chData[";
    size_t pos = text.find(declaration);
    if (pos == std::string::npos)
        return false;
    pos += declaration.size();
    size_t declared = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        declared = declared * 10 + (size_t)(text[pos++] - '0');
    if (text.compare(pos, 7, "] = \r{\r") != 0)
        return false;
    pos += 7;

    const std::string rowStart = form.rowStart + form.before;
    bool shortRowSeen = false;
    while (text.compare(pos, rowStart.size(), rowStart) == 0)
    {
        if (shortRowSeen)
            return false;
        pos += form.rowStart.size();
        uint32_t inRow = ReadRow(text, form, itemsInRow, &pos, values);
        if (inRow == 0)
            return false;
        shortRowSeen = inRow < itemsInRow;
    }
    if (crcBytes > 0)
    {
        const std::string crcBlock = "\r\r\t/* CRC value */" + form.rowStart;
        if (text.compare(pos, crcBlock.size(), crcBlock) != 0)
            return false;
        pos += crcBlock.size();
        if (ReadRow(text, form, crcBytes, &pos, values) != crcBytes)
            return false;
    }
    const std::string end = form.end + testutil::kCommentOpen + testutil::kCommentClose;
    return text.compare(pos, std::string::npos, end) == 0 && declared == values->size();
}

// The bytes of one record's line from *pos: its digits after the
// szStart characters up to CR LF, read as bytes. False when a digit is
// not an upper-case hexadecimal one or the line does not end.
bool ReadRecordBytes(const std::string &text, size_t start, size_t *pos, std::vector<uint8_t> *bytes)
{
    size_t end = text.find("\r\n", *pos);
    if (end == std::string::npos || (end - *pos) < start || (end - *pos - start) % 2 != 0)
        return false;
    bytes->clear();
    for (size_t i = *pos + start; i < end; i += 2)
    {
        int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes->push_back((uint8_t)(high * 16 + low));
    }
    *pos = end + 2;
    return true;
}

// The image read back from Intel HEX: data records of at most itemsInRow
// bytes at the addresses from base on, none across a 64 KiB boundary, an
// extended linear address record exactly where the upper 16 bits change
// (before the first record only when they are not 0), every checksum
// right, the end-of-file record last.
bool ReadBackIntelHex(const std::string &text, uint32_t base, uint32_t itemsInRow, std::vector<uint8_t> *values)
{
    std::vector<uint8_t> bytes;
    uint64_t next = base;
    uint32_t upper = 0;
    bool upperDue = (base >> 16) != 0;
    for (size_t pos = 0; pos < text.size();)
    {
        if (text[pos] != ':' || !ReadRecordBytes(text, 1, &pos, &bytes) || bytes.size() < 5 ||
            bytes[0] != bytes.size() - 5)
            return false;
        uint8_t sum = 0;
        for (uint8_t b : bytes)
            sum = (uint8_t)(sum + b);
        uint32_t address = (uint32_t)bytes[1] << 8 | bytes[2];
        if (sum != 0 || (bytes[3] != 0 && address != 0))
            return false;
        if (bytes[3] == 1)
            return pos == text.size() && bytes[0] == 0;
        if (bytes[3] == 4)
        {
            if (bytes[0] != 2 || !upperDue)
                return false;
            upper = (uint32_t)bytes[4] << 8 | bytes[5];
            upperDue = false;
            continue;
        }
        uint32_t count = bytes[0];
        if (bytes[3] != 0 || upperDue || count == 0 || count > itemsInRow || ((uint64_t)upper << 16 | address) != next ||
            address + count > 0x10000)
            return false;
        values->insert(values->end(), bytes.begin() + 4, bytes.end() - 1);
        next += count;
        upperDue = (next & 0xFFFF) == 0;
    }
    return false;
}

// The image read back from S-records: S0 with the target's file name, data
// records of the one type the last address needs (an empty image's base)
// and at most itemsInRow bytes, the count record, the matching terminator
// with the address 0, every checksum right.
bool ReadBackSRecords(const std::string &text, const std::string &name, uint32_t base, uint32_t itemsInRow,
                      uint32_t total, std::vector<uint8_t> *values)
{
    uint64_t last = (uint64_t)base + (total > 0 ? total - 1 : 0);
    uint32_t addressBytes = last <= 0xFFFF ? 2 : last <= 0xFFFFFF ? 3 : 4;
    std::vector<uint8_t> bytes;
    uint64_t next = base;
    uint32_t records = 0;
    bool counted = false;
    for (size_t pos = 0; pos < text.size();)
    {
        char type = text.compare(pos, 1, "S") == 0 && pos + 1 < text.size() ? text[pos + 1] : 0;
        if (!ReadRecordBytes(text, 2, &pos, &bytes) || bytes.size() < 2 || bytes[0] != bytes.size() - 1)
            return false;
        uint8_t sum = 0;
        for (uint8_t b : bytes)
            sum = (uint8_t)(sum + b);
        if (sum != 0xFF)
            return false;
        uint32_t widthOf = type >= '1' && type <= '3' ? (uint32_t)(type - '1' + 2)
                         : type >= '7' && type <= '9' ? (uint32_t)('9' - type + 2)
                         : type == '6' ? 3 : 2;
        if (bytes.size() < widthOf + 2)
            return false;
        uint64_t address = 0;
        for (uint32_t i = 0; i < widthOf; i++)
            address = address << 8 | bytes[1 + i];
        std::vector<uint8_t> data(bytes.begin() + 1 + widthOf, bytes.end() - 1);
        if (type == '0')
        {
            if (pos != bytes.size() * 2 + 4 || address != 0 || std::string(data.begin(), data.end()) != name)
                return false;
        }
        else if (type >= '1' && type <= '3')
        {
            if (counted || widthOf != addressBytes || data.empty() || data.size() > itemsInRow || address != next)
                return false;
            values->insert(values->end(), data.begin(), data.end());
            next += data.size();
            records++;
        }
        else if (type == '5' || type == '6')
        {
            if (counted || !data.empty() || address != records || (type == '5') != (records <= 0xFFFF))
                return false;
            counted = true;
        }
        else if (type >= '7' && type <= '9')
            return pos == text.size() && widthOf == addressBytes && address == 0 && data.empty() &&
                   counted == (records <= 0xFFFFFF);
        else
            return false;
    }
    return false;
}

// The header's size line, from the header's file name: "#define
// TARGET_SIZE <bytes>" and its LF.
std::string HeaderSizeLine(uint32_t total)
{
    char line[64];
    snprintf(line, sizeof(line), "\n#define TARGET_SIZE %u\n", (unsigned)total);
    return line;
}

// The keys of the fixed places, in the order they are drawn.
enum { KEY_CP, KEY_CB, KEY_CE, KEY_LP, FIXED_KEYS };
const char *const kFixedKeys[FIXED_KEYS] = {"-cp", "-cb", "-ce", "-lp"};

// One drawn key of the fixed places: not given (mode 0), a place inside
// the array (1), near one of its edges (2) or any 32-bit value (3). Its
// value is worked out once the array's size is known.
struct FixedDraw
{
    int mode = 0;
    uint32_t random = 0;
    int form = 0;
};

uint32_t FixedValue(const FixedDraw &draw, uint32_t total, uint32_t crcBytes)
{
    switch (draw.mode)
    {
    case 1: return draw.random % (total + 1);
    case 2:
    {
        const uint32_t edges[] = {0, total, total - crcBytes, total - 4};
        return edges[draw.random % 4] + (draw.random >> 8) % 11 - 5;
    }
    default: return draw.random;
    }
}

// The array's layout as the command line asks for it.
struct Layout
{
    uint32_t total = 0;    // bytes in the array
    uint32_t dataEnd = 0;  // the end of the data area: where an appended CRC starts
    uint32_t crcAt = 0;    // the first of the CRC's bytes (with a model)
    uint32_t begin = 0;    // the check range, begin up to, not including, end
    uint32_t end = 0;
    bool length = false;   // -lp: the length field at lengthAt
    uint32_t lengthAt = 0;
};

// The first layout refusal that applies, or null; crcBytes is 0 without
// a model.
const char *LayoutRefusal(const Layout &layout, uint32_t crcBytes)
{
    uint64_t crcEnd = (uint64_t)layout.crcAt + crcBytes;
    uint64_t lengthEnd = (uint64_t)layout.lengthAt + 4;
    if (crcBytes > 0 && crcEnd > layout.total)
        return "-Program error: CRC position is outside the array!\r\n";
    if (layout.length && lengthEnd > layout.total)
        return "-Program error: Length position is outside the array!\r\n";
    if (crcBytes > 0 && layout.length && layout.crcAt < lengthEnd && layout.lengthAt < crcEnd)
        return "-Program error: The CRC and the length overlap!\r\n";
    if (layout.begin >= layout.end || layout.end > layout.dataEnd)
        return "-Program error: Check range is outside the data!\r\n";
    uint64_t first = layout.crcAt > layout.begin ? layout.crcAt : layout.begin;
    uint64_t last = crcEnd < layout.end ? crcEnd : layout.end;
    uint64_t inside = last > first ? last - first : 0;
    if (crcBytes > 0 && inside > 0 && inside < crcBytes)
        return "-Program error: The CRC lies across an end of the check range!\r\n";
    return nullptr;
}

// The last lines of the comment block where the keys of the fixed places
// apply: every value in effect.
std::string FixedPlaceLines(const Layout &layout, bool crc)
{
    char line[64];
    std::string lines;
    if (crc)
    {
        snprintf(line, sizeof(line), "CRC position: 0x%X;\r", (unsigned)layout.crcAt);
        lines += line;
    }
    snprintf(line, sizeof(line), "Check begin: 0x%X;\rCheck end: 0x%X;\r", (unsigned)layout.begin,
             (unsigned)layout.end);
    lines += line;
    if (layout.length)
    {
        snprintf(line, sizeof(line), "Length position: 0x%X;\r", (unsigned)layout.lengthAt);
        lines += line;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The converter's console goes to a file, for the refusals' messages.
    MakeRunFolder();
    g_source = RunFile("source.bin");
    g_target = RunFile("target.c");
    g_header = RunFile("target.h");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    uint8_t options = fdp.ConsumeIntegral<uint8_t>();
    uint32_t itemsInRow = (options & 1) ? fdp.ConsumeIntegralInRange<uint32_t>(1, 255) : 16;
    int modelIndex = fdp.ConsumeIntegralInRange<int>(0, CRC_MODEL_COUNT);  // 0: no CRC, n: model n - 1
    uint32_t crcIni = (options & 2) ? fdp.ConsumeIntegral<uint32_t>() : 0;
    uint32_t fill = (options & 4) ? fdp.ConsumeIntegral<uint8_t>() : 0;
    int sizeMode = (options >> 3) & 3;  // 0: no -as, 1: room to spare, 2: exact, 3: short by up to 4
    // Now and then a large fill, so that the array spans several of the
    // converter's blocks.
    uint32_t sizeDelta = fdp.ConsumeIntegralInRange<uint32_t>(0, (options & 0xC0) == 0xC0 ? 20000 : 600);
    int crcForm = fdp.ConsumeIntegralInRange<int>(0, 2);  // 0: no -cf, 1: register, 2: catalogue
    // 0: no -af, 1: list, 2: string, 3: binary, 4: ihex, 5: srec
    int arrayForm = fdp.ConsumeIntegralInRange<int>(0, 5);
    // -ba: not given, or near the addresses where the records change (64 KiB
    // and 16 MiB boundaries, the end of 4 GiB), or any.
    int baseMode = fdp.ConsumeIntegralInRange<int>(0, 4);
    uint32_t baseRandom = fdp.ConsumeIntegral<uint32_t>();
    int baseForm = fdp.ConsumeIntegralInRange<int>(0, NUMBER_FORMS - 1);
    int crcOrder = fdp.ConsumeIntegralInRange<int>(0, 2);  // 0: no -co, 1: low, 2: high
    int forms[4];
    for (int &form : forms)
        form = fdp.ConsumeIntegralInRange<int>(0, NUMBER_FORMS - 1);
    // The keys of the fixed places, each given one time in four, and an
    // old target the run must leave alone when it refuses.
    FixedDraw draws[FIXED_KEYS];
    for (FixedDraw &draw : draws)
    {
        draw.mode = fdp.ConsumeIntegralInRange<int>(0, 7);
        draw.mode = draw.mode < 6 ? 0 : draw.mode - 5 + (draw.mode == 7 && fdp.ConsumeBool());
        if (draw.mode != 0)
        {
            draw.random = fdp.ConsumeIntegral<uint32_t>();
            draw.form = fdp.ConsumeIntegralInRange<int>(0, NUMBER_FORMS - 1);
        }
    }
    bool oldTarget = fdp.ConsumeBool();
    TextKeys keys = DrawTextKeys(fdp);
    std::vector<uint8_t> source = fdp.ConsumeRemainingBytes<uint8_t>();

    const CRC_Model *model = modelIndex > 0 ? &g_CRC_Models[modelIndex - 1] : nullptr;
    uint32_t crcBytes = model != nullptr ? model->bWidth / 8u : 0;
    uint32_t needed = (uint32_t)source.size() + crcBytes;
    uint32_t arraySize = 0;
    if (sizeMode == 1)
        arraySize = needed + sizeDelta;
    else if (sizeMode == 2)
        arraySize = needed;
    else if (sizeMode == 3)
        arraySize = needed - (sizeDelta % 5 < needed ? sizeDelta % 5 : needed);
    if (sizeMode != 0 && arraySize == 0)
        arraySize = 1;

    // The layout: the keys of the fixed places apply with a model and any
    // of them, or with -lp; -cp needs a model, and with it the CRC takes
    // no room of its own.
    bool given[FIXED_KEYS];
    for (int k = 0; k < FIXED_KEYS; k++)
        given[k] = draws[k].mode != 0;
    bool apply = (model != nullptr && (given[KEY_CP] || given[KEY_CB] || given[KEY_CE])) || given[KEY_LP];
    bool crcPlaced = model != nullptr && given[KEY_CP];
    uint32_t appended = model != nullptr && !crcPlaced ? crcBytes : 0;
    Layout layout;
    layout.total = arraySize != 0 ? arraySize : (uint32_t)source.size() + appended;
    layout.dataEnd = layout.total - (appended < layout.total ? appended : layout.total);
    uint32_t offsets[FIXED_KEYS];
    for (int k = 0; k < FIXED_KEYS; k++)
        offsets[k] = FixedValue(draws[k], layout.total, crcBytes);
    layout.crcAt = crcPlaced ? offsets[KEY_CP] : layout.dataEnd;
    layout.begin = apply && given[KEY_CB] ? offsets[KEY_CB] : 0;
    layout.end = apply && given[KEY_CE] ? offsets[KEY_CE] : layout.dataEnd;
    layout.length = given[KEY_LP];
    layout.lengthAt = offsets[KEY_LP];

    FILE *file = fopen(g_source.c_str(), "wb");
    Check(file != nullptr && fwrite(source.data(), 1, source.size(), file) == source.size() && fclose(file) == 0);
    const std::string old = "an old target\r";
    if (oldTarget)
        testutil::WriteFile(g_target, old);
    else
        remove(g_target.c_str());
    remove(g_header.c_str());

    std::vector<std::string> args = {"ostrel", "-sn", g_source, "-tn", g_target};
    if (options & 1)
        args.insert(args.end(), {"-ir", NumberText(forms[0], itemsInRow)});
    if (model != nullptr)
        args.insert(args.end(), {"-ct", model->szName});
    if (options & 2)
        args.insert(args.end(), {"-ci", NumberText(forms[1], crcIni)});
    if (options & 4)
        args.insert(args.end(), {"-fv", NumberText(forms[2], fill)});
    if (sizeMode != 0)
        args.insert(args.end(), {"-as", NumberText(forms[3], arraySize)});
    if (crcForm != 0)
        args.insert(args.end(), {"-cf", crcForm == 2 ? "catalogue" : "register"});
    const char *const arrayForms[] = {"", "list", "string", "binary", "ihex", "srec"};
    if (arrayForm != 0)
        args.insert(args.end(), {"-af", arrayForms[arrayForm]});
    if (crcOrder != 0)
        args.insert(args.end(), {"-co", crcOrder == 2 ? "high" : "low"});
    for (int k = 0; k < FIXED_KEYS; k++)
        if (given[k])
            args.insert(args.end(), {kFixedKeys[k], NumberText(draws[k].form, offsets[k])});
    const uint32_t kBaseNear[] = {0, 0x10000u, 0x1000000u, 0u - layout.total};
    uint32_t base = baseMode == 4 ? baseRandom : kBaseNear[baseMode] - baseRandom % 300 + 150;
    if (baseMode != 0)
        args.insert(args.end(), {"-ba", NumberText(baseForm, base)});
    else
        base = 0;
    int status = RunWithTextKeys(RunConverter, "ostrel", args, keys, g_header);

    // The version alone has written nothing.
    if (keys.version)
    {
        Check(oldTarget ? testutil::ReadFile(g_target) == old : access(g_target.c_str(), F_OK) != 0);
        return 0;
    }

    // A refused run has written nothing: no file, or the old one as it was.
    const char *refusal = apply ? LayoutRefusal(layout, crcBytes) : nullptr;
    uint64_t lastAddress = (uint64_t)base + (layout.total > 0 ? layout.total - 1 : 0);
    if (refusal == nullptr && arrayForm >= 4 && lastAddress > 0xFFFFFFFFu)
        refusal = "-Program error: The image does not fit below 4 GiB!\r\n";
    uint32_t srecLimit = lastAddress <= 0xFFFF ? 252 : lastAddress <= 0xFFFFFF ? 251 : 250;
    if (refusal == nullptr && arrayForm == 5 && itemsInRow > srecLimit)
        refusal = "-Program error: Too many items in row for an S-record!\r\n";
    if (refusal == nullptr && keys.cStyle == 2 && arrayForm <= 2 && layout.total == 0)
        refusal = "-Program error: An empty array is not ISO C!\r\n";
    bool sizeRefused = arraySize != 0 && arraySize < (uint32_t)source.size() + appended;
    if (sizeRefused || refusal != nullptr)
    {
        Check(status == 1);
        if (oldTarget)
            Check(testutil::ReadFile(g_target) == old);
        else
            Check(access(g_target.c_str(), F_OK) != 0);
        Check(access(g_header.c_str(), F_OK) != 0);
        if (!sizeRefused)
        {
            std::string console = testutil::ReadFile(g_runConsole);
            Check(console.find(std::string(" bytes\r\n") + refusal) != std::string::npos);
            Check(console.find("-Array size") == std::string::npos);
        }
        return 0;
    }
    Check(status == 0);

    // The array: source and fill, the length field, then the CRC of the
    // check range without the CRC's own bytes, at its place or after the
    // data area.
    std::vector<uint8_t> expected = source;
    expected.resize(layout.dataEnd, (uint8_t)fill);
    bool highFirst = crcOrder == 2;
    if (layout.length)
        for (uint32_t i = 0; i < 4; i++)
            expected[layout.lengthAt + i] = (uint8_t)((layout.end - layout.begin) >> (8 * (highFirst ? 3 - i : i)));
    bool catalogue = model != nullptr && crcForm == 2;
    if (model != nullptr)
    {
        std::vector<uint8_t> covered;
        for (uint32_t i = layout.begin; i < layout.end; i++)
            if (i < layout.crcAt || i >= layout.crcAt + crcBytes)
                covered.push_back(expected[i]);
        uint32_t start = catalogue && !(options & 2) ? model->dwInit : crcIni;
        uint32_t crc = testutil::BitwiseCrc(model->bWidth, model->dwPoly, start, model->bRefIn != 0,
                                            covered.data(), covered.size());
        if (catalogue)
            crc ^= model->dwXorOut;
        expected.resize(layout.total);
        for (uint32_t i = 0; i < crcBytes; i++)
            expected[layout.crcAt + i] = (uint8_t)(crc >> (8 * (highFirst ? crcBytes - 1 - i : i)));
    }

    // The header, its own lines ending in LF, gives the array's size.
    if (keys.header)
    {
        std::string headerText;
        Check(ReadHeader(g_header, keys.lineEnds, &headerText));
        Check(headerText.find(HeaderSizeLine(layout.total)) != std::string::npos);
    }
    else
        Check(access(g_header.c_str(), F_OK) != 0);

    std::string written = testutil::ReadFile(g_target);
    if (arrayForm == 3)
    {
        Check(written == std::string(expected.begin(), expected.end()));
        return 0;
    }
    std::string text;
    Check(UndoLineEnds(written, keys.lineEnds, arrayForm >= 4 ? "\r\n" : "\r", &text));
    std::vector<uint8_t> values;
    if (arrayForm >= 4)
    {
        Check(arrayForm == 4 ? ReadBackIntelHex(text, base, itemsInRow, &values)
                             : ReadBackSRecords(text, "target.c", base, itemsInRow, layout.total, &values));
        Check(values == expected);
        return 0;
    }
    Check((text.find("\rCRC form: catalogue;\r") != std::string::npos) == catalogue);
    Check((text.find("\rCRC order: high byte first;\r") != std::string::npos) == (model != nullptr && highFirst));
    if (apply)
        Check(text.find("\r" + FixedPlaceLines(layout, model != nullptr) + testutil::kCommentClose) !=
              std::string::npos);
    else
        Check(text.find("Check begin:") == std::string::npos);
    Check(ReadBackArray(text, arrayForm == 2 ? kString : kList, itemsInRow, appended, &values));
    Check(values == expected);
    return 0;
}
