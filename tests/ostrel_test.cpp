// ostrel end to end: the built program run on files in a temporary folder,
// its console texts, exit status and the files it leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cases.h"
#include "catalogue.h"
#include "testutil.h"
#include "tooltexts.h"

namespace {

using namespace testutil;

// The shipped sample: 20 bytes, 0x00 to 0x13.
std::string FwSample()
{
    // The path comes from the SAMPLES_DIR build setting, so the tests use the sample as shipped
    // and not a copy made here. Rows() calls this while the table is being built, outside the body
    // of any test.
    return ReadFile(std::string(SAMPLES_DIR) + "/fw.bin");
}

// The worked example spells these bytes out as literal rows 0x00 to 0x13 and many table rows take
// their expected output from the same sample. This test pins the content on its own, so a changed
// sample shows up here as well as in the conversions that rest on it.
TEST(OstrelSample, TheFwBinSampleHoldsTheBytes0x00To0x13)
{
    std::string bytes;
    for (int i = 0; i < 20; i++)
        bytes += (char)i;
    EXPECT_EQ(FwSample(), bytes);
}

// ---------------------------------------------------------------------------
// The command-line table.

const char kNine[] = "123456789";

// Expects the message with the full help text directly behind it and the kRefused status. An empty
// message leaves the help alone, which is what a trailing -h without a value gives. No files are
// set up, so these rows must stop while the arguments are being read, before a source is needed.
Case Refused(const std::string &label, std::vector<std::string> args, const std::string &message)
{
    return Case(label, Tool::kOstrel, std::move(args)).Out(message + kOstrelHelp).Status(kRefused);
}

// Accepted by the parser; without a source the source stage stops.
Case Accepted(const std::string &label, std::vector<std::string> args)
{
    // The arguments must not name a usable source: the run is meant to get through the parser and
    // end at the missing source, which shows that the value was taken without needing a whole
    // conversion. A refused value would print its message and the help instead.
    return Case(label, Tool::kOstrel, std::move(args)).Out(kMissingSource).Status(kOwnCheck);
}

// A good run: the console and the array file of the conversion; the source
// is set up from it unless other files are given.
Case Converts(const std::string &label, std::vector<std::string> args, const Conversion &c,
              std::vector<Setup> setup = {})
{
    // Passing a setup replaces the default source file rather than adding to it, so such a row has
    // to list the source itself, as source_in_folder does with the folder placed before the file
    // in it.
    if (setup.empty())
        setup.push_back(File(c.source, c.data));
    // The expected texts come from c alone and the arguments are not compared with it, so a row
    // must describe the same run in both. Settings left out of the arguments need the tool's
    // defaults in c, such as 16 values per row.
    return Case(label, Tool::kOstrel, std::move(args))
        .Files(setup)
        .Out(c.Console())
        .Leaves({Generated(c.TargetName(), c.Generated())});
}

// Stops in the target stage after the target's name: the console up to
// that line, then the message.
Case StopsAtTarget(const std::string &label, std::vector<std::string> args, const Conversion &c,
                   std::vector<Setup> setup, const std::string &message)
{
    // No status is set here, so a caller has to chain its own: the rows use kOwnCheck for the
    // tool's own refusal and the system's error number where opening the target fails. In those
    // failing opens the message is empty, since the error text is expected on the error stream.
    return Case(label, Tool::kOstrel, std::move(args)).Files(setup).Out(c.ConsoleToTargetName() + message);
}

// Covers values that are no number, do not fit 32 bits or are 0. So 4294967296 is expected here,
// while -1, which reads as 0xFFFFFFFF, is a number above 255 and belongs to ItemsBig.
std::string ItemsInvalid(const std::string &v) { return ArgumentRefused("-a (items in row)", "invalid", v); }
std::string ItemsBig(const std::string &v) { return ArgumentRefused("-a (items in row)", "very big", v); }
std::string SizeInvalid(const std::string &v) { return ArgumentRefused("-p (page size)", "invalid", v); }
// A fill value has one message for both kinds of refusal: 256 and -1 are readable numbers but do
// not fit a byte, and they get "invalid" where -ir would say "very big".
std::string FillInvalid(const std::string &v) { return ArgumentRefused("-fv (fill value)", "invalid", v); }
std::string IniInvalid(const std::string &v) { return ArgumentRefused("-ci (CRC ini value)", "invalid", v); }
// The value is echoed exactly as typed, so a name refused for its trailing blank shows that blank
// before the line end.
std::string UnknownType(const std::string &v)
{
    return "Program error: Unknown CRC type for key -ct (CRC type)! " + v + "\r\n";
}
std::string UnknownKey(const std::string &v) { return "Program error: Unknown command key! " + v + "\r\n"; }
// This is about the length of the text, not the size of a number: 255 zeros and a 1 is worth 1,
// yet its 256 characters bring this message. Only the key is shown, not the value.
std::string VeryBig(const std::string &key) { return "Program error: argument for key " + key + " very big!\r\n"; }

// The worked example: the shipped 20-byte sample, eight values per row,
// padded to 32 bytes with 0xFF and closed by a CRC-16/MODBUS from 0xFFFF,
// every line as the example gives it.
Case WorkedExample()
{
    // The total of 32 includes the two CRC bytes, so data and fill share 30: three rows of eight
    // and a last one of six. The CRC stands in a row of its own after its comment, whatever room
    // the last row has left. The two kAnyLine entries leave the maker and contact lines open.
    const std::vector<std::string> lines = {
        kCommentOpenLine,
        "File: fw.bin.c",
        "Created by ostrel.exe utility",
        kAnyLine,  // maker
        kAnyLine,  // contact
        kCommentCloseLine,
        "",
        kCommentOpenLine,
        "Array name: g_chData;",
        "Usable size: 20 bytes;",
        "Total size: 32 bytes;",
        "Unused space fill value: 0xFF;",
        "CRC method: CRC-16/MODBUS;",
        "CRC ini value: 0xFFFF;",
        kCommentCloseLine,
        "unsigned char g_chData[32] = ",
        "{",
        "",
        "\t0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, ",
        "\t0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, ",
        "\t0x10, 0x11, 0x12, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, ",
        "\t0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, ",
        "",
        "\t/* CRC value */",
        "\t0xBE, 0x6C, ",
        "};",
        "",
        kCommentOpenLine,
        kCommentCloseLine,
    };
    // The 10 additional bytes are 32 minus 20 of source and 2 of CRC. The progress figures count
    // finished rows against the 30 bytes before the CRC, rounded down: 8 of 30 is 26%, 16 is 53%,
    // 24 is 80% and the short last row makes 100%. Each figure starts with a carriage return and
    // no line feed, so it overwrites the one before.
    return Case("worked_example_of_the_20_byte_fw_bin_sample", Tool::kOstrel,
                {"-sn", "fw.bin", "-ir", "8", "-as", "32", "-fv", "0xFF", "-ct", "CRC-16/MODBUS", "-ci", "0xFFFF"})
        .Files({File("fw.bin", FwSample())})
        .Out("\r\nOpen source file...\r\n"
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
             "\r\nComplete!\r\n")
        .Leaves({Generated("fw.bin.c", JoinLines(lines))});
}

// Builds the whole table: first the expected conversions, then the rows that pair them with
// arguments. Several rows share one conversion on purpose, which states that different spellings
// of a command line must give identical output. For instance, -ci -1 and -cf register both have to
// end in the plain crc32 result.
std::vector<Case> Rows()
{
    // The lengths sit around the 255-character limit. A derived target name is the source name
    // plus ".c", so 253 characters give exactly 255 and pass, while 254 give 256 and are refused
    // after the source has already been read.
    const std::string long253(253, 's'), long254(254, 's'), long255(255, 'a');
    const std::string fwText = FwSample();
    // Converts sets up its source by itself, but rows built directly with Case, or with a setup of
    // their own, must list this file.
    const Setup fw = File("fw.bin", fwText);
    // An existing target longer than the tool's write buffers.
    const std::string oldTarget = "OLD CONTENT\r" + std::string(100000, 'x');

    Conversion fwPlain{"fw.bin", fwText};
    // The row types 010, which automatic base reads as octal, so the expected row length is 8 and
    // not 10.
    Conversion octalRows = fwPlain;
    octalRows.itemsInRow = 8;
    Conversion longName = fwPlain;
    longName.arrayName = long255;
    // A target given with -tn is used as it stands: the file must be called "out", without the
    // ".c" that a derived name gets.
    Conversion asTyped = fwPlain;
    asTyped.target = "out";
    Conversion inFolder{"data/fw.bin", fwText};
    Conversion empty{"e.bin", ""};
    Conversion emptyCrc{"e.bin", "", "", 16, 0, 0, "CRC-16/RIELLO", 0xB2AA};
    // The start value 0xFFFFFFFF is also what -1 reads as in 32 bits, so the rows that type -ci -1
    // expect this conversion.
    Conversion crc32{"n.bin", kNine, "", 16, 0, 0, "CRC-32", 0xFFFFFFFF};
    // The row gives no -ci. In the catalogue form the CRC then starts from the model's own value,
    // the 0xFFFFFFFF inherited from crc32, whereas the register form without -ci starts from 0, as
    // modbusFrom0 expects.
    Conversion crc32Catalogue = crc32;
    crc32Catalogue.catalogueForm = true;
    Conversion modbusFrom0{"n.bin", kNine, "", 16, 0, 0, "CRC-16/MODBUS", 0};
    // 0x12345 needs 17 bits, one more than the 16-bit model has. The parser must accept it,
    // because -ci is limited to 32 bits and not to the width of the chosen type.
    Conversion wideIni{"fw.bin", fwText, "", 16, 0, 0, "CRC-16/MODBUS", 0x12345};
    // 22 bytes hold the 20 of the source and the 2 of the CRC with nothing to fill. One byte less
    // is the no_room_for_crc_16 row, so the two together fix the boundary.
    Conversion exactRoom{"fw.bin", fwText, "", 16, 22, 0, "CRC-16/MODBUS", 0};
    Conversion exactSize{"fw.bin", fwText, "", 16, 20};
    // With no CRC, all 20 bytes after the source are fill. Rows of 7 do not divide 20 or 40, so
    // the change from data to fill falls inside a row and the last row is short.
    Conversion filled{"fw.bin", fwText, "", 7, 40, 0xFF};
    Conversion longestDerived{long253, "abc"};
    Conversion tooLongDerived{long254, "abc"};

    // The bytes are all 0x5A so that fill of 0 or 0xFF stands out from them, and 300 of them leave
    // room to fill: 100 bytes at a size of 400 and 212 at 512.
    const std::string numbers(300, '\x5A');
    const Conversion size512{"s.bin", numbers, "s.c", 16, 512};

    // A data area across several of the writer's blocks, cut into rows of
    // different lengths.
    const std::string blocks = RandomBytes(40000, 42);
    // 40011 less 4 bytes of CRC-32 leaves 40007, so 7 bytes of fill follow the 40000 of data. The
    // fill is 0x5A. Rows of 1 come out even, rows of 7 leave 2 values over, rows of 16 leave 7 and
    // rows of 255 leave 227, so both row ends and the last row fall at different places in the
    // written text.
    auto blockRows = [&](uint32_t items) {
        Conversion c{"big.bin", blocks, "out.c", items, 40011, 0x5A, "CRC-32", 0xFFFFFFFF};
        return Converts("rows_of_" + std::to_string(items) + "_over_several_write_blocks",
                        {"-sn", "big.bin", "-tn", "out.c", "-ir", std::to_string(items), "-as", "40011", "-fv", "0x5A",
                         "-ct", "CRC-32", "-ci", "0xFFFFFFFF"},
                        c);
    };
    // Expects the tool to recognise the source behind whatever name the target has and to stop
    // with its own status. The conversion still matters, because the console shows the target's
    // name before the check's message.
    auto sameFile = [&](const std::string &label, std::vector<std::string> args, const Conversion &c,
                        std::vector<Setup> setup) {
        return StopsAtTarget(label, std::move(args), c, std::move(setup), kSameFile).Status(kOwnCheck);
    };
    // These differ from fwPlain only in the target, since the console must show the name as given
    // and not the file it leads to. Comparing names would catch just the first: the others reach
    // the source through a different path, a hard link or a symbolic link.
    Conversion typedSource = fwPlain, byOtherPath = fwPlain, byAbsolutePath = fwPlain, byHardLink = fwPlain,
               bySymlink = fwPlain;
    typedSource.target = "fw.bin";
    byOtherPath.target = "./fw.bin";
    byAbsolutePath.target = "{dir}/./fw.bin";
    byHardLink.target = "hard.c";
    bySymlink.target = "soft.c";
    // derivedIntoFolder keeps an empty target, so the tool derives fw.bin.c, which its row has
    // made a folder. Opening a folder is expected to end with system error 21 (is a directory),
    // and a target in a missing folder with 2 (no such file or directory), each as the exit status
    // too.
    Conversion intoFolder = fwPlain, derivedIntoFolder = fwPlain, intoMissingFolder = fwPlain;
    intoFolder.target = "out";
    intoMissingFolder.target = "no/out.c";

    return {
        WorkedExample(),
        // No arguments and help requests.
        Case("no_arguments", Tool::kOstrel, {}).Out(kMissingSource).Status(kOwnCheck),
        Accepted("empty_source_name", {"-sn", ""}),
        Case("help_crc", Tool::kOstrel, {"-h", "crc"}).OutThenCrcPage("HELP!\r\n").Status(kRefused),
        Case("help_crc_reads_no_further", Tool::kOstrel, {"-h", "crc", "-x", "-sn", "fw.bin"})
            .Files({fw})
            .OutThenCrcPage("HELP!\r\n")
            .Status(kRefused),
        Refused("help_dash_crc", {"-h", "-crc"}, "HELP!\r\n"),
        Refused("help_upper_case_crc", {"-h", "CRC"}, "HELP!\r\n"),
        Refused("help_empty", {"-h", ""}, "HELP!\r\n"),
        Refused("help_value_of_255_characters", {"-h", std::string(255, 'c')}, "HELP!\r\n"),
        Refused("help_value_of_256_characters", {"-h", std::string(256, 'c')}, VeryBig("-h")),
        Refused("help_last", {"-h"}, ""),
        Case("help_last_after_source", Tool::kOstrel, {"-sn", "fw.bin", "-h"})
            .Files({fw})
            .Out(kOstrelHelp)
            .Status(kRefused),
        // Keys and values.
        Refused("unknown_key", {"-x"}, UnknownKey("-x")),
        Refused("empty_key", {""}, UnknownKey("")),
        Refused("key_case_sensitive", {"-SN", "fw.bin"}, UnknownKey("-SN")),
        Refused("value_looks_like_key", {"-sn", "-tn", "-x"}, UnknownKey("-x")),
        Case("source_named_like_key", Tool::kOstrel, {"-sn", "-tn"})
            .Out(kOpenSource + "-File name: -tn\r\n")
            .Err(SystemError(2))
            .Status(2),
        Converts("value_of_255_characters_accepted", {"-sn", "fw.bin", "-an", long255}, longName),
        Refused("value_of_256_characters_refused", {"-an", std::string(256, 'a')}, VeryBig("-an")),
        Refused("source_name_of_256_characters_refused", {"-sn", std::string(256, 's')}, VeryBig("-sn")),
        // An empty name would leave the array's declaration without one.
        Refused("empty_array_name", {"-sn", "fw.bin", "-an", ""}, ArgumentRefused("-an (array name)", "invalid", "")),
        Converts("last_value_counts", {"-sn", "x.bin", "-ir", "3", "-sn", "fw.bin", "-ir", "16"}, fwPlain, {fw}),
        // -ir
        Accepted("items_255", {"-ir", "255"}),
        Refused("items_256", {"-ir", "256"}, ItemsBig("256")),
        Refused("items_1000", {"-ir", "1000"}, ItemsBig("1000")),
        Refused("items_minus_1", {"-ir", "-1"}, ItemsBig("-1")),
        Refused("items_0", {"-ir", "0"}, ItemsInvalid("0")),
        Refused("items_trailing_text", {"-ir", "12abc"}, ItemsInvalid("12abc")),
        Refused("items_beyond_32_bits", {"-ir", "4294967296"}, ItemsInvalid("4294967296")),
        Refused("items_of_256_characters", {"-ir", std::string(255, '0') + "1"}, VeryBig("-ir")),
        Converts("items_octal", {"-sn", "fw.bin", "-ir", "010"}, octalRows),
        // -as
        Refused("size_0", {"-as", "0"}, SizeInvalid("0")),
        Refused("size_letters", {"-as", "abc"}, SizeInvalid("abc")),
        Refused("size_beyond_32_bits", {"-as", "4294967296"}, SizeInvalid("4294967296")),
        Accepted("size_minus_1", {"-as", "-1"}),
        // -fv
        Accepted("fill_255", {"-fv", "255"}),
        Refused("fill_256", {"-fv", "256"}, FillInvalid("256")),
        Refused("fill_0x1ff", {"-fv", "0x1FF"}, FillInvalid("0x1FF")),
        Refused("fill_minus_1", {"-fv", "-1"}, FillInvalid("-1")),
        Converts("fill_hex_lower_case", {"-sn", "fw.bin", "-ir", "7", "-as", "40", "-fv", "0xff"}, filled),
        // -ci and -ct
        Accepted("ini_all_ones", {"-ci", "0xFFFFFFFF"}),
        Refused("ini_beyond_32_bits", {"-ci", "4294967296"}, IniInvalid("4294967296")),
        Refused("ini_trailing_text", {"-ci", "1x"}, IniInvalid("1x")),
        Converts("ini_minus_1", {"-sn", "n.bin", "-ct", "CRC-32", "-ci", "-1"}, crc32),
        Converts("ini_wider_than_model", {"-sn", "fw.bin", "-ct", "CRC-16/MODBUS", "-ci", "0x12345"}, wideIni),
        Converts("type_without_ini_starts_from_0", {"-sn", "n.bin", "-ct", "CRC-16/MODBUS"}, modbusFrom0),
        Converts("ini_and_fill_alone_change_nothing", {"-sn", "fw.bin", "-ci", "0x55", "-fv", "0xAA"}, fwPlain),
        // -cf, -cm, -hn: refused as other keys' values are; -cf register is the
        // default, and without -ct -cf changes nothing.
        Refused("crc_form_in_upper_case", {"-cf", "Catalogue"}, ArgumentRefused("-cf (CRC form)", "invalid", "Catalogue")),
        Refused("crc_form_empty", {"-cf", ""}, ArgumentRefused("-cf (CRC form)", "invalid", "")),
        Refused("crc_form_of_256_characters", {"-cf", std::string(256, 'c')}, VeryBig("-cf")),
        Converts("crc_form_register_as_without", {"-sn", "n.bin", "-ct", "CRC-32", "-ci", "-1", "-cf", "register"}, crc32),
        Converts("crc_form_last_value_counts",
                 {"-sn", "n.bin", "-ct", "CRC-32", "-ci", "-1", "-cf", "catalogue", "-cf", "register"}, crc32),
        Converts("crc_form_without_type_changes_nothing", {"-sn", "fw.bin", "-cf", "catalogue"}, fwPlain),
        Converts("crc_form_catalogue_from_the_models_start", {"-sn", "n.bin", "-ct", "CRC-32", "-cf", "catalogue"},
                 crc32Catalogue),
        Refused("console_mode_invalid", {"-cm", "Quiet"}, ArgumentRefused("-cm (console mode)", "invalid", "Quiet")),
        Refused("console_mode_of_256_characters", {"-cm", std::string(256, 'q')}, VeryBig("-cm")),
        Converts("console_mode_full_as_without", {"-cm", "full", "-sn", "fw.bin"}, fwPlain),
        Refused("header_name_of_256_characters", {"-hn", std::string(256, 'h')}, VeryBig("-hn")),
        Accepted("header_name_of_255_characters", {"-hn", std::string(253, 'h') + ".h"}),
        Refused("type_lower_case", {"-ct", "crc-32"}, UnknownType("crc-32")),
        Refused("type_trailing_blank", {"-ct", "CRC-32 "}, UnknownType("CRC-32 ")),
        Refused("type_placeholder_name", {"-ct", "CRC UNKONOWN"}, UnknownType("CRC UNKONOWN")),
        Refused("type_empty", {"-ct", ""}, UnknownType("")),
        // Source stage.
        Case("missing_source", Tool::kOstrel, {"-sn", "nofile.bin"})
            .Out(kOpenSource + "-File name: nofile.bin\r\n")
            .Err(SystemError(2))
            .Status(2),
        Case("source_is_folder", Tool::kOstrel, {"-sn", "dir"})
            .Files({Dir("dir")})
            .Out(kOpenSource + "-File name: dir\r\n")
            .Err(SystemError(21))
            .Status(21),
        Case("size_below_source", Tool::kOstrel, {"-sn", "fw.bin", "-as", "19"})
            .Files({fw})
            .Out(SourceLines("fw.bin", 20) +
                 "-Program error: Specified size (19 bytes) of the array is less than the size of the source!\r\n" +
                 kOstrelHelp)
            .Status(kOwnCheck),
        Case("no_room_for_crc_16", Tool::kOstrel, {"-sn", "fw.bin", "-as", "21", "-ct", "CRC-16/MODBUS"})
            .Files({fw})
            .Out(SourceLines("fw.bin", 20) + "-Program error: No room for CRC value!\r\n" + kOstrelHelp)
            .Status(kOwnCheck),
        Case("no_room_for_crc_32", Tool::kOstrel, {"-sn", "fw.bin", "-as", "23", "-ct", "CRC-32"})
            .Files({fw})
            .Out(SourceLines("fw.bin", 20) + "-Program error: No room for CRC value!\r\n" + kOstrelHelp)
            .Status(kOwnCheck),
        Converts("exact_room_for_crc", {"-sn", "fw.bin", "-as", "22", "-ct", "CRC-16/MODBUS"}, exactRoom),
        Converts("size_equals_source", {"-sn", "fw.bin", "-as", "20"}, exactSize),
        Case("source_of_4_gib_too_big", Tool::kOstrel, {"-sn", "big.bin"})
            .Files({Sparse("big.bin", 1ull << 32)})
            .Out(kOpenSource + "-File name: big.bin\r\n-Program error: Source file is too big!\r\n" + kOstrelHelp)
            .Status(kOwnCheck),
        Converts("empty_source", {"-sn", "e.bin"}, empty),
        Converts("empty_source_with_crc", {"-sn", "e.bin", "-ct", "CRC-16/RIELLO", "-ci", "0xB2AA"}, emptyCrc),
        // Target stage.
        Converts("target_as_typed", {"-sn", "fw.bin", "-tn", "out"}, asTyped),
        Converts("target_empty_is_derived", {"-sn", "fw.bin", "-tn", ""}, fwPlain),
        Converts("source_in_folder", {"-sn", "data/fw.bin"}, inFolder, {Dir("data"), File("data/fw.bin", fwText)}),
        Converts("longer_target_overwritten", {"-sn", "fw.bin"}, fwPlain, {fw, File("fw.bin.c", oldTarget)}),
        Converts("longest_derived_name", {"-sn", long253}, longestDerived).Needs(kNeedsLongPath),
        Case("derived_name_too_long", Tool::kOstrel, {"-sn", long254})
            .Files({File(long254, "abc")})
            .Out(SourceLines(long254, 3) + "-Array size 3 bytes\r\n" + kCreateTarget + kDeriveTarget +
                 "-Program error: File name very big!\r\n")
            .Status(kOwnCheck)
            .Needs(kNeedsLongPath),
        sameFile("target_is_source", {"-sn", "fw.bin", "-tn", "fw.bin"}, typedSource, {fw}),
        sameFile("target_is_source_by_other_path", {"-sn", "fw.bin", "-tn", "./fw.bin"}, byOtherPath, {fw}),
        sameFile("target_is_source_by_absolute_path", {"-sn", "fw.bin", "-tn", "{dir}/./fw.bin"}, byAbsolutePath,
                 {fw}),
        sameFile("target_is_hard_link_to_source", {"-sn", "fw.bin", "-tn", "hard.c"}, byHardLink,
                 {fw, HardLink("hard.c", "fw.bin")}),
        sameFile("target_is_symlink_to_source", {"-sn", "fw.bin", "-tn", "soft.c"}, bySymlink,
                 {fw, Symlink("soft.c", "fw.bin")}),
        sameFile("derived_target_is_symlink_to_source", {"-sn", "fw.bin"}, fwPlain,
                 {fw, Symlink("fw.bin.c", "fw.bin")}),
        StopsAtTarget("target_is_folder", {"-sn", "fw.bin", "-tn", "out"}, intoFolder, {fw, Dir("out")}, "")
            .Err(SystemError(21))
            .Status(21),
        StopsAtTarget("derived_target_is_folder", {"-sn", "fw.bin"}, derivedIntoFolder, {fw, Dir("fw.bin.c")}, "")
            .Err(SystemError(21))
            .Status(21),
        StopsAtTarget("target_folder_missing", {"-sn", "fw.bin", "-tn", "no/out.c"}, intoMissingFolder, {fw}, "")
            .Err(SystemError(2))
            .Status(2),
        // Each key reads its value with the shared number reader (its forms:
        // number_test): one form other than decimal per key.
        Converts("items_of_255_characters", {"-sn", "s.bin", "-tn", "s.c", "-ir", std::string(254, '0') + "7"},
                 Conversion{"s.bin", numbers, "s.c", 7}),
        Converts("size_hex", {"-sn", "s.bin", "-tn", "s.c", "-as", "0x200"}, size512),
        Converts("fill_octal", {"-sn", "s.bin", "-tn", "s.c", "-as", "400", "-fv", "0377"},
                 Conversion{"s.bin", numbers, "s.c", 16, 400, 0xFF}),
        Converts("fill_empty_is_0", {"-sn", "s.bin", "-tn", "s.c", "-as", "400", "-fv", ""},
                 Conversion{"s.bin", numbers, "s.c", 16, 400, 0}),
        Converts("ini_hex_mixed_case", {"-sn", "s.bin", "-tn", "s.c", "-ct", "CRC-32", "-ci", "0XaBc"},
                 Conversion{"s.bin", numbers, "s.c", 16, 0, 0, "CRC-32", 0xABC}),
        Converts("ini_empty_is_0", {"-sn", "s.bin", "-tn", "s.c", "-ct", "CRC-32", "-ci", ""},
                 Conversion{"s.bin", numbers, "s.c", 16, 0, 0, "CRC-32", 0}),
        blockRows(1),
        blockRows(7),
        blockRows(16),
        blockRows(255),
    };
}

using OstrelCommandLine = CaseTest;

TEST_P(OstrelCommandLine, ConsoleStatusAndFilesLeft)
{
    RunCase(GetParam());
}

// Rows() runs when googletest registers the tests, before the first of them starts, so whatever it
// reads must already be there. The names CaseName returns have to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, OstrelCommandLine, testing::ValuesIn(Rows()), CaseName);

// ---------------------------------------------------------------------------
// Generated arrays compiled by the C compiler and their bytes read back.

struct Compiled
{
    // Serves as the test's name, so it must be unique in the list and hold only letters, digits
    // and underscores.
    std::string label;
    Conversion conversion;
    // When empty, the CRC is checked only against the one Conversion works out. It is built from a
    // string literal, so a 00 byte would cut it short; such a value would need an explicit length.
    std::string crcBytes;  // the CRC bytes when known from a published value
};

// Googletest finds this by the argument's type and uses it to print the parameter; it has to stay
// in the same namespace as Compiled. Without it the parameter would be shown as raw bytes.
void PrintTo(const Compiled &c, std::ostream *os)
{
    *os << c.label;
}

class CompiledArray : public testing::TestWithParam<Compiled>
{
protected:
    // Googletest makes a new fixture object for each test, so the array.c and driver.c of one row
    // do not meet those of another.
    TempDir dir;
};

// Checks the generated text by its meaning rather than its layout: ostrel writes the array, a
// small C program that includes it prints each element, and the bytes read back are compared with
// the expected ones. Each ASSERT guards the next step, which needs the file or output of the one
// before.
TEST_P(CompiledArray, HoldsSourceFillAndCrc)
{
    const Conversion &c = GetParam().conversion;
    WriteFile(dir / c.source, c.data);
    std::vector<std::string> args = {"-sn", c.source, "-tn", "array.c", "-ir", std::to_string(c.itemsInRow)};
    // A size of 0 stands for no -as. The fill goes with it, since without a size there is nothing
    // to fill. It is passed in decimal, so 0xA5 goes out as 165.
    if (c.arraySize)
        args.insert(args.end(), {"-as", std::to_string(c.arraySize), "-fv", std::to_string(c.fill)});
    // A null crcType means no CRC, and then -ci is left out too because it has no effect without a
    // type.
    if (c.crcType)
        args.insert(args.end(), {"-ct", c.crcType, "-ci", Format("0x%X", c.crcIni)});
    RunResult run = RunTool(Tool::kOstrel, args, dir.path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    // Including the array file, rather than linking it, lets sizeof see the real array, so a wrong
    // length shows up as well as a wrong byte. The path is the full one from dir, and each element
    // is printed as two hex digits and a line feed.
    WriteFile(dir / "driver.c", "#include <stdio.h>\n#include \"" + (dir / "array.c") +
                                    "\"\n"
                                    "static void Dump(const unsigned char *p, size_t n)\n"
                                    "{\n    size_t i;\n    for (i = 0; i < n; i++)\n"
                                    "        printf(\"%02X\\n\", p[i]);\n}\n"
                                    "int main(void)\n{\n    Dump(g_chData, sizeof(g_chData));\n"
                                    "    return 0;\n}\n");
    std::string messages;
    ASSERT_TRUE(CompileC({dir / "driver.c"}, dir / "driver", &messages)) << messages;
    // The qualified name is needed: inside a test body a plain Run would find the member function
    // of googletest's own Test class first.
    RunResult dump = testutil::Run(dir / "driver", {}, dir.path());
    ASSERT_EQ(dump.status, 0);
    std::string bytes;
    // Each value takes three characters, so the bound admits only whole ones; an empty array
    // prints nothing and gives an empty string.
    for (size_t pos = 0; pos + 3 <= dump.out.size(); pos += 3)
        bytes += (char)std::stoul(dump.out.substr(pos, 2), nullptr, 16);
    // Catches an incomplete value at the end, which the loop above leaves out without a word.
    ASSERT_EQ(dump.out.size(), bytes.size() * 3);

    EXPECT_EQ(bytes, c.Area() + c.CrcBytes());
    // The comparison above sets the tool against the tests' own CRC code, which could agree on the
    // same mistake. Where a published value is known, it ties both to a fixed result.
    if (!GetParam().crcBytes.empty())
    {
        EXPECT_EQ(c.CrcBytes(), GetParam().crcBytes);
    }
}

// The known bytes are the CRC register, low byte first for these reflected models and without the
// final inversion. The check value of CRC-32 is 0xCBF43926; undoing its inversion gives
// 0x340BC6D9, stored as D9 C6 0B 34. MODBUS has no inversion, so 0x4B37 is stored as 37 4B. With
// an empty source the start value itself remains, bit-reversed for RIELLO: 0xB2AA becomes 0x554D,
// stored as 4D 55.
INSTANTIATE_TEST_SUITE_P(
    Rows, CompiledArray,
    testing::Values(
        Compiled{"empty_source", {"e.bin", ""}, ""},
        Compiled{"empty_source_reflected_start", {"e.bin", "", "", 16, 0, 0, "CRC-16/RIELLO", 0xB2AA}, "\x4D\x55"},
        Compiled{"crc_32_over_the_check_text", {"n.bin", kNine, "", 16, 0, 0, "CRC-32", 0xFFFFFFFF},
                 "\xD9\xC6\x0B\x34"},
        Compiled{"crc_16_modbus_over_the_check_text", {"n.bin", kNine, "", 16, 0, 0, "CRC-16/MODBUS", 0xFFFF},
                 "\x37\x4B"},
        Compiled{"exact_multiple_of_row_then_fill", {"m.bin", RandomBytes(48, 48), "", 16, 70, 0xA5, "CRC-8", 0}, ""},
        Compiled{"one_value_per_row", {"s.bin", RandomBytes(5, 5), "", 1, 0, 0, "CRC-24", 0xB704CE}, ""},
        Compiled{"full_rows_of_255", {"r.bin", RandomBytes(600, 600), "", 255, 1000, 0x00, "CRC-32/BZIP2", 0xFFFFFFFF},
                 ""},
        Compiled{"reflected_8_bits", {"r.bin", RandomBytes(33, 33), "", 10, 0, 0, "CRC-8/DARC", 0x5A}, ""},
        Compiled{"normal_16_bits", {"r.bin", RandomBytes(100, 100), "", 16, 0, 0, "CRC-16/XMODEM", 0x1D0F}, ""},
        Compiled{"ini_wider_than_model", {"r.bin", RandomBytes(77, 77), "", 9, 90, 0x33, "CRC-16/MODBUS", 0x12345}, ""}),
    [](const testing::TestParamInfo<Compiled> &param) { return param.param.label; });

}  // namespace
