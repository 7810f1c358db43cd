// The console mode (-cm) of both tools end to end: a quiet run leaves
// standard output empty (but for a help page asked with -h and a value)
// and writes one line "<tool>: [<file>: ]<text>" on standard error for
// each failure, in every stage; the mode is taken from the key positions of
// the whole command line; full mode and a command line without -cm print
// what they always did.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "cases.h"
#include "testutil.h"
#include "tooltexts.h"

namespace {

using namespace testutil;

const std::string kNine = "123456789";

std::string Ostrel(const std::string &file, const std::string &text)
{
    return QuietLine(Tool::kOstrel, file, text);
}

std::string Pellik(const std::string &file, const std::string &text)
{
    return QuietLine(Tool::kPellik, file, text);
}

// A quiet ostrel run that fails: nothing on standard output, the line on
// standard error.
Case Fails(const std::string &label, std::vector<std::string> args, const std::string &err, int status)
{
    return Case(label, Tool::kOstrel, std::move(args)).Quiet().Err(err).Status(status);
}

Case PellikFails(const std::string &label, std::vector<std::string> args, const std::string &err, int status)
{
    return Case(label, Tool::kPellik, std::move(args)).Quiet().Err(err).Status(status);
}

std::vector<Case> Rows()
{
    const Setup nine = File("n.bin", kNine);
    Conversion crc32{"n.bin", kNine, "n.c", 16, 0, 0, "CRC-32", 0xFFFFFFFF};
    Conversion derived{"n.bin", kNine};
    Conversion padded{"n.bin", kNine, "p.c", 4, 64, 0xFF, "CRC-16/MODBUS", 0xFFFF};
    const std::string refusedKey = "Program error: Unknown command key! -x";
    const std::string sizeBelow =
        "Program error: Specified size (3 bytes) of the array is less than the size of the source!";

    return {
        // Good runs: no byte on standard output, the files as in full mode.
        Case("converts_silently", Tool::kOstrel,
             {"-cm", "quiet", "-sn", "n.bin", "-tn", "n.c", "-ct", "CRC-32", "-ci", "0xFFFFFFFF"})
            .Files({nine})
            .Quiet()
            .Leaves({Generated("n.c", crc32.Generated())}),
        Case("derived_target_warns_nothing", Tool::kOstrel, {"-sn", "n.bin", "-cm", "quiet"})
            .Files({nine})
            .Quiet()
            .Leaves({Generated("n.bin.c", derived.Generated())}),
        Case("padded_with_progress_silently", Tool::kOstrel,
             {"-sn", "n.bin", "-tn", "p.c", "-ir", "4", "-as", "64", "-fv", "0xFF", "-ct", "CRC-16/MODBUS", "-ci",
              "0xFFFF", "-cm", "quiet"})
            .Files({nine})
            .Quiet()
            .Leaves({Generated("p.c", padded.Generated())}),
        Case("full_mode_prints_the_full_console", Tool::kOstrel,
             {"-cm", "full", "-sn", "n.bin", "-tn", "n.c", "-ct", "CRC-32", "-ci", "0xFFFFFFFF"})
            .Files({nine})
            .Out(crc32.Console())
            .Leaves({Generated("n.c", crc32.Generated())}),
        Case("last_valid_mode_wins_full", Tool::kOstrel, {"-cm", "quiet", "-sn", "n.bin", "-cm", "full", "-tn", "n.c",
                                                          "-ct", "CRC-32", "-ci", "0xFFFFFFFF"})
            .Files({nine})
            .Out(crc32.Console())
            .Leaves({Generated("n.c", crc32.Generated())}),
        // The command line: refusals with their line, no help page.
        Fails("refused_key_before_the_mode", {"-sn", "n.bin", "-x", "1", "-cm", "quiet"}, Ostrel("", refusedKey),
              kRefused),
        Fails("refused_value_names_no_file", {"-cm", "quiet", "-sn", "n.bin", "-ir", "0"},
              Ostrel("", "Program error: argument for key -a (items in row) is invalid! 0"), kRefused),
        Fails("control_characters_as_question_marks", {"-cm", "quiet", "-aq", "a\tb\x7F"},
              Ostrel("", "Program error: argument for key -aq (array qualifiers) is invalid! a?b?"), kRefused),
        Fails("very_big_help_value", {"-cm", "quiet", "-h", std::string(256, 'c')},
              Ostrel("", "Program error: argument for key -h very big!"), kRefused),
        Fails("trailing_key_without_value", {"-cm", "quiet", "-sn"},
              Ostrel("", "Program error: Missing value for key -sn!"), kRefused),
        Fails("trailing_help_key", {"-sn", "n.bin", "-cm", "quiet", "-h"},
              Ostrel("", "Program error: Missing value for key -h!"), kRefused),
        Fails("bad_mode_after_a_good_one", {"-cm", "quiet", "-cm", "loud"},
              Ostrel("", "Program error: argument for key -cm (console mode) is invalid! loud"), kRefused),
        // -cm in a value position is a value, not a mode.
        Case("mode_in_value_position_is_no_mode", Tool::kOstrel, {"-x", "-cm", "quiet"})
            .Out("Program error: Unknown command key! -x\r\n" + kOstrelHelp)
            .Status(kRefused),
        Case("bad_mode_in_full_mode", Tool::kOstrel, {"-cm", "loud"})
            .Out(ArgumentRefused("-cm (console mode)", "invalid", "loud") + kOstrelHelp)
            .Status(kRefused),
        // Help pages asked for are printed without their "HELP!" line.
        Case("general_page_asked_for", Tool::kOstrel, {"-h", "x", "-cm", "quiet"}).Quiet(kOstrelHelp).Status(kRefused),
        Case("crc_page_asked_for", Tool::kOstrel, {"-cm", "quiet", "-h", "crc"}).QuietCrcPage().Status(kRefused),
        // The source stage.
        Fails("missing_source_name", {"-cm", "quiet"}, Ostrel("", "Program error: Missing source file name!"),
              kOwnCheck),
        Fails("missing_source", {"-cm", "quiet", "-sn", "fw.bin"}, QuietSystemError(Tool::kOstrel, "fw.bin", ENOENT),
              ENOENT),
        Fails("size_below_source", {"-cm", "quiet", "-sn", "n.bin", "-as", "3"}, Ostrel("n.bin", sizeBelow), kOwnCheck)
            .Files({nine}),
        Fails("no_room_for_crc", {"-cm", "quiet", "-sn", "n.bin", "-as", "10", "-ct", "CRC-16/MODBUS"},
              Ostrel("n.bin", "Program error: No room for CRC value!"), kOwnCheck)
            .Files({nine}),
        // The target stage.
        Fails("target_folder_missing", {"-cm", "quiet", "-sn", "n.bin", "-tn", "out/n.c"},
              QuietSystemError(Tool::kOstrel, "out/n.c", ENOENT), ENOENT)
            .Files({nine}),
        Fails("target_is_source", {"-cm", "quiet", "-sn", "n.bin", "-tn", "./n.bin"},
              Ostrel("./n.bin", "Program error: Target file is the same as the source file!"), kOwnCheck)
            .Files({nine}),
        Fails("target_is_folder", {"-cm", "quiet", "-sn", "n.bin", "-tn", "out"},
              QuietSystemError(Tool::kOstrel, "out", EISDIR), EISDIR)
            .Files({nine, Dir("out")}),
        // pellik.
        Case("unit_silently", Tool::kPellik, {"-cm", "quiet", "-ct", "CRC-16/XMODEM"})
            .Quiet()
            .Leaves({Generated("crc.c", ExpectedUnit("CRC-16/XMODEM"))}),
        Case("unit_with_lone_help_key_silently", Tool::kPellik, {"-ct", "CRC-8", "-cm", "quiet", "-h"})
            .Quiet()
            .Leaves({Generated("crc.c", ExpectedUnit("CRC-8"))}),
        PellikFails("no_crc_type", {"-cm", "quiet"}, Pellik("", "Program error: Do not set the type of CRC! See key '-ct'"),
                    kRefused),
        PellikFails("lone_help_key", {"-cm", "quiet", "-h"}, Pellik("", "Program error: Missing value for key -h!"),
                    kRefused),
        PellikFails("pellik_refused_key_before_the_mode", {"-ct", "CRC-8", "-x", "y", "-cm", "quiet"},
                    Pellik("", "Program error: Unknown command key! -x"), kRefused),
        PellikFails("width_24", {"-cm", "quiet", "-ct", "CRC-24", "-un", "u.c"},
                    Pellik("u.c", "Program internal error! Unknown algoritm width: 24"), kOwnCheck),
        PellikFails("pellik_unit_folder_missing", {"-cm", "quiet", "-ct", "CRC-8", "-un", "no/crc.c"},
                    QuietSystemError(Tool::kPellik, "no/crc.c", ENOENT), ENOENT),
        Case("pellik_crc_page_asked_for", Tool::kPellik, {"-cm", "quiet", "-h", "crc"})
            .QuietCrcPage()
            .Status(kRefused),
        Case("pellik_general_page_asked_for", Tool::kPellik, {"-cm", "quiet", "-h", "help"})
            .Quiet(kPellikHelp)
            .Status(kRefused),
    };
}

using QuietRun = CaseTest;

TEST_P(QuietRun, ConsoleStatusAndFilesLeft)
{
    RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, QuietRun, testing::ValuesIn(Rows()), CaseName);

}  // namespace
