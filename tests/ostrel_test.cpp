// ostrel end to end: the built program run on files in a temporary folder,
// its console texts, exit status and the files it leaves behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "crc.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;
using testutil::Format;
using testutil::RunResult;
using testutil::TempDir;


// ---------------------------------------------------------------------------
// Console texts.

const std::string kBanner = "\r\nBinary file to C-array convert utility v 1.0\r\n";

const std::string kHelp =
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
const std::string kMissingSource = kOpenSource + " -Program error: Missing source file name!\r\n" + kHelp;
const std::string kCreateTarget = "\r\nCreate target file...\r\n";
const std::string kDeriveTarget = "-Warning: Missing target file name! Create as source name...\r\n";
const std::string kSameFile = "-Program error: Target file is the same as the source file!\r\n";
const std::string kComplete = "\r\nComplete!\r\n";

std::string SystemError(int number, const char *text)
{
    return Format("\r\nSystem error %d: %s\n", number, text);
}

// Standard output after the banner: its first line exactly, then two credit
// lines of the tool's own wording.
testing::AssertionResult AfterBanner(const std::string &out, std::string *rest)
{
    if (out.compare(0, kBanner.size(), kBanner) != 0)
        return testing::AssertionFailure() << "no banner at the start of: " << out;
    size_t pos = kBanner.size();
    for (int line = 0; line < 2; line++)
    {
        size_t end = out.find("\r\n", pos);
        if (end == std::string::npos || end == pos ||
            out.substr(pos, end - pos).find_first_of("\r\n") != std::string::npos)
            return testing::AssertionFailure() << "credit line " << line + 1 << " missing in: " << out;
        pos = end + 2;
    }
    *rest = out.substr(pos);
    return testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// Generated files. Lines end in a single CR; the maker and contact lines are
// the tool's own wording, so an expected line kAnyLine matches any
// non-empty line.

const std::string kAnyLine = "<any line>";
const std::string kCommentOpen = "/" + std::string(79, '*') + "\r";
const std::string kCommentClose = std::string(79, '*') + "/\r";

std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    for (size_t end; (end = text.find('\r', pos)) != std::string::npos; pos = end + 1)
        lines.push_back(text.substr(pos, end - pos));
    if (pos < text.size())
        lines.push_back(text.substr(pos) + "<no CR at the end>");
    return lines;
}

testing::AssertionResult MatchesGenerated(const std::string &actual, const std::string &expected)
{
    if (actual.find('\n') != std::string::npos)
        return testing::AssertionFailure() << "line feed in the generated file";
    std::vector<std::string> got = SplitLines(actual), want = SplitLines(expected);
    for (size_t i = 0; i < std::max(got.size(), want.size()); i++)
    {
        std::string g = i < got.size() ? got[i] : "<end of file>";
        std::string w = i < want.size() ? want[i] : "<end of file>";
        if (w == kAnyLine ? g.empty() || g == "<end of file>" : g != w)
            return testing::AssertionFailure() << "line " << i + 1 << " is \"" << g << "\", expected \"" << w
                                               << "\"";
    }
    return testing::AssertionSuccess();
}

std::string FileBlock(const std::string &fileName)
{
    return kCommentOpen + "File: " + fileName + "\r" + "Created by ostrel.exe utility\r" + kAnyLine + "\r" +
           kAnyLine + "\r" + kCommentClose + "\r";
}

std::string Values(const std::string &bytes)
{
    std::string text;
    for (unsigned char b : bytes)
        text += Format("0x%02X, ", b);
    return text;
}

uint32_t Mask(unsigned width)
{
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
}

// The CRC bytes appended to an array: the register after the data area,
// from the low bWidth bits of the start value, low byte first.
std::string CrcBytes(const CRC_Model &model, uint32_t ini, const std::string &area)
{
    uint32_t reg = testutil::BitwiseCrc(model.bWidth, model.dwPoly, ini & Mask(model.bWidth), model.bRefIn != 0,
                                        (const unsigned char *)area.data(), area.size());
    std::string bytes;
    for (unsigned i = 0; i < model.bWidth / 8u; i++)
        bytes += (char)(reg >> (8 * i));
    return bytes;
}

// One conversion and what it must print and write.
struct Conversion
{
    std::string source;  // as given after -sn
    std::string data = {};    // the source's bytes
    std::string target = {};  // as given after -tn, empty to have it derived
    uint32_t itemsInRow = 16;
    uint32_t arraySize = 0;
    unsigned fill = 0;
    const char *crcType = nullptr;
    uint32_t crcIni = 0;
    std::string arrayName = "g_chData";

    const CRC_Model *Model() const { return crcType ? &g_CRC_Models[CRC_FindModel(crcType)] : nullptr; }
    uint32_t CrcSize() const { return crcType ? Model()->bWidth / 8u : 0; }
    uint32_t DataSize() const { return arraySize ? arraySize - CrcSize() : (uint32_t)data.size(); }
    std::string TargetName() const { return target.empty() ? source + ".c" : target; }
    std::string Area() const { return data + std::string(DataSize() - data.size(), (char)fill); }

    std::string Generated() const
    {
        uint32_t total = DataSize() + CrcSize();
        bool filled = data.size() < DataSize();
        std::string text = FileBlock(TargetName()) + kCommentOpen + "Array name: " + arrayName + ";\r";
        if (filled)
            text += Format("Usable size: %u bytes;\r", (unsigned)data.size());
        text += Format("Total size: %u bytes;\r", total);
        if (filled)
            text += Format("Unused space fill value: 0x%02X;\r", fill);
        if (crcType)
            text += Format("CRC method: %s;\rCRC ini value: 0x%X;\r", crcType, crcIni);
        text += kCommentClose + "unsigned char " + arrayName + Format("[%u] = \r{\r", total);
        std::string area = Area();
        for (size_t row = 0; row < area.size(); row += itemsInRow)
            text += "\r\t" + Values(area.substr(row, itemsInRow));
        if (crcType)
            text += "\r\r\t/* CRC value */\r\t" + Values(CrcBytes(*Model(), crcIni, area));
        return text + "\r};\r\r" + kCommentOpen + kCommentClose;
    }

    std::string Console() const
    {
        std::string text = kOpenSource + "-File name: " + source + "\r\n" +
                           Format("-File size %u bytes\r\n", (unsigned)data.size());
        if (arraySize)
            text += Format("-Additional size: %u bytes ", DataSize() - (unsigned)data.size()) +
                    Format("will be filled with the value 0x%02X\r\n", fill) +
                    Format("-Array size %u bytes\r\n", arraySize);
        else
            text += Format("-Array size %u bytes\r\n", (unsigned)data.size() + CrcSize());
        text += kCreateTarget + (target.empty() ? kDeriveTarget : "") + "-File name: " + TargetName() + "\r\n" +
                "-Make header text...\r\n-Make array text...\r\n";
        for (uint64_t done = 0; done < DataSize();)
        {
            done = std::min<uint64_t>(done + itemsInRow, DataSize());
            text += Format("\r-%d%% Ready", (int)(done * 100 / DataSize()));
        }
        return text + "\r\n-Make end of file text...\r\n" + kComplete;
    }
};

// ---------------------------------------------------------------------------
// Files set up before a run.

struct Entry
{
    enum Kind { kFile, kDir, kSymlink, kHardLink, kSparse } kind;
    std::string name;
    std::string content;  // file content, or the name linked to
    uint64_t size = 0;    // of a sparse file
};

Entry File(const std::string &name, const std::string &content) { return {Entry::kFile, name, content}; }
Entry Dir(const std::string &name) { return {Entry::kDir, name, ""}; }
Entry Symlink(const std::string &name, const std::string &to) { return {Entry::kSymlink, name, to}; }
Entry HardLink(const std::string &name, const std::string &to) { return {Entry::kHardLink, name, to}; }
Entry Sparse(const std::string &name, uint64_t size) { return {Entry::kSparse, name, "", size}; }

void MakeFiles(const TempDir &dir, const std::vector<Entry> &entries)
{
    for (const Entry &e : entries)
    {
        std::string path = dir / e.name;
        switch (e.kind)
        {
        case Entry::kFile: testutil::WriteFile(path, e.content); break;
        case Entry::kDir: fs::create_directory(path); break;
        case Entry::kSymlink: fs::create_symlink(e.content, path); break;
        case Entry::kHardLink: fs::create_hard_link(dir / e.content, path); break;
        case Entry::kSparse:
        {
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(ftruncate(fd, (off_t)e.size), 0);
            close(fd);
            break;
        }
        }
    }
}

std::set<std::string> ListFiles(const TempDir &dir)
{
    std::set<std::string> names;
    for (auto &it : fs::recursive_directory_iterator(dir.path()))
        names.insert(fs::path(it.path()).lexically_relative(dir.path()).string());
    return names;
}

// The set-up files must still be there unchanged, except those the run wrote,
// and nothing else may appear.
void ExpectFilesLeft(const TempDir &dir, const std::vector<Entry> &setup,
                     const std::map<std::string, std::string> &written)
{
    std::set<std::string> expected;
    for (const Entry &e : setup)
    {
        expected.insert(e.name);
        if (e.kind == Entry::kFile && !written.count(e.name))
        {
            EXPECT_EQ(testutil::ReadFile(dir / e.name), e.content) << e.name << " was changed";
        }
    }
    for (auto &[name, content] : written)
    {
        expected.insert(name);
        EXPECT_TRUE(MatchesGenerated(testutil::ReadFile(dir / name), content)) << name;
    }
    EXPECT_EQ(ListFiles(dir), expected);
}

// Every test runs in a fresh temporary folder of its own.
template <typename Base = testing::Test>
class InTempDir : public Base
{
protected:
    TempDir dir;
};

RunResult RunOstrel(const TempDir &dir, const std::vector<std::string> &args)
{
    return testutil::Run(OSTREL_EXE, args, dir.path());
}

void ExpectConsole(const RunResult &result, const std::string &out, const std::string &err, int status)
{
    std::string rest;
    ASSERT_TRUE(AfterBanner(result.out, &rest));
    EXPECT_EQ(rest, out);
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(result.status, status);
}

// ---------------------------------------------------------------------------
// The command-line table.

struct Case
{
    std::string name;
    std::vector<std::string> args;
    std::vector<Entry> setup;
    std::string out;  // standard output after the banner
    std::string err;
    int status;
    std::map<std::string, std::string> written;  // files the run leaves, with their expected text
};

const int kRejected = 255;  // exit status -1 as the shell sees it
const int kOwnCheck = 1;

std::string Fw()
{
    std::string bytes;
    for (int i = 0; i < 20; i++)
        bytes += (char)i;
    return bytes;
}

const std::string kNine = "123456789";

Case Rejected(std::string name, std::vector<std::string> args, std::string message)
{
    return {name, args, {}, message + kHelp, "", kRejected, {}};
}

// Accepted by the parser; without a source the source stage stops.
Case Accepted(std::string name, std::vector<std::string> args)
{
    return {name, args, {}, kMissingSource, "", kOwnCheck, {}};
}

Case Converts(std::string name, std::vector<std::string> args, const Conversion &c, std::vector<Entry> setup = {})
{
    if (setup.empty())
        setup.push_back(File(c.source, c.data));
    return {name, args, setup, c.Console(), "", 0, {{c.TargetName(), c.Generated()}}};
}

// Source stage lines of fw.bin up to its size.
const std::string kFwSource = kOpenSource + "-File name: fw.bin\r\n-File size 20 bytes\r\n";
const std::string kFwStages = kFwSource + "-Array size 20 bytes\r\n" + kCreateTarget;

std::string ItemsInvalid(const std::string &v) { return "Program error: argument for key -a (items in row) is invalid! " + v + "\r\n"; }
std::string ItemsBig(const std::string &v) { return "Program error: argument for key -a (items in row) is very big! " + v + "\r\n"; }
std::string SizeInvalid(const std::string &v) { return "Program error: argument for key -p (page size) is invalid! " + v + "\r\n"; }
std::string FillInvalid(const std::string &v) { return "Program error: argument for key -fv (fill value) is invalid! " + v + "\r\n"; }
std::string IniInvalid(const std::string &v) { return "Program error: argument for key -ci (CRC ini value) is invalid! " + v + "\r\n"; }
std::string UnknownType(const std::string &v) { return "Program error: Unknown CRC type for key -ct (CRC type)! " + v + "\r\n"; }
std::string UnknownKey(const std::string &v) { return "Program error: Unknown command key! " + v + "\r\n"; }
std::string VeryBig(const std::string &key) { return "Program error: argument for key " + key + " very big!\r\n"; }

std::vector<Case> Cases()
{
    const std::string crcPage = "HELP!\r\n" + testutil::CaptureStdout(CRC_ShowHelp);
    const std::string long253(253, 's'), long254(254, 's'), long255(255, 'a');
    const Entry fw = File("fw.bin", Fw());
    const std::string fwText = Fw();

    Conversion fwPlain{"fw.bin", fwText};
    Conversion octalRows = fwPlain;
    octalRows.itemsInRow = 8;
    Conversion longName = fwPlain;
    longName.arrayName = long255;
    Conversion emptyName = fwPlain;
    emptyName.arrayName = "";
    Conversion asTyped = fwPlain;
    asTyped.target = "out";
    Conversion inFolder{"data/fw.bin", fwText};
    Conversion empty{"e.bin", ""};
    Conversion emptyCrc{"e.bin", "", "", 16, 0, 0, "CRC-16/RIELLO", 0xB2AA};
    Conversion crc32{"n.bin", kNine, "", 16, 0, 0, "CRC-32", 0xFFFFFFFF};
    Conversion modbusFrom0{"n.bin", kNine, "", 16, 0, 0, "CRC-16/MODBUS", 0};
    Conversion wideIni{"fw.bin", fwText, "", 16, 0, 0, "CRC-16/MODBUS", 0x12345};
    Conversion exactRoom{"fw.bin", fwText, "", 16, 22, 0, "CRC-16/MODBUS", 0};
    Conversion exactSize{"fw.bin", fwText, "", 16, 20};
    Conversion filled{"fw.bin", fwText, "", 7, 40, 0xFF};
    Conversion longestDerived{long253, "abc"};
    Conversion devFull = fwPlain;
    devFull.target = "/dev/full";
    std::string devFullOut = devFull.Console();
    devFullOut.resize(devFullOut.size() - kComplete.size());

    return {
        // No arguments and help requests.
        {"NoArguments", {}, {}, kMissingSource, "", kOwnCheck, {}},
        Accepted("EmptySourceName", {"-sn", ""}),
        {"HelpCrc", {"-h", "crc"}, {}, crcPage, "", kRejected, {}},
        {"HelpCrcReadsNoFurther", {"-h", "crc", "-x", "-sn", "fw.bin"}, {fw}, crcPage, "", kRejected, {}},
        Rejected("HelpDashCrc", {"-h", "-crc"}, "HELP!\r\n"),
        Rejected("HelpUpperCrc", {"-h", "CRC"}, "HELP!\r\n"),
        Rejected("HelpEmpty", {"-h", ""}, "HELP!\r\n"),
        Rejected("HelpValue255", {"-h", std::string(255, 'c')}, "HELP!\r\n"),
        Rejected("HelpValue256", {"-h", std::string(256, 'c')}, VeryBig("-h")),
        Rejected("HelpLast", {"-h"}, ""),
        {"HelpLastAfterSource", {"-sn", "fw.bin", "-h"}, {fw}, kHelp, "", kRejected, {}},
        // Keys and values.
        Rejected("UnknownKey", {"-x"}, UnknownKey("-x")),
        Rejected("EmptyKey", {""}, UnknownKey("")),
        Rejected("KeyCaseSensitive", {"-SN", "fw.bin"}, UnknownKey("-SN")),
        Rejected("ValueLooksLikeKey", {"-sn", "-tn", "-x"}, UnknownKey("-x")),
        {"SourceNamedLikeKey", {"-sn", "-tn"}, {}, kOpenSource + "-File name: -tn\r\n",
         SystemError(2, "No such file or directory"), 2, {}},
        Converts("Value255Accepted", {"-sn", "fw.bin", "-an", long255}, longName),
        Rejected("Value256Rejected", {"-an", std::string(256, 'a')}, VeryBig("-an")),
        Rejected("SourceName256Rejected", {"-sn", std::string(256, 's')}, VeryBig("-sn")),
        Converts("EmptyArrayName", {"-sn", "fw.bin", "-an", ""}, emptyName),
        Converts("LastValueCounts", {"-sn", "x.bin", "-ir", "3", "-sn", "fw.bin", "-ir", "16"}, fwPlain, {fw}),
        // -ir
        Accepted("Items255", {"-ir", "255"}),
        Rejected("Items256", {"-ir", "256"}, ItemsBig("256")),
        Rejected("Items1000", {"-ir", "1000"}, ItemsBig("1000")),
        Rejected("ItemsMinus1", {"-ir", "-1"}, ItemsBig("-1")),
        Rejected("Items0", {"-ir", "0"}, ItemsInvalid("0")),
        Rejected("ItemsTrailingText", {"-ir", "12abc"}, ItemsInvalid("12abc")),
        Rejected("ItemsBadOctal", {"-ir", "08"}, ItemsInvalid("08")),
        Rejected("ItemsEmpty", {"-ir", ""}, ItemsInvalid("")),
        Rejected("ItemsBeyond32Bits", {"-ir", "0x100000000"}, ItemsInvalid("0x100000000")),
        Rejected("ItemsPrefixOnly", {"-ir", "0x"}, ItemsInvalid("0x")),
        Converts("ItemsOctal", {"-sn", "fw.bin", "-ir", "010"}, octalRows),
        // -as
        Rejected("Size0", {"-as", "0"}, SizeInvalid("0")),
        Rejected("SizeEmpty", {"-as", ""}, SizeInvalid("")),
        Rejected("SizeLetters", {"-as", "abc"}, SizeInvalid("abc")),
        Rejected("SizeBeyond32Bits", {"-as", "4294967296"}, SizeInvalid("4294967296")),
        Accepted("SizeMinus1", {"-as", "-1"}),
        // -fv
        Accepted("Fill255", {"-fv", "255"}),
        Accepted("FillEmpty", {"-fv", ""}),
        Rejected("Fill256", {"-fv", "256"}, FillInvalid("256")),
        Rejected("Fill0x1FF", {"-fv", "0x1FF"}, FillInvalid("0x1FF")),
        Rejected("FillMinus1", {"-fv", "-1"}, FillInvalid("-1")),
        Converts("FillHexLowerCase", {"-sn", "fw.bin", "-ir", "7", "-as", "40", "-fv", "0xff"}, filled),
        // -ci and -ct
        Accepted("IniAllOnes", {"-ci", "0xFFFFFFFF"}),
        Accepted("IniEmpty", {"-ci", ""}),
        Rejected("IniNineHexDigits", {"-ci", "0x100000000"}, IniInvalid("0x100000000")),
        Rejected("IniBeyond32Bits", {"-ci", "4294967296"}, IniInvalid("4294967296")),
        Rejected("IniTrailingText", {"-ci", "1x"}, IniInvalid("1x")),
        Converts("IniMinus1", {"-sn", "n.bin", "-ct", "CRC-32", "-ci", "-1"}, crc32),
        Converts("IniWiderThanModel", {"-sn", "fw.bin", "-ct", "CRC-16/MODBUS", "-ci", "0x12345"}, wideIni),
        Converts("TypeWithoutIniStartsFrom0", {"-sn", "n.bin", "-ct", "CRC-16/MODBUS"}, modbusFrom0),
        Converts("IniAndFillAloneChangeNothing", {"-sn", "fw.bin", "-ci", "0x55", "-fv", "0xAA"}, fwPlain),
        Rejected("TypeLowerCase", {"-ct", "crc-32"}, UnknownType("crc-32")),
        Rejected("TypeTrailingBlank", {"-ct", "CRC-32 "}, UnknownType("CRC-32 ")),
        Rejected("TypeSentinel", {"-ct", "CRC UNKONOWN"}, UnknownType("CRC UNKONOWN")),
        Rejected("TypeEmpty", {"-ct", ""}, UnknownType("")),
        // Source stage.
        {"MissingSource", {"-sn", "nofile.bin"}, {}, kOpenSource + "-File name: nofile.bin\r\n",
         SystemError(2, "No such file or directory"), 2, {}},
        {"SourceIsFolder", {"-sn", "dir"}, {Dir("dir")}, kOpenSource + "-File name: dir\r\n",
         SystemError(21, "Is a directory"), 21, {}},
        {"SizeBelowSource", {"-sn", "fw.bin", "-as", "19"}, {fw},
         kFwSource + "-Program error: Specified size (19 bytes) of the array is less than the size of the source!\r\n" +
             kHelp,
         "", kOwnCheck, {}},
        {"NoRoomForCrc", {"-sn", "fw.bin", "-as", "21", "-ct", "CRC-16/MODBUS"}, {fw},
         kFwSource + "-Program error: No room for CRC value!\r\n" + kHelp, "", kOwnCheck, {}},
        {"NoRoomForCrc32", {"-sn", "fw.bin", "-as", "23", "-ct", "CRC-32"}, {fw},
         kFwSource + "-Program error: No room for CRC value!\r\n" + kHelp, "", kOwnCheck, {}},
        Converts("ExactRoomForCrc", {"-sn", "fw.bin", "-as", "22", "-ct", "CRC-16/MODBUS"}, exactRoom),
        Converts("SizeEqualsSource", {"-sn", "fw.bin", "-as", "20"}, exactSize),
        {"SourceTooBig", {"-sn", "big.bin"}, {Sparse("big.bin", 1ull << 32)},
         kOpenSource + "-File name: big.bin\r\n-Program error: Source file is too big!\r\n" + kHelp, "", kOwnCheck,
         {}},
        Converts("EmptySource", {"-sn", "e.bin"}, empty),
        Converts("EmptySourceWithCrc", {"-sn", "e.bin", "-ct", "CRC-16/RIELLO", "-ci", "0xB2AA"}, emptyCrc),
        // Target stage.
        Converts("TargetAsTyped", {"-sn", "fw.bin", "-tn", "out"}, asTyped),
        Converts("TargetEmptyIsDerived", {"-sn", "fw.bin", "-tn", ""}, fwPlain),
        Converts("SourceInFolder", {"-sn", "data/fw.bin"}, inFolder, {Dir("data"), File("data/fw.bin", fwText)}),
        Converts("TargetOverwritten", {"-sn", "fw.bin"}, fwPlain, {fw, File("fw.bin.c", std::string(5000, 'x'))}),
        Converts("LongestDerivedName", {"-sn", long253}, longestDerived),
        {"DerivedNameTooLong", {"-sn", long254}, {File(long254, "abc")},
         kOpenSource + "-File name: " + long254 + "\r\n-File size 3 bytes\r\n-Array size 3 bytes\r\n" + kCreateTarget +
             kDeriveTarget + "-Program error: File name very big!\r\n",
         "", kOwnCheck, {}},
        {"TargetIsSource", {"-sn", "fw.bin", "-tn", "fw.bin"}, {fw},
         kFwStages + "-File name: fw.bin\r\n" + kSameFile, "", kOwnCheck, {}},
        {"TargetIsSourceByOtherPath", {"-sn", "fw.bin", "-tn", "./fw.bin"}, {fw},
         kFwStages + "-File name: ./fw.bin\r\n" + kSameFile, "", kOwnCheck, {}},
        {"TargetIsHardLinkToSource", {"-sn", "fw.bin", "-tn", "hard.c"}, {fw, HardLink("hard.c", "fw.bin")},
         kFwStages + "-File name: hard.c\r\n" + kSameFile, "", kOwnCheck, {}},
        {"TargetIsSymlinkToSource", {"-sn", "fw.bin", "-tn", "soft.c"}, {fw, Symlink("soft.c", "fw.bin")},
         kFwStages + "-File name: soft.c\r\n" + kSameFile, "", kOwnCheck, {}},
        {"DerivedTargetIsSource", {"-sn", "fw.bin"}, {fw, Symlink("fw.bin.c", "fw.bin")},
         kFwStages + kDeriveTarget + "-File name: fw.bin.c\r\n" + kSameFile, "", kOwnCheck, {}},
        {"TargetIsFolder", {"-sn", "fw.bin", "-tn", "out"}, {fw, Dir("out")}, kFwStages + "-File name: out\r\n",
         SystemError(21, "Is a directory"), 21, {}},
        {"TargetFolderMissing", {"-sn", "fw.bin", "-tn", "no/out.c"}, {fw}, kFwStages + "-File name: no/out.c\r\n",
         SystemError(2, "No such file or directory"), 2, {}},
        {"TargetDeviceFull", {"-sn", "fw.bin", "-tn", "/dev/full"}, {fw}, devFullOut,
         SystemError(28, "No space left on device"), 28, {}},
    };
}

class CommandLine : public InTempDir<testing::TestWithParam<Case>>
{
};

TEST_P(CommandLine, Run)
{
    const Case &c = GetParam();
    MakeFiles(dir, c.setup);
    RunResult result = RunOstrel(dir, c.args);
    ExpectConsole(result, c.out, c.err, c.status);
    ExpectFilesLeft(dir, c.setup, c.written);
}

// Test parameters print as their names.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

template <typename T>
std::string ParamName(const testing::TestParamInfo<T> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Ostrel, CommandLine, testing::ValuesIn(Cases()), ParamName<Case>);

// ---------------------------------------------------------------------------

using Ostrel = InTempDir<>;

// The worked example: the shipped 20-byte sample, eight values per row,
// padded to 32 bytes with 0xFF and closed by a CRC-16/MODBUS from 0xFFFF.
TEST_F(Ostrel, WorkedExample)
{
    std::string source = testutil::ReadFile(std::string(SAMPLES_DIR) + "/fw.bin");
    ASSERT_EQ(source, Fw());
    testutil::WriteFile(dir / "fw.bin", source);
    RunResult result = RunOstrel(dir, {"-sn", "fw.bin", "-ir", "8", "-as", "32", "-fv", "0xFF", "-ct",
                                       "CRC-16/MODBUS", "-ci", "0xFFFF"});

    ExpectConsole(result,
                  "\r\nOpen source file...\r\n"
                  "-File name: fw.bin\r\n"
                  "-File size 20 bytes\r\n"
                  "-Additional size: 10 bytes will be filled with the value 0xFF\r\n"
                  "-Array size 32 bytes\r\n"
                  "\r\nCreate target file...\r\n"
                  "-Warning: Missing target file name! Create as source name...\r\n"
                  "-File name: fw.bin.c\r\n"
                  "-Make header text...\r\n"
                  "-Make array text...\r\n"
                  "\r-26% Ready\r-53% Ready\r-80% Ready\r-100% Ready"
                  "\r\n"
                  "-Make end of file text...\r\n"
                  "\r\nComplete!\r\n",
                  "", 0);

    std::string area = source + std::string(10, '\xFF');
    uint32_t reg = testutil::BitwiseCrc(16, 0x8005, 0xFFFF, true, (const unsigned char *)area.data(), area.size());
    ASSERT_EQ(reg, 0x6CBEu);
    auto row = [&](size_t from, size_t count) { return "\t" + Values(area.substr(from, count)); };
    const std::vector<std::string> lines = {
        kCommentOpen.substr(0, 80),               // 1
        "File: fw.bin.c",                         // 2
        "Created by ostrel.exe utility",          // 3
        kAnyLine,                                 // 4 maker
        kAnyLine,                                 // 5 contact
        kCommentClose.substr(0, 80),              // 6
        "",                                       // 7
        kCommentOpen.substr(0, 80),               // 8
        "Array name: g_chData;",                  // 9
        "Usable size: 20 bytes;",                 // 10
        "Total size: 32 bytes;",                  // 11
        "Unused space fill value: 0xFF;",         // 12
        "CRC method: CRC-16/MODBUS;",             // 13
        "CRC ini value: 0xFFFF;",                 // 14
        kCommentClose.substr(0, 80),              // 15
        "unsigned char g_chData[32] = ",          // 16
        "{",                                      // 17
        "",                                       // 18
        row(0, 8),                                // 19
        row(8, 8),                                // 20
        row(16, 8),                               // 21: 4 source values, 4 fill
        row(24, 6),                               // 22
        "",                                       // 23
        "\t/* CRC value */",                      // 24
        "\t" + Format("0x%02X, 0x%02X, ", reg & 0xFF, reg >> 8),  // 25
        "};",                                     // 26
        "",                                       // 27
        kCommentOpen.substr(0, 80),               // 28
        kCommentClose.substr(0, 80),              // 29
    };
    std::string expected;
    for (const std::string &line : lines)
        expected += line + "\r";
    EXPECT_EQ(lines[20], "\t0x10, 0x11, 0x12, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, ");
    EXPECT_EQ(lines[24], "\t0xBE, 0x6C, ");
    ExpectFilesLeft(dir, {File("fw.bin", source)}, {{"fw.bin.c", expected}});
}

// A data area across several of the writer's blocks, cut into rows of
// different lengths: the same values and the same CRC bytes every time.
TEST_F(Ostrel, RowLengthDoesNotChangeValuesOrCrc)
{
    std::mt19937 random(42);
    std::string data(40000, '\0');
    for (char &b : data)
        b = (char)random();
    testutil::WriteFile(dir / "big.bin", data);
    std::set<std::string> crcLines;
    for (uint32_t items : {1u, 7u, 16u, 255u})
    {
        SCOPED_TRACE(items);
        Conversion c{"big.bin", data, "out.c", items, 40011, 0x5A, "CRC-32", 0xFFFFFFFF};
        RunResult result = RunOstrel(dir, {"-sn", "big.bin", "-tn", "out.c", "-ir", std::to_string(items), "-as",
                                           "40011", "-fv", "0x5A", "-ct", "CRC-32", "-ci", "0xFFFFFFFF"});
        ExpectConsole(result, c.Console(), "", 0);
        std::string text = testutil::ReadFile(dir / "out.c");
        EXPECT_TRUE(MatchesGenerated(text, c.Generated()));
        size_t crc = text.find("/* CRC value */\r");
        ASSERT_NE(crc, std::string::npos);
        crcLines.insert(text.substr(crc, text.find('\r', crc + 16) - crc));
    }
    EXPECT_EQ(crcLines.size(), 1u);
}

// Writing the target fails on the file size limit: the partial target is
// removed and the failure is a system error, never "Complete!".
TEST_F(Ostrel, WriteErrorRemovesPartialTarget)
{
    std::string data(20000, '\x42');
    testutil::WriteFile(dir / "in.bin", data);
    RunResult result = testutil::Run(
        "/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", OSTREL_EXE, "-sn", "in.bin", "-tn", "out.c"},
        dir.path());
    std::string rest;
    ASSERT_TRUE(AfterBanner(result.out, &rest));
    const std::string upToRows = kOpenSource + "-File name: in.bin\r\n-File size 20000 bytes\r\n" +
                                 "-Array size 20000 bytes\r\n" + kCreateTarget + "-File name: out.c\r\n" +
                                 "-Make header text...\r\n-Make array text...\r\n";
    EXPECT_EQ(rest.substr(0, upToRows.size()), upToRows);
    EXPECT_EQ(rest.find("Complete!"), std::string::npos);
    EXPECT_EQ(result.err, SystemError(27, "File too large"));
    EXPECT_EQ(result.status, 27);
    ExpectFilesLeft(dir, {File("in.bin", data)}, {});
}

// ---------------------------------------------------------------------------
// Generated arrays compiled by the C compiler and their bytes read back.

struct Compiled
{
    std::string name;
    Conversion conversion;
    std::string crcBytes;  // the CRC bytes when known from a published value
};

void PrintTo(const Compiled &c, std::ostream *os)
{
    *os << c.name;
}

class CompiledArray : public InTempDir<testing::TestWithParam<Compiled>>
{
};

std::string Random(size_t length)
{
    std::mt19937 random((unsigned)length);
    std::string data(length, '\0');
    for (char &b : data)
        b = (char)random();
    return data;
}

TEST_P(CompiledArray, HoldsSourceFillAndCrc)
{
    const Conversion &c = GetParam().conversion;
    testutil::WriteFile(dir / c.source, c.data);
    std::vector<std::string> args = {"-sn", c.source, "-tn", "array.c", "-ir", std::to_string(c.itemsInRow)};
    if (c.arraySize)
        args.insert(args.end(), {"-as", std::to_string(c.arraySize), "-fv", std::to_string(c.fill)});
    if (c.crcType)
        args.insert(args.end(), {"-ct", c.crcType, "-ci", Format("0x%X", c.crcIni)});
    RunResult run = RunOstrel(dir, args);
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    testutil::WriteFile(dir / "driver.c", "#include <stdio.h>\n#include \"" + (dir / "array.c") +
                                              "\"\n"
                                              "static void Dump(const unsigned char *p, size_t n)\n"
                                              "{\n    size_t i;\n    for (i = 0; i < n; i++)\n"
                                              "        printf(\"%02X\\n\", p[i]);\n}\n"
                                              "int main(void)\n{\n    Dump(g_chData, sizeof(g_chData));\n"
                                              "    return 0;\n}\n");
    std::string messages;
    ASSERT_TRUE(testutil::CompileC({dir / "driver.c"}, dir / "driver", &messages)) << messages;
    RunResult dump = testutil::Run(dir / "driver", {}, dir.path());
    ASSERT_EQ(dump.status, 0);
    std::string bytes;
    for (size_t pos = 0; pos + 3 <= dump.out.size(); pos += 3)
        bytes += (char)std::stoul(dump.out.substr(pos, 2), nullptr, 16);
    ASSERT_EQ(dump.out.size(), bytes.size() * 3);

    std::string crc = c.crcType ? CrcBytes(*c.Model(), c.crcIni, c.Area()) : "";
    EXPECT_EQ(bytes, c.Area() + crc);
    if (!GetParam().crcBytes.empty())
    {
        EXPECT_EQ(crc, GetParam().crcBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ostrel, CompiledArray,
    testing::Values(
        Compiled{"EmptySource", {"e.bin", ""}, ""},
        Compiled{"EmptySourceReflectedStart", {"e.bin", "", "", 16, 0, 0, "CRC-16/RIELLO", 0xB2AA}, "\x4D\x55"},
        Compiled{"Crc32CheckText", {"n.bin", kNine, "", 16, 0, 0, "CRC-32", 0xFFFFFFFF}, "\xD9\xC6\x0B\x34"},
        Compiled{"ModbusCheckText", {"n.bin", kNine, "", 16, 0, 0, "CRC-16/MODBUS", 0xFFFF}, "\x37\x4B"},
        Compiled{"ExactMultipleOfRowThenFill", {"m.bin", Random(48), "", 16, 70, 0xA5, "CRC-8", 0}, ""},
        Compiled{"OneValuePerRow", {"s.bin", Random(5), "", 1, 0, 0, "CRC-24", 0xB704CE}, ""},
        Compiled{"FullRows255", {"r.bin", Random(600), "", 255, 1000, 0x00, "CRC-32/BZIP2", 0xFFFFFFFF}, ""},
        Compiled{"Reflected8", {"r.bin", Random(33), "", 10, 0, 0, "CRC-8/DARC", 0x5A}, ""},
        Compiled{"Normal16", {"r.bin", Random(100), "", 16, 0, 0, "CRC-16/XMODEM", 0x1D0F}, ""},
        Compiled{"IniWiderThanModel", {"r.bin", Random(77), "", 9, 90, 0x33, "CRC-16/MODBUS", 0x12345}, ""}),
    ParamName<Compiled>);

}  // namespace
