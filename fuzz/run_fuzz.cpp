// The converter's whole run (RunConverter) over source bytes and options
// drawn from the fuzz input, writing into a temporary folder. Every run is
// checked: a run that succeeds has written an array whose values, read
// back from the file (a list of numbers, string literals, or with -af
// binary the file's bytes themselves), are the source bytes, then the
// fill, then the CRC bytes of a bit-at-a-time reference, low byte first or
// with -co high high byte first (in the catalogue form, -cf catalogue,
// from the model's start value unless -ci is given and with the final XOR
// applied); a run refused for its array size has left no file; nothing
// else may happen.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "numbertext.h"
#include "ostrel/ostrel.h"
#include "testutil.h"
#include "texts.h"

using namespace ostrel;

namespace {

std::string g_folder;
std::string g_source;
std::string g_target;

void RemoveFolder()
{
    remove(g_source.c_str());
    remove(g_target.c_str());
    rmdir(g_folder.c_str());
}

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    int nullFd = open("/dev/null", O_WRONLY);
    if (nullFd >= 0)
        dup2(nullFd, STDOUT_FILENO);
    const char *szTemp = getenv("TMPDIR");
    std::string pattern = std::string(szTemp != nullptr && *szTemp != '\0' ? szTemp : "/tmp") + "/ostrel-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        abort();
    g_folder = pattern;
    g_source = g_folder + "/source.bin";
    g_target = g_folder + "/target.c";
    atexit(RemoveFolder);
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
    int arrayForm = fdp.ConsumeIntegralInRange<int>(0, 3);  // 0: no -af, 1: list, 2: string, 3: binary
    int crcOrder = fdp.ConsumeIntegralInRange<int>(0, 2);  // 0: no -co, 1: low, 2: high
    int forms[4];
    for (int &form : forms)
        form = fdp.ConsumeIntegralInRange<int>(0, NUMBER_FORMS - 1);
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

    FILE *file = fopen(g_source.c_str(), "wb");
    Check(file != nullptr && fwrite(source.data(), 1, source.size(), file) == source.size() && fclose(file) == 0);
    remove(g_target.c_str());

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
    const char *const arrayForms[] = {"", "list", "string", "binary"};
    if (arrayForm != 0)
        args.insert(args.end(), {"-af", arrayForms[arrayForm]});
    if (crcOrder != 0)
        args.insert(args.end(), {"-co", crcOrder == 2 ? "high" : "low"});
    std::vector<char *> argv = testutil::ArgumentVector(args);

    int status = RunConverter((int)args.size(), argv.data());
    fflush(stdout);

    if (arraySize != 0 && arraySize < needed)
    {
        Check(status == 1);
        Check(access(g_target.c_str(), F_OK) != 0);
        return 0;
    }
    Check(status == 0);

    std::vector<uint8_t> expected = source;
    uint32_t dataSize = arraySize != 0 ? arraySize - crcBytes : (uint32_t)source.size();
    expected.resize(dataSize, (uint8_t)fill);
    bool catalogue = model != nullptr && crcForm == 2;
    if (model != nullptr)
    {
        uint32_t start = catalogue && !(options & 2) ? model->dwInit : crcIni;
        uint32_t crc = testutil::BitwiseCrc(model->bWidth, model->dwPoly, start, model->bRefIn != 0,
                                            expected.data(), expected.size());
        if (catalogue)
            crc ^= model->dwXorOut;
        for (uint32_t i = 0; i < crcBytes; i++)
            expected.push_back((uint8_t)(crc >> (8 * (crcOrder == 2 ? crcBytes - 1 - i : i))));
    }

    std::string text = testutil::ReadFile(g_target);
    if (arrayForm == 3)
    {
        Check(text == std::string(expected.begin(), expected.end()));
        return 0;
    }
    std::vector<uint8_t> values;
    Check((text.find("\rCRC form: catalogue;\r") != std::string::npos) == catalogue);
    Check((text.find("\rCRC order: high byte first;\r") != std::string::npos) == (model != nullptr && crcOrder == 2));
    Check(ReadBackArray(text, arrayForm == 2 ? kString : kList, itemsInRow, crcBytes, &values));
    Check(values == expected);
    return 0;
}
