// The flash-file forms (ostrel -af ihex, -af srec, -ba) end to end. Every
// line of each file is read back here by the formats' own rules (the line
// ends, the digits, the count, the checksum, the record types and their
// order, the addresses, the rows, Intel HEX's 64 KiB split and its
// extended linear address records, the S-record's header, data type, count
// and terminator), and the bytes the records carry must be the raw image
// (-af binary) of the same command line, which in turn must be the image
// built here from the source, the fill, the length field and a
// bit-at-a-time CRC. binutils' objcopy must read each file to the same
// bytes. Then the refusals with their full console text and order, the
// derived names, the progress reports per record line and the -hn header,
// compiled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cases.h"
#include "testutil.h"
#include "texts.h"
#include "tooltexts.h"

namespace {

using namespace testutil;

std::string Sample()
{
    return ReadFile(std::string(SAMPLES_DIR) + "/fw.bin");
}

// ---------------------------------------------------------------------------
// The layout every file must show: the image's first byte at base; the
// data area (its first dataSize bytes) in rows of itemsInRow counted from
// the first byte, the bytes after it (an appended CRC) rows of their own
// counted from where it starts; in Intel HEX a row that crosses a 64 KiB
// boundary of the addresses split there.

struct Layout
{
    uint32_t base = 0;
    uint32_t itemsInRow = 16;
    uint64_t dataSize = 0;
    uint64_t size = 0;
    bool splitAt64KiB = false;
};

// Where the record that starts at offset at must end.
uint64_t RecordEnd(const Layout &l, uint64_t at)
{
    const uint64_t from = at < l.dataSize ? 0 : l.dataSize;
    const uint64_t to = at < l.dataSize ? l.dataSize : l.size;
    uint64_t end = std::min<uint64_t>(from + ((at - from) / l.itemsInRow + 1) * l.itemsInRow, to);
    if (l.splitAt64KiB)
    {
        const uint64_t address = (uint64_t)l.base + at;
        end = std::min<uint64_t>(end, ((address | 0xFFFF) + 1) - l.base);
    }
    return end;
}

// The end offsets of the data records in order.
std::vector<uint64_t> RecordEnds(const Layout &l)
{
    std::vector<uint64_t> ends;
    for (uint64_t at = 0; at < l.size; at = ends.back())
        ends.push_back(RecordEnd(l, at));
    return ends;
}

// The progress reports of a flash file's console: after each record of
// the data area "\r-N% Ready", N the share of the area written so far; the
// records after the area (an appended CRC) none.
std::string RecordProgress(const Layout &l)
{
    std::string text;
    for (uint64_t end : RecordEnds(l))
        if (end <= l.dataSize)
            text += Format("\r-%d%% Ready", (int)(end * 100 / l.dataSize));
    return text;
}

// ---------------------------------------------------------------------------
// The parser.

// The lines of a file, each of which must end with CR LF and hold no other
// CR or LF; false with the reason in *why.
bool SplitCrLf(const std::string &text, std::vector<std::string> *lines, std::string *why)
{
    for (size_t at = 0; at < text.size();)
    {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
        {
            *why = Format("line %zu does not end with CR LF", lines->size() + 1);
            return false;
        }
        std::string line = text.substr(at, end - at);
        if (line.find_first_of("\r\n") != std::string::npos)
        {
            *why = Format("line %zu holds a lone CR or LF", lines->size() + 1);
            return false;
        }
        lines->push_back(line);
        at = end + 2;
    }
    return true;
}

// The bytes that pairs of upper-case hexadecimal digits stand for; false
// for anything else (lower case included) or an odd number of digits.
bool HexPairs(const std::string &digits, std::string *bytes)
{
    auto value = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    if (digits.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < digits.size(); i += 2)
    {
        int high = value(digits[i]), low = value(digits[i + 1]);
        if (high < 0 || low < 0)
            return false;
        *bytes += (char)(high * 16 + low);
    }
    return true;
}

unsigned ByteAt(const std::string &bytes, size_t i)
{
    return (unsigned char)bytes[i];
}

// The big-endian number in n bytes from i.
uint32_t NumberAt(const std::string &bytes, size_t i, size_t n)
{
    uint32_t value = 0;
    for (size_t k = 0; k < n; k++)
        value = value << 8 | ByteAt(bytes, i + k);
    return value;
}

// The low byte of the sum of the first n bytes.
unsigned LowSum(const std::string &bytes, size_t n)
{
    unsigned sum = 0;
    for (size_t i = 0; i < n; i++)
        sum += ByteAt(bytes, i);
    return sum & 0xFF;
}

// An Intel HEX file against the layout, every record checked: the bytes
// of its data records in *bytes.
testing::AssertionResult IntelHexHolds(const std::string &text, Layout l, std::string *bytes)
{
    l.splitAt64KiB = true;
    std::vector<std::string> lines;
    std::string why;
    if (!SplitCrLf(text, &lines, &why))
        return testing::AssertionFailure() << why;
    uint64_t at = 0;          // the next data byte's offset
    uint32_t upper = 0;       // the upper 16 bits last given
    bool extended = false;    // an extended linear address record just before
    for (size_t i = 0; i < lines.size(); i++)
    {
        const std::string &line = lines[i];
        auto fail = [&](const std::string &what) {
            return testing::AssertionFailure() << "line " << i + 1 << " \"" << line << "\": " << what;
        };
        std::string record;
        if (line.size() < 11 || line[0] != ':' || !HexPairs(line.substr(1), &record))
            return fail("not ':' and pairs of upper-case hexadecimal digits");
        const unsigned count = ByteAt(record, 0), address = NumberAt(record, 1, 2), type = ByteAt(record, 3);
        if (record.size() != count + 5u)
            return fail(Format("the count says %u data bytes, the line has %zu", count, record.size() - 5));
        // The two's complement of the low byte of the sum of the count,
        // address, type and data bytes.
        if (ByteAt(record, count + 4) != ((0x100 - LowSum(record, count + 4)) & 0xFF))
            return fail("wrong checksum");
        const std::string data = record.substr(4, count);
        if (type == 0x01)
        {
            if (line != ":00000001FF")
                return fail("an end-of-file record other than :00000001FF");
            if (i + 1 != lines.size())
                return fail("the end-of-file record is not the last line");
            if (extended)
                return fail("an extended linear address record before no data record");
            if (at != l.size)
                return fail(Format("the data ends at offset %llu of %llu", (unsigned long long)at,
                                   (unsigned long long)l.size));
            return testing::AssertionSuccess();
        }
        if (type == 0x04)
        {
            if (count != 2 || address != 0)
                return fail("an extended linear address record not of 2 bytes at 0000");
            if (extended)
                return fail("two extended linear address records in a row");
            upper = NumberAt(data, 0, 2);
            extended = true;
            continue;
        }
        if (type != 0x00)
            return fail(Format("record type %02X (only 00, 04 and 01 belong)", type));
        if (at >= l.size)
            return fail("a data record past the image's end");
        const uint64_t wanted = (uint64_t)l.base + at;
        // Given before the first record when its upper bits are not 0,
        // and before every later one that starts at a 64 KiB boundary.
        const bool announce = at == 0 ? (wanted >> 16) != 0 : (wanted & 0xFFFF) == 0;
        if (announce && !extended)
            return fail(Format("no extended linear address record before the data at 0x%08llX",
                               (unsigned long long)wanted));
        if (!announce && extended)
            return fail("an extended linear address record where the upper 16 bits do not change");
        extended = false;
        if (((uint64_t)upper << 16 | address) != wanted)
            return fail(Format("address 0x%08llX, 0x%08llX expected", (unsigned long long)((uint64_t)upper << 16 | address),
                               (unsigned long long)wanted));
        const uint64_t end = RecordEnd(l, at);
        if (at + count != end)
            return fail(Format("%u data bytes, %llu expected (rows of %u, split at 64 KiB)", count,
                               (unsigned long long)(end - at), l.itemsInRow));
        *bytes += data;
        at = end;
    }
    return testing::AssertionFailure() << "no end-of-file record last";
}

// One S-record line taken apart.
struct SRecord
{
    unsigned type;
    uint32_t address;
    std::string data;
};

// The address field's bytes of each S-record type (S4 is reserved).
size_t AddressBytes(unsigned type)
{
    static const size_t bytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    return type < 10 ? bytes[type] : 0;
}

// An S-record file against the layout and the S0 record's text, every
// record checked: the bytes of its data records in *bytes.
testing::AssertionResult SRecordHolds(const std::string &text, const Layout &l, const std::string &title,
                                      std::string *bytes)
{
    std::vector<std::string> lines;
    std::string why;
    if (!SplitCrLf(text, &lines, &why))
        return testing::AssertionFailure() << why;
    std::vector<SRecord> records;
    for (size_t i = 0; i < lines.size(); i++)
    {
        const std::string &line = lines[i];
        std::string record;
        const unsigned type = line.size() >= 2 ? (unsigned)(line[1] - '0') : 99;
        const size_t addressBytes = AddressBytes(type);
        if (line.size() < 4 || line[0] != 'S' || addressBytes == 0 || !HexPairs(line.substr(2), &record))
            return testing::AssertionFailure() << "line " << i + 1 << " \"" << line
                                               << "\": not S, a record type, pairs of upper-case hexadecimal digits";
        const unsigned count = ByteAt(record, 0);
        if (record.size() != count + 1u || count < addressBytes + 1)
            return testing::AssertionFailure() << "line " << i + 1 << " \"" << line << "\": wrong count";
        // The ones' complement of the low byte of the sum of the count,
        // address and data bytes.
        if (ByteAt(record, count) != (~LowSum(record, count) & 0xFF))
            return testing::AssertionFailure() << "line " << i + 1 << " \"" << line << "\": wrong checksum";
        records.push_back({type, NumberAt(record, 1, addressBytes), record.substr(1 + addressBytes, count - 1 - addressBytes)});
    }

    // One data type for the file, by the last address (by the base alone
    // for an empty image).
    const uint64_t last = l.size ? (uint64_t)l.base + l.size - 1 : l.base;
    const unsigned dataType = last <= 0xFFFF ? 1 : last <= 0xFFFFFF ? 2 : 3;
    size_t i = 0;
    auto fail = [&](const std::string &what) {
        return testing::AssertionFailure() << "line " << i + 1 << " \"" << (i < lines.size() ? lines[i] : "(none)")
                                           << "\": " << what;
    };
    if (records.empty() || records[0].type != 0 || records[0].address != 0)
        return fail("not an S0 record with address 0000 first");
    if (records[0].data != title.substr(0, 64))
        return fail("S0 does not hold \"" + title.substr(0, 64) + "\"");
    uint64_t at = 0;
    for (i = 1; i < records.size() && records[i].type >= 1 && records[i].type <= 3; i++)
    {
        const SRecord &r = records[i];
        if (r.type != dataType)
            return fail(Format("an S%u data record in a file of S%u (last address 0x%llX)", r.type, dataType,
                               (unsigned long long)last));
        if (at >= l.size)
            return fail("a data record past the image's end");
        if (r.address != (uint64_t)l.base + at)
            return fail(Format("address 0x%X, 0x%llX expected", r.address, (unsigned long long)(l.base + at)));
        const uint64_t end = RecordEnd(l, at);
        if (at + r.data.size() != end)
            return fail(Format("%zu data bytes, %llu expected (rows of %u)", r.data.size(),
                               (unsigned long long)(end - at), l.itemsInRow));
        *bytes += r.data;
        at = end;
    }
    if (at != l.size)
        return fail(Format("the data ends at offset %llu of %llu", (unsigned long long)at, (unsigned long long)l.size));
    const uint64_t count = i - 1;
    if (count <= 0xFFFFFF)
    {
        const unsigned countType = count <= 0xFFFF ? 5 : 6;
        if (i >= records.size() || records[i].type != countType || !records[i].data.empty())
            return fail(Format("not the count record S%u", countType));
        if (records[i].address != count)
            return fail(Format("the count record says %u, %llu data records", records[i].address,
                               (unsigned long long)count));
        i++;
    }
    const unsigned terminator = 10 - dataType;
    if (i >= records.size() || records[i].type != terminator || records[i].address != 0 || !records[i].data.empty())
        return fail(Format("not the terminator S%u with address 0", terminator));
    if (++i != records.size())
        return fail("a line after the terminator");
    return testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// The conversions: the three forms of one command line.

struct FlashCase
{
    const char *label;
    Conversion conversion;  // its target and form unused
    uint32_t base;
    bool hex = true;   // -af ihex runs
    bool srec = true;  // -af srec runs
};

void PrintTo(const FlashCase &c, std::ostream *os)
{
    *os << c.label;
}

// The command line of c in form, quiet, to target.
std::vector<std::string> CommandLine(const FlashCase &f, const char *form, const std::string &target)
{
    const Conversion &c = f.conversion;
    std::vector<std::string> args = {"-cm", "quiet", "-sn", c.source, "-tn", target, "-af", form,
                                     "-ir", std::to_string(c.itemsInRow), "-ba", Format("0x%X", f.base)};
    if (c.arraySize)
        args.insert(args.end(), {"-as", std::to_string(c.arraySize), "-fv", std::to_string(c.fill)});
    if (c.crcType)
        args.insert(args.end(), {"-ct", c.crcType, "-ci", Format("0x%X", c.crcIni)});
    if (c.crcHigh)
        args.insert(args.end(), {"-co", "high"});
    if (c.crcAt)
        args.insert(args.end(), {"-cp", std::to_string(*c.crcAt)});
    if (c.lengthAt)
        args.insert(args.end(), {"-lp", std::to_string(*c.lengthAt)});
    return args;
}

Layout LayoutOf(const FlashCase &f)
{
    Layout l;
    l.base = f.base;
    l.itemsInRow = f.conversion.itemsInRow;
    l.dataSize = f.conversion.DataSize();
    l.size = f.conversion.TotalSize();
    return l;
}

// Runs one form of the case in dir: the target's bytes.
std::string Convert(const TempDir &dir, const FlashCase &f, const char *form, const std::string &target)
{
    RunResult r = RunTool(Tool::kOstrel, CommandLine(f, form, target), dir.path());
    EXPECT_EQ(r.status, 0) << form << ": " << r.err;
    return ReadFile(dir / target);
}

class FlashRecords : public testing::TestWithParam<FlashCase>
{
protected:
    TempDir dir;
};

// Every record of both files checked; their bytes the raw image's, which
// is the image built here.
TEST_P(FlashRecords, ReadBackAsTheRawImage)
{
    const FlashCase &f = GetParam();
    WriteFile(dir / f.conversion.source, f.conversion.data);
    const std::string image = Convert(dir, f, "binary", "out.bin");
    ASSERT_EQ(image.size(), f.conversion.TotalSize());
    EXPECT_TRUE(image == f.conversion.Image()) << "the raw image is not the image built here";
    if (f.hex)
    {
        std::string bytes;
        EXPECT_TRUE(IntelHexHolds(Convert(dir, f, "ihex", "out.hex"), LayoutOf(f), &bytes)) << "Intel HEX";
        EXPECT_TRUE(bytes == image) << "Intel HEX: the records' bytes are not the raw image";
    }
    if (f.srec)
    {
        std::string bytes;
        EXPECT_TRUE(SRecordHolds(Convert(dir, f, "srec", "out.srec"), LayoutOf(f), "out.srec", &bytes))
            << "S-record";
        EXPECT_TRUE(bytes == image) << "S-record: the records' bytes are not the raw image";
    }
}

// Why objcopy cannot be run here, or "".
std::string NoObjcopy()
{
    if (std::system("objcopy --version >/dev/null 2>&1") == 0)
        return "";
    return "objcopy is not installed (Debian: binutils): the files are not read by it";
}

class FlashObjcopy : public FlashRecords
{
};

// binutils reads each file (objcopy -O binary starts at the lowest
// address) to exactly the raw image's bytes.
TEST_P(FlashObjcopy, ReadsTheRawImage)
{
    if (std::string why = NoObjcopy(); !why.empty())
        GTEST_SKIP() << why;
    const FlashCase &f = GetParam();
    WriteFile(dir / f.conversion.source, f.conversion.data);
    const std::string image = Convert(dir, f, "binary", "out.bin");
    const std::pair<bool, const char *> forms[] = {{f.hex, "ihex"}, {f.srec, "srec"}};
    for (const auto &form : forms)
    {
        if (!form.first)
            continue;
        const std::string file = std::string("out.") + (std::string(form.second) == "ihex" ? "hex" : "srec");
        Convert(dir, f, form.second, file);
        RunResult r = testutil::Run("objcopy", {"-I", form.second, "-O", "binary", file, "objcopy.bin"}, dir.path());
        ASSERT_EQ(r.status, 0) << "objcopy -I " << form.second << ": " << r.err;
        EXPECT_TRUE(ReadFile(dir / "objcopy.bin") == image) << form.second << ": objcopy reads other bytes";
    }
}

// A source of n random bytes (the seed from n).
Conversion Source(size_t n, uint32_t itemsInRow)
{
    return Conversion{"in.bin", RandomBytes(n, (unsigned)n + 7), "", itemsInRow};
}

Conversion WithCrc(Conversion c, const char *type, uint32_t ini, uint32_t arraySize = 0, unsigned fill = 0)
{
    c.crcType = type;
    c.crcIni = ini;
    c.arraySize = arraySize;
    c.fill = fill;
    return c;
}

std::vector<FlashCase> NonEmptyCases()
{
    Conversion placed = WithCrc(Source(40, 16), "CRC-32", 0xFFFFFFFF, 64, 0xFF);
    placed.crcAt = 0;
    Conversion length = WithCrc(Source(200, 16), "CRC-16/XMODEM", 0x1D0F, 256, 0xA5);
    length.crcAt = 252;
    length.lengthAt = 0;
    length.crcHigh = true;
    // A placed CRC whose row is split at 64 KiB, rewritten after blocks
    // of the writer's later rows; one near the end of a large image.
    Conversion placedSplit = WithCrc(Source(140000, 16), "CRC-32", 0xFFFFFFFF);
    placedSplit.crcAt = 0;
    Conversion placedLate = WithCrc(Source(140000, 7), "CRC-24", 0xB704CE);
    placedLate.crcAt = 139990;
    Conversion lengthAlone = Source(30, 8);
    lengthAlone.lengthAt = 4;
    Conversion sample{"in.bin", Sample(), "", 16};
    return {
        {"sample_at_0_with_crc_16", WithCrc(sample, "CRC-16/MODBUS", 0xFFFF), 0},
        {"filled_at_0x08000000_with_crc_32", WithCrc(Source(700, 16), "CRC-32", 0xFFFFFFFF, 1024, 0xFF),
         0x08000000},
        // The last 64 KiB below 4 GiB, the CRC the last 4 bytes.
        {"last_64_kib_ending_at_0xffffffff", WithCrc(Source(1000, 16), "CRC-32", 0xFFFFFFFF, 65536, 0xFF),
         0xFFFF0000},
        {"one_byte_at_0xffffffff", Source(1, 16), 0xFFFFFFFF},
        // Rows that cross 64 KiB boundaries, also the CRC's.
        {"rows_split_below_64_kib", Source(100, 16), 0x0002FFF9},
        {"crc_split_at_a_64_kib_boundary", WithCrc(Source(20, 8), "CRC-32", 0), 0x00030000 - 22},
        {"three_boundaries_16_mib_among_them", Source(0x20064, 7), 0x00FEFFF5},
        // The S-record types at their edges, each at its longest row.
        {"s1_up_to_0xffff_rows_of_252", Source(600, 252), 0x0000FFFF - 599},
        {"s2_from_0x10000_rows_of_251", Source(601, 251), 0x0000FFFF - 599},
        {"s2_up_to_0xffffff_rows_of_251", Source(600, 251), 0x00FFFFFF - 599},
        {"s3_from_0x1000000_rows_of_250", Source(601, 250), 0x00FFFFFF - 599},
        // Intel HEX's row limits (an S-record cannot hold 255).
        {"ihex_rows_of_255", WithCrc(Source(1000, 255), "CRC-32", 0xFFFFFFFF), 0x08000000, true, false},
        {"ihex_rows_of_1_across_64_kib", Source(40, 1), 0x0001FFEC},
        // The CRC after the data, in records of at most -ir bytes.
        {"appended_crc_32_in_rows_of_1", WithCrc(Source(20, 1), "CRC-32", 0xFFFFFFFF), 0x0001FFEC},
        {"appended_crc_24_in_rows_of_2", WithCrc(Source(19, 2), "CRC-24", 0xB704CE), 0x1000},
        // The fields: a placed CRC (the rows that hold it written again),
        // the length with the CRC at the end, the length alone.
        {"placed_crc_at_0", placed, 0x08000000},
        {"placed_crc_split_at_64_kib_in_a_large_image", placedSplit, 0x0800FFFE},
        {"placed_crc_near_the_end_of_a_large_image", placedLate, 0x0801FFF0},
        {"length_and_placed_crc_high_byte_first", length, 0x0000FF80},
        {"length_without_a_crc", lengthAlone, 0x20000000},
        // The count record: S5 up to 65535 data records, S6 from 65536.
        {"s5_count_of_65535_records", Source(65535, 1), 0},
        {"s6_count_of_65536_records", Source(65536, 1), 0},
    };
}

std::vector<FlashCase> AllCases()
{
    Conversion empty{"in.bin", "", "", 16};
    std::vector<FlashCase> cases = {
        // Intel HEX: the end-of-file record alone; S-record: S0, S5 0000,
        // the terminator of the type the base alone chooses.
        {"empty_image_at_0", empty, 0},
        {"empty_image_at_64_kib", empty, 0x10000},
        {"empty_image_at_16_mib", empty, 0x1000000},
        {"empty_image_at_0xffffffff", empty, 0xFFFFFFFF},
    };
    std::vector<FlashCase> more = NonEmptyCases();
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}

std::string FlashCaseName(const testing::TestParamInfo<FlashCase> &p)
{
    return p.param.label;
}

INSTANTIATE_TEST_SUITE_P(Images, FlashRecords, testing::ValuesIn(AllCases()), FlashCaseName);
// objcopy refuses a file without data: the empty images are the parser's alone.
INSTANTIATE_TEST_SUITE_P(Images, FlashObjcopy, testing::ValuesIn(NonEmptyCases()), FlashCaseName);

// The empty image's files exactly, as the formats write them.
TEST(FlashEmptyImage, EndOfFileAloneAndTheBaseChoosesTheTerminator)
{
    TempDir dir;
    WriteFile(dir / "e.bin", "");
    const struct
    {
        const char *form;
        uint32_t base;
        const char *text;
    } rows[] = {
        {"ihex", 0, ":00000001FF\r\n"},
        {"ihex", 0x08000000, ":00000001FF\r\n"},
        // S0 with "e" (0x65): count 4, checksum ~(04 + 65) = 0x96.
        {"srec", 0, "S004000065" "96\r\nS5030000FC\r\nS9030000FC\r\n"},
        {"srec", 0x10000, "S004000065" "96\r\nS5030000FC\r\nS804000000FB\r\n"},
        {"srec", 0xFFFFFF, "S004000065" "96\r\nS5030000FC\r\nS804000000FB\r\n"},
        {"srec", 0x1000000, "S004000065" "96\r\nS5030000FC\r\nS70500000000FA\r\n"},
    };
    for (const auto &row : rows)
    {
        RunResult r = RunTool(Tool::kOstrel,
                              {"-cm", "quiet", "-sn", "e.bin", "-tn", "e", "-af", row.form, "-ba", Format("%u", row.base)},
                              dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(dir / "e"), row.text) << row.form << " at 0x" << std::hex << row.base;
    }
}

// ---------------------------------------------------------------------------
// The table: the console in full, refusals, names.

const std::string kBeyond4GiB = "-Program error: The image does not fit below 4 GiB!\r\n";
const std::string kRowTooLong = "-Program error: Too many items in row for an S-record!\r\n";

std::string BaseInvalid(const std::string &value)
{
    return ArgumentRefused("-ba (base address)", "invalid", value);
}

Case Refused(const std::string &label, std::vector<std::string> args, const std::string &message)
{
    return Case(label, Tool::kOstrel, std::move(args)).Out(message + kOstrelHelp).Status(kRefused);
}

// The 20-byte sample's command line with more keys.
std::vector<std::string> SampleArgs(std::vector<std::string> more)
{
    std::vector<std::string> args = {"-sn", "fw.bin"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A refusal of the source stage: after the "-File size" line, the general
// page, status 1, no target file (nor header).
Case Stops(const std::string &label, std::vector<std::string> more, const std::string &message,
           const std::string &source = Sample())
{
    return Case(label, Tool::kOstrel, SampleArgs(more))
        .Files({File("fw.bin", source)})
        .Out(SourceLines("fw.bin", source.size()) + message + kOstrelHelp)
        .Status(kOwnCheck);
}

// A flash file that holds the layout's image, every record checked.
Left FlashFile(const std::string &name, const std::string &form, const Layout &l, const std::string &image,
               const std::string &title = "")
{
    return Checked(name, [=](const std::string &path) {
        std::string bytes;
        const std::string text = ReadFile(path);
        if (form == "ihex")
            EXPECT_TRUE(IntelHexHolds(text, l, &bytes));
        else
            EXPECT_TRUE(SRecordHolds(text, l, title.empty() ? name.substr(name.find_last_of('/') + 1) : title, &bytes));
        EXPECT_TRUE(bytes == image) << name << ": not the image's bytes";
    });
}

// A good flash conversion of c at base to file (c.target as typed, or
// derived when it is empty), in folders made first: the console (the list
// form's, with the progress reports given or worked out from the
// records), and the file, its S0 record title or the file's own name.
Case Writes(const std::string &label, std::vector<std::string> args, Conversion c, const std::string &form,
            uint32_t base, const std::string &file, std::optional<std::string> progress = {},
            const std::string &title = "", std::vector<Setup> folders = {})
{
    const bool derived = c.target.empty();
    if (derived)
        c.target = file;
    Layout l;
    l.base = base;
    l.itemsInRow = c.itemsInRow;
    l.dataSize = c.DataSize();
    l.size = c.TotalSize();
    l.splitAt64KiB = form == "ihex";
    std::string console = c.ConsoleToRows();
    if (derived)
        console.replace(console.find(kCreateTarget) + kCreateTarget.size(), 0, kDeriveTarget);
    console += progress ? *progress : RecordProgress(l);
    console += "\r\n-Make end of file text...\r\n" + kComplete;
    return Case(label, Tool::kOstrel, std::move(args))
        .Files(folders)
        .Files({File(c.source, c.data)})
        .Out(console)
        .Leaves({FlashFile(file, form, l, c.Image(), title)});
}

// Each refused -ba value, read as -ci reads its own: trailing text, a
// prefix without digits, beyond 32 bits, not octal.
std::vector<Case> BaseValueRows()
{
    std::vector<Case> rows;
    for (const char *value : {"12abc", "0x", "4294967296", "0x100000000", "08", "x"})
        rows.push_back(Refused("refused_base_" + TestNameOf(value), {"-sn", "fw.bin", "-af", "ihex", "-ba", value},
                               BaseInvalid(value)));
    return rows;
}

std::vector<Case> RefusalRows()
{
    const std::string one = "\x5A", two = "\x5A\xA5";
    return {
        // The last byte beyond 0xFFFFFFFF: nothing written.
        Stops("two_bytes_at_the_last_address_hex", {"-tn", "fw.hex", "-af", "ihex", "-ba", "0xFFFFFFFF"}, kBeyond4GiB,
              two),
        Stops("two_bytes_at_the_last_address_srec", {"-tn", "fw.srec", "-af", "srec", "-ba", "0xFFFFFFFF"},
              kBeyond4GiB, two),
        Stops("appended_crc_beyond_4_gib",
              {"-tn", "fw.hex", "-af", "ihex", "-ba", "0xFFFFFFFC", "-ct", "CRC-32", "-ci", "0"}, kBeyond4GiB, one),
        // Before the "-Additional size" line.
        Stops("fill_beyond_4_gib", {"-tn", "fw.srec", "-af", "srec", "-ba", "0xFFFFFFF8", "-as", "16"}, kBeyond4GiB,
              one),
        Stops("header_not_written_beyond_4_gib",
              {"-tn", "fw.hex", "-hn", "fw.h", "-af", "ihex", "-ba", "-1"}, kBeyond4GiB, two),
        // More bytes in a row than the S-record type holds.
        Stops("s1_rows_of_253", {"-tn", "fw.srec", "-af", "srec", "-ir", "253"}, kRowTooLong),
        Stops("s2_rows_of_252", {"-tn", "fw.srec", "-af", "srec", "-ir", "252", "-ba", "0x10000"}, kRowTooLong),
        Stops("s3_rows_of_251", {"-tn", "fw.srec", "-af", "srec", "-ir", "251", "-ba", "0x1000000"}, kRowTooLong),
        Stops("s2_by_the_last_address_rows_of_252",
              {"-tn", "fw.srec", "-af", "srec", "-ir", "252", "-ba", "0xFFFF"}, kRowTooLong, two),
        // Two that apply: the first in the order decides.
        Stops("beyond_4_gib_before_the_row_limit",
              {"-tn", "fw.srec", "-af", "srec", "-ir", "251", "-ba", "0xFFFFFFFF"}, kBeyond4GiB, two),
        Stops("field_refusal_before_beyond_4_gib",
              {"-tn", "fw.hex", "-af", "ihex", "-ba", "0xFFFFFFFF", "-ct", "CRC-32", "-cp", "17"},
              "-Program error: CRC position is outside the array!\r\n"),
        Stops("field_refusal_before_the_row_limit",
              {"-tn", "fw.srec", "-af", "srec", "-ir", "253", "-ct", "CRC-32", "-cp", "17"},
              "-Program error: CRC position is outside the array!\r\n"),
        Stops("size_refusal_before_beyond_4_gib", {"-tn", "fw.hex", "-af", "ihex", "-ba", "0xFFFFFFFF", "-as", "19"},
              "-Program error: Specified size (19 bytes) of the array is less than the size of the source!\r\n"),
        // Quiet: one line naming the source.
        Case("beyond_4_gib_in_quiet_mode", Tool::kOstrel,
             {"-cm", "quiet", "-sn", "fw.bin", "-tn", "fw.hex", "-af", "ihex", "-ba", "0xFFFFFFF0"})
            .Files({File("fw.bin", Sample())})
            .Quiet()
            .Err(QuietLine(Tool::kOstrel, "fw.bin", "Program error: The image does not fit below 4 GiB!"))
            .Status(kOwnCheck),
        Case("row_limit_in_quiet_mode", Tool::kOstrel,
             {"-cm", "quiet", "-sn", "fw.bin", "-tn", "fw.srec", "-af", "srec", "-ir", "255"})
            .Files({File("fw.bin", Sample())})
            .Quiet()
            .Err(QuietLine(Tool::kOstrel, "fw.bin", "Program error: Too many items in row for an S-record!"))
            .Status(kOwnCheck),
    };
}

// Good runs with their console in full.
std::vector<Case> ConsoleRows()
{
    const std::string fw = Sample();
    Conversion plain{"fw.bin", fw, "x", 8};
    Conversion crc16 = WithCrc(plain, "CRC-16/XMODEM", 0);
    Conversion derived{"fw.bin", fw, "", 16};
    Conversion one{"fw.bin", "\x42", "x", 16};
    Conversion empty{"fw.bin", "", "x", 16};
    Conversion inFolder{"data/fw.bin", fw, "", 16};
    Conversion filled = WithCrc(Conversion{"fw.bin", fw, "x", 16}, "CRC-32", 0xFFFFFFFF, 40, 0xFF);
    const std::string longName(70, 'n');
    auto args = [](std::vector<std::string> more) { return SampleArgs(more); };
    std::vector<Case> rows = {
        // One report after each data record line: a row split at 64 KiB
        // gives two (20 bytes in rows of 8 from 0x1FFFC: 4 + 4, 8, 4),
        // the CRC's record none.
        Writes("progress_of_split_rows", args({"-tn", "x", "-af", "ihex", "-ir", "8", "-ba", "0x1FFFC", "-ct",
                                               "CRC-16/XMODEM", "-ci", "0"}),
               crc16, "ihex", 0x1FFFC, "x", "\r-20% Ready\r-40% Ready\r-80% Ready\r-100% Ready"),
        Writes("progress_of_srec_rows", args({"-tn", "x", "-af", "srec", "-ir", "8", "-ba", "0x1FFFC", "-ct",
                                              "CRC-16/XMODEM", "-ci", "0"}),
               crc16, "srec", 0x1FFFC, "x", "\r-40% Ready\r-80% Ready\r-100% Ready"),
        Writes("progress_of_a_filled_image", args({"-tn", "x", "-af", "ihex", "-as", "40", "-fv", "0xFF", "-ct",
                                                   "CRC-32", "-ci", "0xFFFFFFFF", "-ba", "0x08000000"}),
               filled, "ihex", 0x08000000, "x", "\r-44% Ready\r-88% Ready\r-100% Ready"),
        Writes("empty_image_no_progress", args({"-tn", "x", "-af", "srec"}), empty, "srec", 0, "x", ""),
        // The last byte below 4 GiB; -ba -1 read as -ci reads it.
        Writes("one_byte_at_the_last_address", args({"-tn", "x", "-af", "ihex", "-ba", "0xFFFFFFFF"}), one, "ihex",
               0xFFFFFFFF, "x", "\r-100% Ready"),
        Writes("base_minus_1_is_the_last_address", args({"-tn", "x", "-af", "srec", "-ba", "-1"}), one, "srec",
               0xFFFFFFFF, "x", "\r-100% Ready"),
        Writes("base_empty_is_0", args({"-tn", "x", "-af", "srec", "-ir", "8", "-ba", ""}), plain, "srec", 0, "x"),
        Writes("base_in_octal", args({"-tn", "x", "-af", "ihex", "-ir", "8", "-ba", "0200000"}), plain, "ihex",
               0x10000, "x"),
        Writes("base_last_value_counts", args({"-tn", "x", "-af", "ihex", "-ir", "8", "-ba", "5", "-ba", "0x20"}),
               plain, "ihex", 0x20, "x"),
        // Derived names: the source's name and ".hex" or ".srec"; S0 the
        // target's name without its folders, at most 64 bytes.
        Writes("derived_hex_name", args({"-af", "ihex"}), derived, "ihex", 0, "fw.bin.hex"),
        Writes("derived_srec_name", args({"-af", "srec"}), derived, "srec", 0, "fw.bin.srec"),
        Writes("derived_name_in_a_folder", {"-sn", "data/fw.bin", "-af", "srec"}, inFolder, "srec", 0,
               "data/fw.bin.srec", {}, "", {Dir("data")}),
        Writes("s0_without_the_folders", args({"-tn", "out/fw.srec", "-af", "srec", "-ir", "8"}),
               Conversion{"fw.bin", fw, "out/fw.srec", 8}, "srec", 0, "out/fw.srec", {}, "", {Dir("out")}),
        Writes("s0_cut_to_64_bytes", args({"-tn", longName, "-af", "srec"}), Conversion{"fw.bin", fw, longName, 16},
               "srec", 0, longName),
        // With the other forms -ba changes nothing.
        Case("list_form_ignores_the_base", Tool::kOstrel, args({"-tn", "fw.c", "-ba", "0x08000000"}))
            .Files({File("fw.bin", fw)})
            .Out(Conversion{"fw.bin", fw, "fw.c"}.Console())
            .Leaves({Generated("fw.c", Conversion{"fw.bin", fw, "fw.c"}.Generated())}),
        Case("raw_image_ignores_the_base", Tool::kOstrel, args({"-tn", "fw.img", "-af", "binary", "-ba", "-1"}))
            .Files({File("fw.bin", fw)})
            .Out(Conversion{"fw.bin", fw, "fw.img"}.Console())
            .Leaves({Exact("fw.img", fw)}),
        Case("raw_image_ignores_a_bad_row_length_for_srec", Tool::kOstrel,
             args({"-tn", "fw.img", "-af", "binary", "-ir", "255", "-ba", "0xFFFFFFF0"}))
            .Files({File("fw.bin", fw)})
            .Out(Conversion{"fw.bin", fw, "fw.img", 255}.Console())
            .Leaves({Exact("fw.img", fw)}),
    };
    // On Windows "\\" parts folders too; elsewhere it is part of the name
    // (one label for both: the tests are listed from the Linux build).
    Conversion backslash{"fw.bin", fw, "out\\fw.srec", 16};
    const bool windows = WindowsTools();
    rows.push_back(Writes("s0_name_after_a_backslash", args({"-tn", "out\\fw.srec", "-af", "srec"}), backslash,
                          "srec", 0, windows ? "out/fw.srec" : "out\\fw.srec", {},
                          windows ? "fw.srec" : "out\\fw.srec", {Dir("out")}));
    return rows;
}

// The derived names' length limit, as for ".c" and ".bin".
std::vector<Case> LongNameRows()
{
    std::vector<Case> rows;
    for (const auto &form : {std::pair<const char *, size_t>{"ihex", 4}, {"srec", 5}})
    {
        const std::string refused(256 - form.second, 'L'), longest(255 - form.second, 'L');
        rows.push_back(Case(std::string(form.first) + "_derived_name_too_long", Tool::kOstrel,
                            {"-sn", refused, "-af", form.first})
                           .Files({File(refused, "abc")})
                           .Out(SourceLines(refused, 3) + "-Array size 3 bytes\r\n" + kCreateTarget + kDeriveTarget +
                                "-Program error: File name very big!\r\n")
                           .Status(kOwnCheck)
                           .Needs(kNeedsLongPath));
        rows.push_back(Writes(std::string(form.first) + "_longest_derived_name", {"-sn", longest, "-af", form.first},
                              Conversion{longest, "abc"}, form.first, 0,
                              longest + (form.second == 4 ? ".hex" : ".srec"), "\r-100% Ready")
                           .Needs(kNeedsLongPath));
    }
    return rows;
}

// A header that holds each of the lines and none of the pieces in lacks.
Left HeaderWith(const std::string &name, std::vector<std::string> lines, std::vector<std::string> lacks)
{
    return Checked(name, [lines, lacks](const std::string &path) {
        const std::string text = "\n" + ReadFile(path);
        for (const std::string &line : lines)
            EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << "missing: " << line << "\nin:" << text;
        for (const std::string &piece : lacks)
            EXPECT_EQ(text.find(piece), std::string::npos) << "unexpected: " << piece << "\nin:" << text;
    });
}

// The -hn header: the raw image's macros and the base address; no array.
std::vector<Case> HeaderRows()
{
    const std::string fw = Sample();
    std::vector<Case> rows;
    for (const char *form : {"ihex", "srec"})
    {
        Conversion c = WithCrc(Conversion{"fw.bin", fw, "fw.out", 16}, "CRC-32", 0xFFFFFFFF);
        c.header = "fw.h";
        Case row = Writes(std::string("header_of_") + form,
                          SampleArgs({"-tn", "fw.out", "-hn", "fw.h", "-af", form, "-ba", "0x08000000", "-ct",
                                      "CRC-32", "-ci", "0xFFFFFFFF"}),
                          c, form, 0x08000000, "fw.out");
        row.left.push_back(HeaderWith("fw.h",
                                      {"#define FW_SIZE 24", "#define FW_DATA_SIZE 20", "#define FW_CRC_SIZE 4",
                                       "#define FW_SOURCE_SIZE 20", "#define FW_BASE_ADDRESS 0x08000000"},
                                      {"extern", "g_chData", "[FW_SIZE]"}));
        rows.push_back(row);
        // The new macro's name is one the array name must not take.
        rows.push_back(Case(std::string("array_name_is_the_base_macro_") + form, Tool::kOstrel,
                            SampleArgs({"-tn", "fw.out", "-hn", "fw.h", "-af", form, "-an", "FW_BASE_ADDRESS"}))
                           .Files({File("fw.bin", fw)})
                           .Out(Conversion{"fw.bin", fw, "fw.out", 16, 0, 0, nullptr, 0, "FW_BASE_ADDRESS", false,
                                           "fw.h"}
                                    .ConsoleToTargetName() +
                                "-Program error: Array name is a macro name of the header!\r\n")
                           .Status(kOwnCheck));
    }
    // The other forms define no such macro: the name stays free, the
    // header as before.
    Conversion list{"fw.bin", fw, "fw.c", 16, 0, 0, nullptr, 0, "FW_BASE_ADDRESS"};
    list.header = "fw.h";
    rows.push_back(Case("list_header_without_the_base_macro", Tool::kOstrel,
                        SampleArgs({"-tn", "fw.c", "-hn", "fw.h", "-an", "FW_BASE_ADDRESS", "-ba", "0x100"}))
                       .Files({File("fw.bin", fw)})
                       .Out(list.Console())
                       .Leaves({Generated("fw.c", list.Generated()), HeaderWith("fw.h", {}, {"BASE_ADDRESS 0x"})}));
    return rows;
}

std::vector<Case> Rows()
{
    std::vector<Case> rows = BaseValueRows();
    for (std::vector<Case> more : {RefusalRows(), ConsoleRows(), LongNameRows(), HeaderRows()})
        rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

using FlashRows = CaseTest;

TEST_P(FlashRows, ConsoleStatusAndFilesLeft)
{
    RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, FlashRows, testing::ValuesIn(Rows()), CaseName);

// ---------------------------------------------------------------------------
// The header compiled: its macros hold the command line's values, the base
// address a constant the preprocessor and the compiler read, and it
// declares no array (the program's own g_chData of another type builds).
TEST(FlashHeader, CompilesWithTheValuesAndNoArray)
{
    TempDir dir;
    WriteFile(dir / "fw.bin", Sample());
    for (const char *form : {"ihex", "srec"})
        for (uint32_t base : {0x00000000u, 0x08000000u, 0xFFFF0000u})
        {
            SCOPED_TRACE(Format("%s at 0x%08X", form, base));
            RunResult r = RunTool(Tool::kOstrel,
                                  {"-cm", "quiet", "-sn", "fw.bin", "-tn", "fw.out", "-hn", "fw.h", "-af", form, "-ba",
                                   Format("0x%X", base), "-as", "64", "-ct", "CRC-16/XMODEM", "-ci", "0", "-cp", "62"},
                                  dir.path());
            ASSERT_EQ(r.status, 0) << r.err;
            WriteFile(dir / "main.c",
                      Format("#include \"fw.h\"\n#include \"fw.h\"\n"
                             "int g_chData = 1;\n"
                             "#if FW_BASE_ADDRESS != 0x%Xul\n#error the base address\n#endif\n"
                             "int main(void)\n{\n"
                             "    unsigned long base = FW_BASE_ADDRESS;\n"
                             "    if (base != 0x%Xul || FW_SIZE != 64 || FW_DATA_SIZE != 64 || FW_CRC_SIZE != 2 ||\n"
                             "        FW_SOURCE_SIZE != 20 || FW_CRC_OFFSET != 62)\n"
                             "        return 1;\n"
                             "    return g_chData - 1;\n}\n",
                             base, base));
            std::string messages;
            ASSERT_TRUE(CompileC({dir / "main.c"}, dir / "check", &messages)) << messages;
            EXPECT_EQ(testutil::Run(dir / "check", {}, dir.path()).status, 0);
        }
}

}  // namespace
