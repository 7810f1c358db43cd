/*
 * Works out the exact text and bytes that the tests expect from two command-line tools, ostrel and
 * pellik. For ostrel, the fields of a Conversion give the sizes and the checked range; Area,
 * CrcBytes and Image build the data from these, Generated lays it out as a C array, and the
 * console methods give the messages. For pellik, ExpectedUnit finds the UnitForm for a model,
 * joins UnitHead, UnitBody and TableRows, and puts in the caller's names. CRC values for both come
 * from BitwiseCrc with parameters from the test catalogue.
 */
#include "tooltexts.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "testutil.h"
#include "texts.h"

namespace testutil {

std::string ArgumentRefused(const std::string &key, const std::string &what, const std::string &value)
{
    return "Program error: argument for key " + key + " is " + what + "! " + value + "\r\n";
}

// ---------------------------------------------------------------------------
// ostrel

const std::string kOstrelHelp =
    "\r\nOptions list:\r\n"
    "\r\n"
    "Mandatory:\r\n\r\n"
    "-sn file_name\tSource file name.\r\n"
    "\r\n"
    "Optional:\r\n\r\n"
    "-tn file_name\tTarget file name. If this option is not specified, the name\r\n "
    "\t\twill be same as the source file name with *.c extension.\r\n"
    "\r\n"
    "-an array_name\tDeclaration array name in target file. \r\n"
    "\t\tThe default array name is 'g_chData'\r\n"
    "\r\n"
    "-ir items_row\tThe number of items in the same row of the array. Default 16.\r\n"
    "\r\n"
    "-as array_size\tThis option aligns the array to the specified size.\r\n"
    "\t\tSpecified size can not be smaller than the source file size.\r\n"
    "\t\tAn empty area is filled with zeros, if not specified\r\n"
    "\t\tthe '-fv' option.\r\n"
    "\r\n"
    "-fv fill_value\tThis option is valid if use '-as' option and used to fill\r\n"
    "\t\tunused space when generating a paging array.\r\n"
    "\t\tExample: '-fv 0xff' or '-f 125'\r\n"
    "\r\n"
    "-ct crc_type\tcalculate CRC of the specified type.\r\n"
    "\t\tIt puts the calculated value in the end of the array.\r\n"
    "\t\tIf the option '-ci' not set an initial value for the\r\n"
    "\t\tcalculation is deafult value of specified type\r\n"
    "\t\tFor extended help for known CRC algoritms\r\n"
    "\t\tuse '-h' key with 'crc' option.\r\n"
    "\r\n"
    "-ci crc_ini\tThe initial value for the calculation of a given CRC.\r\n"
    "\t\tThis option only works if you specify the key -ct.\r\n"
    "\t\tExample: '-ci 0x00aa' or '-ci 32768'\r\n"
    "\r\n"
    "-h option\tShow help page. Options:\r\n"
    "\t\t-crc\t\tShow help page for CRC.\r\n"
    "\t\tDefault:\tThis help page\r\n"
    "\r\n";

const std::string kOpenSource = "\r\nOpen source file...\r\n";
// Built from kOpenSource and kOstrelHelp, so it has to stay below both: constants in one file are
// initialised in the order they are written.
const std::string kMissingSource = kOpenSource + " -Program error: Missing source file name!\r\n" + kOstrelHelp;
const std::string kCreateTarget = "\r\nCreate target file...\r\n";
const std::string kDeriveTarget = "-Warning: Missing target file name! Create as source name...\r\n";
const std::string kSameFile = "-Program error: Target file is the same as the source file!\r\n";
const std::string kComplete = "\r\nComplete!\r\n";

std::string SourceLines(const std::string &name, uint64_t size)
{
    return kOpenSource + "-File name: " + name + "\r\n" + Format("-File size %llu bytes\r\n", (unsigned long long)size);
}

// One message per row, each overwriting the last by its CR. 40 bytes in rows of 16 give 40%, 80%
// and 100%; no data gives no message. itemsInRow must not be 0, or written would never grow.
std::string Progress(uint64_t dataSize, uint32_t itemsInRow)
{
    std::string text;
    for (uint64_t written = 0; written < dataSize;)
    {
        written = std::min<uint64_t>(written + itemsInRow, dataSize);
        text += Format("\r-%d%% Ready", (int)(written * 100 / dataSize));
    }
    return text;
}

std::string ArrayRow(const std::string &bytes)
{
    std::string text = bytes.empty() ? "" : "\r\t";
    // unsigned char keeps 0xFF from being sign-extended and printed as 0xFFFFFFFF.
    for (unsigned char b : bytes)
        text += Format("0x%02X, ", b);
    return text;
}

const CatalogueModel *Conversion::Model() const
{
    return crcType ? FindCatalogueModel(crcType) : nullptr;
}

// A set crcType must name a catalogue model, since Model() gives null for an unknown name and the
// result is dereferenced here and in CrcBytes.
uint32_t Conversion::CrcSize() const
{
    return crcType ? Model()->width / 8u : 0;
}

// The CRC position and the check range count only with a CRC type, while a length position is
// enough by itself.
bool Conversion::FieldsApply() const
{
    return (crcType && (crcAt || checkBegin || checkEnd)) || lengthAt;
}

bool Conversion::CrcPlaced() const
{
    return crcType && crcAt;
}

// The size without an appended CRC. With 100 bytes of data, array size 256 and a 4-byte CRC, an
// appended CRC leaves 252 here, while a placed one lies inside the 256. TotalSize is 256 both
// ways; with no array size the appended total is 104.
uint32_t Conversion::DataSize() const
{
    if (CrcPlaced())
        return arraySize ? arraySize : (uint32_t)data.size();
    return arraySize ? arraySize - CrcSize() : (uint32_t)data.size();
}

uint32_t Conversion::TotalSize() const
{
    return CrcPlaced() ? DataSize() : DataSize() + CrcSize();
}

uint32_t Conversion::CrcOffset() const
{
    return CrcPlaced() ? *crcAt : DataSize();
}

uint32_t Conversion::CheckBegin() const
{
    return FieldsApply() ? checkBegin.value_or(0) : 0;
}

uint32_t Conversion::CheckEnd() const
{
    return FieldsApply() ? checkEnd.value_or(DataSize()) : DataSize();
}

// The extension is added to the whole source name, not swapped in: a.bin gives a.bin.c.
std::string Conversion::TargetName() const
{
    return target.empty() ? source + (binary ? ".bin" : ".c") : target;
}

// The low bytes of value, low byte first or, with high, high byte first.
static std::string Ordered(uint32_t value, unsigned bytes, bool high)
{
    std::string text;
    // 0x1234 in 2 bytes gives 34 12, or 12 34 with high.
    for (unsigned i = 0; i < bytes; i++)
        text += (char)(value >> (8 * (high ? bytes - 1 - i : i)));
    return text;
}

std::string Conversion::Area() const
{
    // The padding count is unsigned, so DataSize() must not be below the data's size.
    std::string area = data + std::string(DataSize() - data.size(), (char)fill);
    // The length goes in before CrcBytes reads the area, so the CRC covers it where it lies in the
    // range. It counts the whole checked range, with the bytes of a CRC placed inside, and follows
    // crcHigh for its byte order. lengthAt + 4 must stay within the area, or replace would make it
    // longer.
    if (lengthAt)
        area.replace(*lengthAt, 4, Ordered(CheckEnd() - CheckBegin(), 4, crcHigh));
    return area;
}

std::string Conversion::CrcBytes() const
{
    if (!crcType)
        return "";
    const CatalogueModel &m = *Model();
    const std::string area = Area();
    const uint32_t begin = CheckBegin(), end = CheckEnd(), at = CrcOffset(), size = CrcSize();
    // The CRC's own bytes, where they lie in the range, are skipped.
    std::string covered = area.substr(begin, end - begin);
    // Positions in covered count from begin. For a range of 16 to 64 and a 4-byte CRC at 32,
    // covered has 48 bytes and loses 4 from index 16, leaving 44. A CRC that lies only partly in
    // the range is not cut out, and an appended one starts at the area's end, past the default
    // range.
    if (at >= begin && at + size <= end)
        covered.erase(at - begin, size);
    uint32_t reg = BitwiseCrc(m.width, m.poly, crcIni & WidthMask(m.width), m.reflected,
                              (const unsigned char *)covered.data(), covered.size());
    // BitwiseCrc leaves out the final XOR, so without catalogueForm the bare register is stored.
    if (catalogueForm)
        reg ^= m.xorout;
    return Ordered(reg, size, crcHigh);
}

std::string Conversion::Image() const
{
    if (!CrcPlaced())
        return Area() + CrcBytes();
    std::string image = Area();
    // Swaps CrcSize() bytes for as many, so the image keeps the area's size as long as the CRC
    // fits inside it.
    return image.replace(*crcAt, CrcSize(), CrcBytes());
}

std::string Conversion::Generated() const
{
    bool filled = data.size() < DataSize();
    std::string text = kCommentOpen + "File: " + TargetName() + "\r" + "Created by ostrel.exe utility\r" + kAnyLine +
                       "\r" + kAnyLine + "\r" + kCommentClose + "\r" + kCommentOpen + "Array name: " + arrayName +
                       ";\r";
    if (filled)
        text += Format("Usable size: %u bytes;\r", (unsigned)data.size());
    text += Format("Total size: %u bytes;\r", TotalSize());
    if (filled)
        text += Format("Unused space fill value: 0x%02X;\r", fill);
    // The start value is printed as given, while CrcBytes masks it to the width before use.
    if (crcType)
        text += Format("CRC method: %s;\rCRC ini value: 0x%X;\r", crcType, crcIni);
    if (crcType && catalogueForm)
        text += "CRC form: catalogue;\r";
    if (crcType && crcHigh)
        text += "CRC order: high byte first;\r";
    if (FieldsApply() && crcType)
        text += Format("CRC position: 0x%X;\r", CrcOffset());
    // Also written when only a length position is set, with no CRC at all.
    if (FieldsApply())
        text += Format("Check begin: 0x%X;\rCheck end: 0x%X;\r", CheckBegin(), CheckEnd());
    if (lengthAt)
        text += Format("Length position: 0x%X;\r", *lengthAt);
    text += kCommentClose + "unsigned char " + arrayName + Format("[%u] = \r{\r", TotalSize());
    // A placed CRC stands among the values; an appended one after them.
    std::string area = CrcPlaced() ? Image() : Area();
    for (size_t row = 0; row < area.size(); row += itemsInRow)
        text += ArrayRow(area.substr(row, itemsInRow));
    if (crcType && !CrcPlaced())
        text += "\r\r\t/* CRC value */" + ArrayRow(CrcBytes());
    return text + "\r};\r\r" + kCommentOpen + kCommentClose;
}

std::string Conversion::ConsoleToRows() const
{
    std::string text = SourceLines(source, data.size());
    // With array size 256, an appended 4-byte CRC and 100 bytes of data, the additional size is
    // 152, as the CRC's bytes are not fill. The line appears even when that is 0.
    if (arraySize)
        text += Format("-Additional size: %u bytes ", DataSize() - (unsigned)data.size()) +
                Format("will be filled with the value 0x%02X\r\n", fill) +
                Format("-Array size %u bytes\r\n", arraySize);
    else
        text += Format("-Array size %u bytes\r\n", TotalSize());
    return text + kCreateTarget + (target.empty() ? kDeriveTarget : "") + "-File name: " + TargetName() + "\r\n" +
           (header.empty() ? "" : "-Header file: " + header + "\r\n") + "-Make header text...\r\n-Make array text...\r\n";
}

std::string Conversion::ConsoleToTargetName() const
{
    std::string text = ConsoleToRows();
    return text.substr(0, text.find("-Make header text..."));
}

std::string Conversion::Console() const
{
    // Progress runs over the area only; an appended CRC's bytes do not count towards the
    // percentage.
    return ConsoleToRows() + Progress(DataSize(), itemsInRow) + "\r\n-Make end of file text...\r\n" + kComplete;
}

// ---------------------------------------------------------------------------
// pellik

const std::string kMissingType = "Program error: Do not set the type of CRC! See key '-ct'\r\n";

const std::string kPellikHelp = "\r\nOptions list:\r\n"
                                 "\r\n"
                                 "Mandatory:\r\n\r\n"
                                 "-ct crc_type\tCalculate CRC table of the specified type.\r\n"
                                 "\t\tFor extended help for known CRC algoritms\r\n"
                                 "\t\tuse '-h' key with 'crc' option.\r\n"
                                 "\r\n"
                                 "Optional:\r\n\r\n"
                                 "-un unit_name\tUnit file name. The default file name id 'crc.c'\r\n "
                                 "\r\n"
                                 "-an array_name\tDeclaration array name in unit file. \r\n"
                                 "\t\tThe default array name is 'g_CRC_Table'\r\n"
                                 "\r\n"
                                 "-ir items_row\tThe number of items in the same row of the array. Default 8.\r\n"
                                 "\r\n"
                                 "-fn func_name\tDeclaration calculation function name. \r\n"
                                 "\t\tThe default name is 'CRC_Make'\r\n"
                                 "\r\n"
                                 "-h option\tShow help page. Options:\r\n"
                                 "\t\t-crc\t\tShow help page for CRC.\r\n"
                                 "\t\tDefault:\tThis help page\r\n"
                                 "\r\n";

// Throws on an unknown name, so a misspelt model in a test shows at once and callers need no null
// check. Inside Conversion's methods, its own Model() hides this one.
const CatalogueModel &Model(const std::string &name)
{
    const CatalogueModel *model = FindCatalogueModel(name);
    if (model == nullptr)
        throw std::invalid_argument("no such model in the test catalogue: " + name);
    return *model;
}

uint32_t TableEntry(const CatalogueModel &model, unsigned i)
{
    // A table entry is the register after one byte from a zero start, with no final XOR. Entry 1
    // of CRC-32 comes to 0x77073096, of CRC-16/XMODEM to 0x1021.
    unsigned char byte = (unsigned char)i;
    return BitwiseCrc(model.width, model.poly, 0, model.reflected, &byte, 1);
}

UnitNames Named(const std::string &unit, const std::string &array, const std::string &func, unsigned items)
{
    UnitNames names;
    names.unit = unit;
    names.array = array;
    names.func = func;
    names.itemsInRow = items;
    return names;
}

// Ends with the open line of the comment block whose text UnitBody begins with, so the two only
// fit together in this order.
std::vector<std::string> UnitHead(const std::string &unit)
{
    return {kCommentOpenLine, "File: " + unit, "Created by pellik.exe utility", kAnyLine, kAnyLine, "",
            "CRC calculation unit", kCommentCloseLine, "", "#include <stdlib.h>", "", kCommentOpenLine};
}

namespace {

// The text of one unit with the default names, line by line, the table's
// rows left out: TABLE stands where they go.
const char kTableRows[] = "TABLE";

// What sets one update expression's unit apart: the register's C type and
// name, and the statement of the update loop (with the default names).
struct UnitForm
{
    const char *model;
    const char *type;
    const char *reg;
    const char *update;
    const char *isoUpdate = nullptr;  // with -cs iso, where it differs
};

// One form per update expression the table maker writes.
const UnitForm kUnitForms[] = {
    // the reflected rule
    {"CRC-32", "unsigned long", "dwIniValue",
     "dwIniValue = g_CRC_Table[((dwIniValue  ^ *lpData++) & 0xFF)] ^ (dwIniValue >> 8);"},
    // the normal rule, 8 bits: no shift to the top byte
    {"CRC-8", "unsigned char", "bIniValue", "bIniValue = g_CRC_Table[(bIniValue ^ *lpData++) & 0xFF] ^ (bIniValue << 8);",
     "bIniValue = g_CRC_Table[(bIniValue ^ *lpData++) & 0xFF];"},
    // the reflected rule, 8 bits: the register shifted out whole
    {"CRC-8/MAXIM", "unsigned char", "bIniValue",
     "bIniValue = g_CRC_Table[((bIniValue  ^ *lpData++) & 0xFF)] ^ (bIniValue >> 8);",
     "bIniValue = g_CRC_Table[((bIniValue  ^ *lpData++) & 0xFF)];"},
    // the normal rule, 16 bits: the example unit
    {"CRC-16/XMODEM", "unsigned short", "wIniValue",
     "wIniValue = g_CRC_Table[((wIniValue >> 8) ^ *lpData++) & 0xFF] ^ (wIniValue << 8);"},
    // the normal rule, 32 bits: the register kept inside 32 bits
    {"CRC-32/BZIP2", "unsigned long", "dwIniValue",
     "dwIniValue = g_CRC_Table[((dwIniValue >> 24) ^ *lpData++) & 0xFF] ^ ((dwIniValue << 8) & 0xFFFFFFFF);"},
};

// The lines of a unit after UnitHead, the model's parameters from the test
// catalogue.
std::vector<std::string> UnitBody(const UnitForm &form, const CatalogueModel &m, bool iso)
{
    const std::string update = iso && form.isoUpdate != nullptr ? form.isoUpdate : form.update;
    const std::string type = form.type, reg = form.reg;
    const std::string flag = m.reflected ? "TRUE" : "FALSE";
    // The lines hold the default names and the kTableRows mark, which ExpectedUnit replaces.
    // Parameters print without leading zeros, so an init of 0 gives 0x0. With iso the function
    // closes with } instead of };.
    return {"Table for fast CRC calculation", "Array name: g_CRC_Table;", Format("CRC method: %s;", m.name),
            Format("*Data width: %u;", m.width), Format("*Polynominal value: 0x%X;", m.poly),
            Format("*Initial value: 0x%X;", m.init), "*Reverse In: " + flag + ";", "*Reverse Out: " + flag + ";",
            Format("*Xor out value: 0x%X;", m.xorout), kCommentCloseLine, "const " + type + " g_CRC_Table[256] = ",
            "{", kTableRows, "};", "", kCommentOpenLine, "CRC make function", "Input:",
            reg + "\t - Start value for CRC calculation", "lpData\t\t - Pointer to target array",
            "nDataLen\t - Length of array in bytes;", "Return:", "Calculation value;", kCommentCloseLine,
            type + " CRC_Make(" + type + " " + reg + ", unsigned char *lpData, size_t nDataLen)", "{",
            "\twhile (nDataLen--)", "\t{", "\t\t\t" + update, "\t};", "", "\treturn " + reg + ";",
            iso ? "}" : "};", "", kCommentOpenLine, kCommentCloseLine};
}

// Every occurrence of from in text replaced by to.
std::string ReplaceAll(std::string text, const std::string &from, const std::string &to)
{
    // The search goes on after the inserted text, so changing CRC_Make to CRC_Make2 ends instead
    // of matching its own result again. from must not be empty, as it would match everywhere.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

std::vector<std::string> TableRows(const CatalogueModel &m, unsigned itemsInRow)
{
    std::vector<std::string> rows;
    for (unsigned i = 0; i < 256; i++)
    {
        // True at i = 0, so rows.back() below has a row to add to. Rows of 10 give 25 full ones
        // and a last one with 6 values; itemsInRow must not be 0.
        if (i % itemsInRow == 0)
            rows.push_back("\t");
        // Entries are padded to the width's hexadecimal digits, 4 for 16 bits. The cast is needed
        // because * takes an int.
        rows.back() += Format("0x%0*X, ", (int)m.width / 4, TableEntry(m, i));
    }
    return rows;
}

std::string ExpectedUnit(const std::string &model, const UnitNames &n, bool iso)
{
    for (const UnitForm &form : kUnitForms)
    {
        if (model != form.model)
            continue;
        std::vector<std::string> lines = UnitHead(n.unit);
        for (const std::string &line : UnitBody(form, Model(model), iso))
        {
            if (line != kTableRows)
            {
                // The array name goes in first and the line is then searched for CRC_Make, so an
                // array name holding that text would be changed too.
                lines.push_back(ReplaceAll(ReplaceAll(line, "g_CRC_Table", n.array), "CRC_Make", n.func));
                continue;
            }
            const std::vector<std::string> rows = TableRows(Model(model), n.itemsInRow);
            lines.insert(lines.end(), rows.begin(), rows.end());
        }
        return JoinLines(lines);
    }
    // Reached for a model without a form in kUnitForms, even when the catalogue has it.
    throw std::invalid_argument("no unit fixture for " + model);
}

std::string UnitConsole(const std::string &unit, bool complete, const std::string &header)
{
    return "Create unit file...\r\n-File name: " + unit + "\r\n" +
           (header.empty() ? "" : "-Header file: " + header + "\r\n") +
           "-Make header text...\r\n-Make array text...\r\n-Make function text...\r\n"
           "-Make end of file text...\r\n" +
           (complete ? "\r\nComplete!\r\n" : "");
}

std::string Width24Console(const std::string &unit)
{
    // The text stops after the header step, with no array or function steps, and its last line has
    // no line end.
    return "Create unit file...\r\n-File name: " + unit +
           "\r\n-Make header text...\r\nProgram internal error! Unknown algoritm width: 24";
}

}  // namespace testutil
