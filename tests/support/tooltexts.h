// What the two tools print and write, as the tests expect it: the fixed
// console texts, the converter's expected console and array file for a
// conversion, and the table maker's unit stage lines.
#ifndef TESTS_SUPPORT_TOOLTEXTS_H
#define TESTS_SUPPORT_TOOLTEXTS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"

namespace testutil {

// A key's value refused by either tool's parser: "Program error: argument
// for key <key> is <what>! <value>\r\n" (what: "invalid", "very big").
std::string ArgumentRefused(const std::string &key, const std::string &what, const std::string &value);

// ---------------------------------------------------------------------------
// ostrel

extern const std::string kOstrelHelp;     // the general help page
extern const std::string kOpenSource;     // the source stage header
extern const std::string kMissingSource;  // no -sn: the message and the help page
extern const std::string kCreateTarget;   // the target stage header
extern const std::string kDeriveTarget;   // the warning before a derived target name
extern const std::string kSameFile;       // the target is the source
extern const std::string kComplete;       // the end of a good run

// The exit status of a failure the tool finds itself.
const int kOwnCheck = 1;

// The source stage up to the source's size: its header, "-File name: ",
// "-File size ".
std::string SourceLines(const std::string &name, uint64_t size);

// The progress reports over a data area of dataSize bytes written in rows of
// itemsInRow values: after each row "\r-%d%% Ready" with the share of the
// area written so far in percent, rounded down.
std::string Progress(uint64_t dataSize, uint32_t itemsInRow);

// One row of the array: "\r\t", then each byte as "0x%02X, " (nothing at
// all for no bytes).
std::string ArrayRow(const std::string &bytes);

// One conversion: the command line's settings and the source's bytes, with
// what the tool must print and write for them.
struct Conversion
{
    std::string source;       // as given after -sn
    std::string data = {};    // the source's bytes
    std::string target = {};  // as given after -tn, empty to have it derived
    uint32_t itemsInRow = 16;
    uint32_t arraySize = 0;
    unsigned fill = 0;
    const char *crcType = nullptr;
    uint32_t crcIni = 0;
    std::string arrayName = "g_chData";
    bool catalogueForm = false;  // -cf catalogue: the final XOR applied
    std::string header = {};     // as given after -hn, empty for none
    bool binary = false;         // -af binary: the target holds the raw image, derived name NAME.bin
    bool crcHigh = false;        // -co high: the CRC's bytes high byte first (and the length's with lengthAt)
    // The CRC and the length at fixed places, each when its key is given:
    // -cp (the CRC at that byte instead of after the data), -cb and -ce
    // (the check range), -lp (the range's length, 4 bytes).
    std::optional<uint32_t> crcAt = {};
    std::optional<uint32_t> checkBegin = {};
    std::optional<uint32_t> checkEnd = {};
    std::optional<uint32_t> lengthAt = {};

    const CatalogueModel *Model() const;
    uint32_t CrcSize() const;
    bool FieldsApply() const;  // any of -cp, -cb, -ce with a CRC, or -lp
    bool CrcPlaced() const;    // -cp with a CRC: the CRC inside the data area
    uint32_t DataSize() const;   // the whole array with the CRC placed, else the bytes before the CRC
    uint32_t TotalSize() const;  // the array's length
    uint32_t CrcOffset() const;  // where the CRC's bytes are
    uint32_t CheckBegin() const;
    uint32_t CheckEnd() const;
    std::string TargetName() const;
    std::string Area() const;      // source bytes and fill, the length field written in
    std::string CrcBytes() const;  // the register over the check range (the CRC's own bytes skipped), low byte first
                                   // (high with crcHigh)
    std::string Image() const;     // the array's bytes: the area with the CRC in its place

    std::string Generated() const;       // the array file in the list form, kAnyLine for the maker and contact lines
    std::string ConsoleToTargetName() const;  // the console up to the target's "-File name: " line
    std::string ConsoleToRows() const;   // the console after the banner up to "-Make array text..."
    std::string Console() const;         // the console after the banner of the whole run
};

// ---------------------------------------------------------------------------
// pellik

// The catalogue model of that name (it must be there).
const CatalogueModel &Model(const std::string &name);

// Table entry i of a model: the register after byte i, run bit by bit from 0.
uint32_t TableEntry(const CatalogueModel &model, unsigned i);

// The names a unit is written with.
struct UnitNames
{
    std::string unit = "crc.c";
    std::string array = "g_CRC_Table";
    std::string func = "CRC_Make";
    unsigned itemsInRow = 8;
};
UnitNames Named(const std::string &unit, const std::string &array, const std::string &func, unsigned items);

// Lines 1 to 12 of every unit: the file block, the include line and the
// open line of the table's block (kAnyLine for the maker and contact lines).
std::vector<std::string> UnitHead(const std::string &unit);

// The table rows of a unit: "\t", then "0x%0*X, " for each entry (from the
// bit-at-a-time reference, as many digits as the width has), itemsInRow
// entries a row.
std::vector<std::string> TableRows(const CatalogueModel &m, unsigned itemsInRow);

// The unit the table maker must write, from one template and a table with
// a row for each update expression it writes (the register's type and name
// and the update statement): CRC-32 (the reflected rule), CRC-8 (the normal
// rule, 8 bits), CRC-16/XMODEM (16 bits) and CRC-32/BZIP2 (32 bits, the
// register kept inside 32 bits since "unsigned long" may be wider). The
// parameter lines come from the test catalogue, the table from the
// bit-at-a-time reference; the names are put in; kAnyLine for the maker and
// contact lines. Other models have no row (their units are compiled and run
// instead). With iso, the unit -cs iso writes: no ";" after the function,
// an 8-bit register not shifted by 8 (CRC-8/MAXIM is the reflected rule's
// 8-bit row).
std::string ExpectedUnit(const std::string &model, const UnitNames &n = UnitNames(), bool iso = false);

extern const std::string kPellikHelp;   // the general help page
extern const std::string kMissingType;  // no -ct

// The unit stage's console for unit, with "Complete!" when complete, and
// the "-Header file: " line of a header where one is given.
std::string UnitConsole(const std::string &unit, bool complete = true, const std::string &header = "");

// The unit stage's console when the model has no C type (24 bits).
std::string Width24Console(const std::string &unit);

}  // namespace testutil

#endif
