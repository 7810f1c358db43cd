// Fault injection for both tools: outputs that cannot be written (a full
// device, a file size limit, missing permissions), sources that are no
// regular file or too big for 32-bit sizes, and a console that is gone.
// Every row checks the console, the exit status and exactly what is left on
// disk.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cases.h"
#include "testutil.h"
#include "tooltexts.h"

namespace {

using namespace testutil;

std::string Pattern(size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; i++)
        bytes[i] = (char)(i * 7 + 3);
    return bytes;
}

// Run in the child: standard output is closed, or a pipe nobody reads.
bool StdoutIsClosed()
{
    return close(STDOUT_FILENO) == 0;
}

bool StdoutIsBrokenPipe()
{
    int fds[2];
    return pipe(fds) == 0 && close(fds[0]) == 0 && dup2(fds[1], STDOUT_FILENO) == STDOUT_FILENO &&
           close(fds[1]) == 0;
}

const std::string kTooBig = "-Program error: Source file is too big!\r\n";

// ---------------------------------------------------------------------------
// Permission failures need a user the files' modes apply to: the test's own
// user when it is not root, otherwise "nobody" (set in the child before the
// tool starts).

struct Unprivileged
{
    bool root = false;
    bool found = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

Unprivileged FindUser()
{
    Unprivileged user;
    user.root = geteuid() == 0;
    user.found = !user.root;
    if (user.root)
    {
        struct passwd *pw = getpwnam("nobody");
        if (pw != nullptr)
        {
            user.found = true;
            user.uid = pw->pw_uid;
            user.gid = pw->pw_gid;
        }
    }
    return user;
}

std::function<bool()> DropToUser()
{
    Unprivileged user = FindUser();
    if (!user.root)
        return [] { return true; };
    return [user] { return setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0; };
}

std::string NoUser()
{
    return FindUser().found ? "" : "running as root and there is no user 'nobody' to run the tools as";
}

// Opens the folder to the user, checks the user can run the tools there and
// that each (path, test(1) access) pair is denied: otherwise the row is
// skipped.
std::function<void(const TempDir &)> ModesBind(std::vector<std::pair<std::string, std::string>> denied)
{
    return [denied](const TempDir &dir) {
        if (FindUser().root)
            std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
        RunResult probe = RunTool(Tool::kOstrel, {"-h", "x"}, dir.path(), DropToUser());
        if (probe.status != kRefused || probe.out.find("Options list") == std::string::npos)
            GTEST_SKIP() << "the unprivileged user cannot run the tools here (status " << probe.status << ")";
        for (const auto &[name, access] : denied)
            if (testutil::Run("/usr/bin/test", {access, dir / name}, dir.path(), DropToUser()).status != 1)
                GTEST_SKIP() << "file modes do not bind the unprivileged user here";
    };
}

Case Denied(Case row, std::vector<std::pair<std::string, std::string>> denied)
{
    return row.InChild(DropToUser(), kNeedsUser).Prepare(ModesBind(std::move(denied))).SkipIf(NoUser).Err(
        SystemError(13)).Status(13);
}

// ---------------------------------------------------------------------------
// The table.

std::vector<Case> Rows()
{
    const std::string sample = Pattern(20);
    const std::string large = Pattern(200000);
    const Setup fw = File("fw.bin", sample);
    const Setup big = File("big.bin", large);
    const std::string unitHead = "Create unit file...\r\n-File name: ";

    Conversion sampleConversion{"fw.bin", sample};
    Conversion onFullDevice = sampleConversion;
    onFullDevice.target = "/dev/full";
    std::string fullAtFlush = onFullDevice.Console();
    fullAtFlush.resize(fullAtFlush.size() - kComplete.size());
    Conversion largeOnFullDevice{"big.bin", large, "/dev/full"};
    Conversion pastLimit{"in.bin", std::string(20000, '\x42'), "out.c"};
    Conversion throughLink{"big.bin", large, "link.c", 255};
    Conversion brokenPipe{"big.bin", large, "", 1};
    Conversion readOnly = sampleConversion, lockedFolder = sampleConversion;
    readOnly.target = "kept.c";
    lockedFolder.target = "locked/fw.c";

    return {
        // ostrel: the source is no regular file; a run that waits for good
        // ends with timeout's status 124.
        Case("source_is_fifo", Tool::kOstrel, {"-sn", "pipe"})
            .Files({Fifo("pipe")})
            .Timeout(20)
            .Out(kOpenSource + "-File name: pipe\r\n")
            .Err(SystemError(29))
            .Status(29),

        // ostrel: the target cannot be written.
        Case("target_on_full_device_at_flush", Tool::kOstrel, {"-sn", "fw.bin", "-tn", "/dev/full"})
            .Files({fw})
            .Out(fullAtFlush)
            .Err(SystemError(28))
            .Status(28)
            .Leaves({Device("/dev/full")}),
        Case("target_on_full_device_in_array", Tool::kOstrel, {"-sn", "big.bin", "-tn", "/dev/full"})
            .Files({big})
            .OutStartsWith(largeOnFullDevice.ConsoleToRows(), {"-Make end of file text"})
            .Err(SystemError(28))
            .Status(28)
            .Leaves({Device("/dev/full")}),
        Case("target_past_the_file_size_limit_removed", Tool::kOstrel, {"-sn", "in.bin", "-tn", "out.c"})
            .Files({File(pastLimit.source, pastLimit.data)})
            .SizeLimit(1024)
            .OutStartsWith(pastLimit.ConsoleToRows(), {"-Make end of file text"})
            .Err(SystemError(27))
            .Status(27),
        Case("target_through_link_past_the_file_size_limit_removed", Tool::kOstrel,
             {"-sn", "big.bin", "-tn", "link.c", "-ir", "255"})
            .Files({big, Symlink("link.c", "real.c")})
            .SizeLimit(65536)
            .OutStartsWith(throughLink.ConsoleToRows(), {"-Make end of file text"})
            .Err(SystemError(27))
            .Status(27),

        // ostrel: the console is gone; the target is still written whole.
        Case("console_is_broken_pipe", Tool::kOstrel, {"-sn", "big.bin", "-ir", "1"})
            .Files({big})
            .InChild(StdoutIsBrokenPipe, kNeedsConsoleTricks)
            .NoConsole()
            .Leaves({Generated("big.bin.c", brokenPipe.Generated())}),
        Case("console_is_closed", Tool::kOstrel, {"-sn", "fw.bin"})
            .Files({fw})
            .InChild(StdoutIsClosed, kNeedsConsoleTricks)
            .NoConsole()
            .Leaves({Generated("fw.bin.c", sampleConversion.Generated())}),

        // ostrel: sources whose size does not fit 32 bits with the CRC bytes.
        Case("source_of_4_gib_less_crc_bytes_too_big", Tool::kOstrel, {"-sn", "huge.bin", "-ct", "CRC-32"})
            .Files({Sparse("huge.bin", (1ull << 32) - 4)})
            .Out(kOpenSource + "-File name: huge.bin\r\n" + kTooBig + kOstrelHelp)
            .Status(kOwnCheck),
        Case("source_largest_with_crc", Tool::kOstrel, {"-sn", "huge.bin", "-ct", "CRC-32", "-as", "1"})
            .Files({Sparse("huge.bin", (1ull << 32) - 5)})
            .Out(SourceLines("huge.bin", (1ull << 32) - 5) +
                 "-Program error: Specified size (1 bytes) of the array is less than the size of the source!\r\n" +
                 kOstrelHelp)
            .Status(kOwnCheck),
        Case("source_largest_without_crc", Tool::kOstrel, {"-sn", "huge.bin", "-as", "1"})
            .Files({Sparse("huge.bin", (1ull << 32) - 1)})
            .Out(SourceLines("huge.bin", (1ull << 32) - 1) +
                 "-Program error: Specified size (1 bytes) of the array is less than the size of the source!\r\n" +
                 kOstrelHelp)
            .Status(kOwnCheck),

        // ostrel: permissions.
        Denied(Case("unreadable_source", Tool::kOstrel, {"-sn", "secret.bin"})
                   .Files({File("secret.bin", sample, 0200)})
                   .Out(kOpenSource + "-File name: secret.bin\r\n"),
               {{"secret.bin", "-r"}}),
        Denied(Case("read_only_target", Tool::kOstrel, {"-sn", "fw.bin", "-tn", "kept.c"})
                   .Files({fw, File("kept.c", sample, 0444)})
                   .Out(readOnly.ConsoleToTargetName()),
               {{"kept.c", "-w"}}),
        Denied(Case("target_in_locked_folder", Tool::kOstrel, {"-sn", "fw.bin", "-tn", "locked/fw.c"})
                   .Files({fw, Dir("locked", 0555)})
                   .Out(lockedFolder.ConsoleToTargetName()),
               {{"locked", "-w"}}),

        // pellik: the unit cannot be written. A CRC-8 unit fits the stream
        // buffer, so it fails only when the unit is flushed; a CRC-32 unit
        // fails while it is written.
        Case("unit_on_full_device_at_flush", Tool::kPellik, {"-ct", "CRC-8", "-un", "/dev/full"})
            .Out(UnitConsole("/dev/full", false))
            .Err(SystemError(28))
            .Status(28)
            .Leaves({Device("/dev/full")}),
        Case("unit_on_full_device_while_written", Tool::kPellik, {"-ct", "CRC-32", "-un", "/dev/full"})
            .OutStartsWith(unitHead + "/dev/full\r\n-Make header text...\r\n")
            .Err(SystemError(28))
            .Status(28)
            .Leaves({Device("/dev/full")}),
        Case("unit_is_folder", Tool::kPellik, {"-ct", "CRC-32"})
            .Files({Dir("crc.c")})
            .Out(unitHead + "crc.c\r\n")
            .Err(SystemError(21))
            .Status(21),
        Case("unit_past_the_file_size_limit_removed", Tool::kPellik, {"-ct", "CRC-8"})
            .Files({File("crc.c", "/* a good unit that must survive */\r")})
            .SizeLimit(1024)
            .Out(UnitConsole("crc.c", false))
            .Err(SystemError(27))
            .Status(27)
            .Leaves({Absent("crc.c")}),
        // No console text may land in the unit in place of the console.
        Case("unit_with_console_closed", Tool::kPellik, {"-ct", "CRC-8"})
            .InChild(StdoutIsClosed, kNeedsConsoleTricks)
            .NoConsole()
            .Leaves({Generated("crc.c", ExpectedUnit(Model("CRC-8")))}),

        // pellik: permissions.
        Denied(Case("read_only_unit", Tool::kPellik, {"-ct", "CRC-16/MODBUS", "-un", "kept.c"})
                   .Files({File("kept.c", sample, 0444)})
                   .Out(unitHead + "kept.c\r\n"),
               {{"kept.c", "-w"}}),
        Denied(Case("unit_in_locked_folder", Tool::kPellik, {"-ct", "CRC-16/MODBUS", "-un", "locked/crc.c"})
                   .Files({Dir("locked", 0555)})
                   .Out(unitHead + "locked/crc.c\r\n"),
               {{"locked", "-w"}}),
    };
}

using Fault = CaseTest;

TEST_P(Fault, ConsoleStatusAndFilesLeft)
{
    RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(BothTools, Fault, testing::ValuesIn(Rows()), CaseName);

}  // namespace
