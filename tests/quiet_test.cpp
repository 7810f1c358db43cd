// The console mode (-cm) of both tools end to end: a quiet run leaves
// standard output empty (but for a help page asked with -h and a value)
// and writes one line "<tool>: [<file>: ]<text>" on standard error for
// each failure, in every stage, naming the file it belongs to (a source
// read while the C file is written included), names written so that no
// byte can steer a terminal; it warns where the CRC's start value is not
// what the caller may think; the mode is taken from the key positions of
// the whole command line; full mode and a command line without -cm print
// what they always did.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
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

// The warning a quiet run gives for CRC-16/MODBUS without -ci.
const std::string kModbusFromZero = QuietWarning(
    Tool::kOstrel,
    "the CRC starts from 0, not from the catalogue start 0xFFFF of CRC-16/MODBUS (give -ci, or -cf catalogue)");

const std::string kChanged = "Program error: Source file changed while it was read!";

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

// A sysfs attribute that reports 4096 bytes and whose read fails with
// EINVAL (the speed of the loopback device), or why there is none here.
const char kFailingRead[] = "/sys/class/net/lo/speed";

std::string NoFailingRead()
{
    FILE *file = fopen(kFailingRead, "rb");
    if (file == nullptr)
        return std::string(kFailingRead) + " cannot be opened here";
    char byte = 0;
    errno = 0;
    bool fails = fread(&byte, 1, 1, file) == 0 && ferror(file) && errno == EINVAL;
    fclose(file);
    return fails ? "" : std::string(kFailingRead) + " can be read here";
}

// Failures of the source while the C file is written belong to the
// source: the quiet line names it, not the C file.
std::vector<Case> SourceRows()
{
    Conversion zero{"/dev/zero", "", "z.c"};
    Conversion failing{kFailingRead, std::string(4096, '\0'), "s.c"};
    return {
        Fails("source_changed_names_the_source", {"-cm", "quiet", "-sn", "/dev/zero", "-tn", "z.c"},
              Ostrel("/dev/zero", kChanged), kOwnCheck)
            .Needs(kNeedsDevFiles),
        Case("source_changed_in_full_mode", Tool::kOstrel, {"-sn", "/dev/zero", "-tn", "z.c"})
            .Out(zero.ConsoleToRows() + "\r\n-" + kChanged + "\r\n")
            .Status(kOwnCheck)
            .Needs(kNeedsDevFiles),
        Fails("source_read_error_names_the_source", {"-cm", "quiet", "-sn", kFailingRead, "-tn", "s.c"},
              QuietSystemError(Tool::kOstrel, kFailingRead, EINVAL), EINVAL)
            .Needs(kNeedsDevFiles)
            .SkipIf(NoFailingRead),
        Case("source_read_error_in_full_mode", Tool::kOstrel, {"-sn", kFailingRead, "-tn", "s.c"})
            .Out(failing.ConsoleToRows())
            .Err(SystemError(EINVAL))
            .Status(EINVAL)
            .Needs(kNeedsDevFiles)
            .SkipIf(NoFailingRead),
    };
}

// Names as the quiet console writes them: read as UTF-8, each byte of no
// valid sequence one "?", each C0, DEL or C1 character one "?", every
// other character as it is. Each name holds a byte a terminal could act
// on beside characters that must pass.
struct NameRow
{
    const char *label;
    std::string typed;
    std::string shown;
};

const NameRow kNames[] = {
    {"csi_byte_alone", "a\x9B[2Jb", "a?[2Jb"},
    {"c1_character_encoded", "\xC3\xA9\xC2\x9B\xC2\x85", "\xC3\xA9??"},
    {"c0_and_delete", "\x1B]0;x\x07\x7F", "?]0;x??"},
    {"overlong_forms", "\xE2\x82\xAC\xC0\xAF\xC1\xBF\xE0\x80\xAF\xF0\x80\x80\xAF", "\xE2\x82\xAC???????????"},
    {"surrogates", "\xD1\x80\xED\xA0\x80\xED\xBF\xBF", "\xD1\x80??????"},
    {"above_u10ffff", "\xF0\x9F\x98\x80\xF4\x90\x80\x80\xF5\x80\x80\x80\xFF", "\xF0\x9F\x98\x80?????????"},
    {"cut_sequences", "\xE2\x82x\xF0\x9F\x98\xC3", "??x????"},
    {"stray_continuation_bytes", "\x80\xBFok\xC3\xA9\xA9", "??ok\xC3\xA9?"},
    {"last_valid_characters", "\xF4\x8F\xBF\xBF\xEF\xBF\xBF\xC2\xA0\x7E", "\xF4\x8F\xBF\xBF\xEF\xBF\xBF\xC2\xA0~"},
};

std::vector<Case> NameRows()
{
    std::vector<Case> rows;
    std::string all;
    for (const NameRow &row : kNames)
    {
        rows.push_back(Fails(std::string("quiet_name_") + row.label, {"-cm", "quiet", "-sn", row.typed},
                             QuietSystemError(Tool::kOstrel, row.shown, ENOENT), ENOENT)
                           .Needs(kNeedsPosixNames));
        all += row.typed;
    }
    // In the message text too: the refused key.
    rows.push_back(Fails("quiet_refused_key_written_safely", {"-cm", "quiet", "-\x9B\xC2\x9B\xC3\xA9"},
                         Ostrel("", "Program error: Unknown command key! -??\xC3\xA9"), kRefused)
                       .Needs(kNeedsPosixNames));
    // The full console echoes every name as typed, as it always did.
    rows.push_back(Case("full_mode_echoes_names_as_typed", Tool::kOstrel, {"-sn", all})
                       .Out(kOpenSource + "-File name: " + all + "\r\n")
                       .Err(SystemError(ENOENT))
                       .Status(ENOENT)
                       .Needs(kNeedsPosixNames));
    return rows;
}

// The CRC's start value: a quiet run warns where the register starts from
// 0 for a model whose catalogue start is not 0 (no -ci, register form) and
// where -ci is cut to the model's width; the exit status and the files
// stay; the full console prints nothing new.
std::vector<Case> WarningRows()
{
    const Setup nine = File("n.bin", kNine);
    Conversion modbus{"n.bin", kNine, "m.c", 16, 0, 0, "CRC-16/MODBUS", 0};
    Conversion wide{"n.bin", kNine, "m.c", 16, 0, 0, "CRC-16/MODBUS", 0x1FFFF};
    Conversion catalogue{"n.bin", kNine, "m.c", 16, 0, 0, "CRC-16/MODBUS", 0xFFFF};
    catalogue.catalogueForm = true;
    Conversion given{"n.bin", kNine, "m.c", 16, 0, 0, "CRC-16/MODBUS", 0};
    Conversion xmodem{"n.bin", kNine, "m.c", 16, 0, 0, "CRC-16/XMODEM", 0};
    Conversion crc8{"n.bin", kNine, "m.c", 16, 0, 0, "CRC-8", 0x100};
    const std::vector<std::string> base = {"-sn", "n.bin", "-tn", "m.c", "-ct"};
    auto args = [&](std::vector<std::string> more) {
        std::vector<std::string> all = base;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::string wideModbus =
        QuietWarning(Tool::kOstrel, "-ci 0x1FFFF is wider than the 16 bits of CRC-16/MODBUS; 0xFFFF is used");
    auto quiet = [&](const std::string &label, std::vector<std::string> more, const Conversion &c,
                     const std::string &err) {
        more.insert(more.end(), {"-cm", "quiet"});
        return Case(label, Tool::kOstrel, args(more)).Files({nine}).Quiet().Err(err).Leaves(
            {Generated("m.c", c.Generated())});
    };
    auto full = [&](const std::string &label, std::vector<std::string> more, const Conversion &c) {
        return Case(label, Tool::kOstrel, args(more)).Files({nine}).Out(c.Console()).Leaves(
            {Generated("m.c", c.Generated())});
    };
    return {
        quiet("warns_of_the_start_from_0", {"CRC-16/MODBUS"}, modbus, kModbusFromZero),
        full("start_from_0_full_mode_says_nothing_new", {"CRC-16/MODBUS"}, modbus),
        quiet("ci_0_silences_the_warning", {"CRC-16/MODBUS", "-ci", "0"}, given, ""),
        quiet("catalogue_form_silences_the_warning", {"CRC-16/MODBUS", "-cf", "catalogue"}, catalogue, ""),
        quiet("model_starting_from_0_warns_nothing", {"CRC-16/XMODEM"}, xmodem, ""),
        quiet("warns_of_a_wide_ci", {"CRC-16/MODBUS", "-ci", "0x1FFFF"}, wide, wideModbus),
        quiet("wide_ci_shown_in_hexadecimal", {"CRC-16/MODBUS", "-ci", "131071"}, wide, wideModbus),
        quiet("wide_ci_in_the_catalogue_form", {"CRC-16/MODBUS", "-ci", "0x1FFFF", "-cf", "catalogue"},
              [&] {
                  Conversion c = wide;
                  c.catalogueForm = true;
                  return c;
              }(),
              wideModbus),
        quiet("wide_ci_cut_to_0", {"CRC-8", "-ci", "0x100"}, crc8,
              QuietWarning(Tool::kOstrel, "-ci 0x100 is wider than the 8 bits of CRC-8; 0x0 is used")),
        full("wide_ci_full_mode_says_nothing_new", {"CRC-16/MODBUS", "-ci", "0x1FFFF"}, wide),
    };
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
              kModbusFromZero + Ostrel("n.bin", "Program error: No room for CRC value!"), kOwnCheck)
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

std::vector<Case> AllRows()
{
    std::vector<Case> rows = Rows();
    for (std::vector<Case> more : {SourceRows(), NameRows(), WarningRows()})
        rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

using QuietRun = CaseTest;

TEST_P(QuietRun, ConsoleStatusAndFilesLeft)
{
    RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, QuietRun, testing::ValuesIn(AllRows()), CaseName);

}  // namespace
