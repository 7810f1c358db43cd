// Fault injection for both tools: outputs that cannot be written (a full
// device, a file size limit, missing permissions), sources that are no
// regular file or too big for 32-bit sizes, and a console that is gone.
// Every row checks the console, the exit status and exactly what is left on
// disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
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

const std::string kChanged = "\r\n-Program error: Source file changed while it was read!\r\n";
const std::string kTooBig = "-Program error: Source file is too big!\r\n";
const std::string kConsoleTarget = "-Program error: Target file is the console!\r\n";
const std::string kOldTarget = "/* the previous good target */\r" + std::string(5000, 'x');

// Run in the child: standard output goes to the null device.
bool StdoutIsNullDevice()
{
    int fd = open("/dev/null", O_WRONLY);
    return fd >= 0 && dup2(fd, STDOUT_FILENO) == STDOUT_FILENO && close(fd) == 0;
}

// Gives the named pipe "out" of the row's folder a reader, so that the
// tool's opening it to write does not wait and a little can be written to
// it. The reading end is left open for the test's life: the tool inherits
// it, and the pipe goes with the folder.
void OutPipeHasReader(const TempDir &dir)
{
    ASSERT_GE(open((dir.path() + "/out").c_str(), O_RDONLY | O_NONBLOCK), 0);
}

bool Umask027()
{
    umask(027);
    return true;
}

int ModeOf(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : -1;
}

// The generated file of conversion with the given permission bits.
Left GeneratedWithMode(const std::string &name, const Conversion &conversion, int mode)
{
    return Checked(name, [conversion, mode](const std::string &path) {
        EXPECT_TRUE(MatchesGenerated(ReadFile(path), conversion.Generated()));
        EXPECT_EQ(ModeOf(path), mode) << path;
    });
}

// ---------------------------------------------------------------------------
// Permission failures need a user the files' modes apply to (DropToUser).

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

// The tool's user and the owner of the files the test makes differ only
// when the test runs as root.
std::string NoOtherOwner()
{
    return geteuid() == 0 ? NoUser() : "the target must belong to another user than the tool's (run as root)";
}

// A target the user may write in a folder that takes no temporary file
// from the user: it is written in place, so the very file (same inode) now
// holds the conversion. folderMode is set on the target's folder once the
// files are made.
Case InPlace(Case row, const std::string &folder, int folderMode, const std::string &target,
             const Conversion &conversion)
{
    auto inode = std::make_shared<ino_t>(0);
    auto modesBind = ModesBind({});
    return row.InChild(DropToUser(), kNeedsUser)
        .Prepare([=](const TempDir &dir) {
            struct stat st;
            ASSERT_EQ(stat((dir / target).c_str(), &st), 0);
            *inode = st.st_ino;
            std::filesystem::permissions(dir / folder, std::filesystem::perms(folderMode));
            modesBind(dir);
        })
        .SkipIf(row.skipIf ? row.skipIf : NoUser)
        .Out(conversion.Console())
        .Leaves({Checked(target, [=](const std::string &path) {
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_ino, *inode) << "the target was replaced, not written in place";
            EXPECT_TRUE(MatchesGenerated(ReadFile(path), conversion.Generated()));
        })});
}

// Why the kernel's link protection cannot be tried here, or "".
std::string NoProtectedSymlinks()
{
    if (std::string why = NoOtherOwner(); !why.empty())
        return why;
    std::string setting = FileExists("/proc/sys/fs/protected_symlinks")
                              ? ReadFile("/proc/sys/fs/protected_symlinks") : "";
    return setting.compare(0, 1, "1") == 0 ? "" : "fs.protected_symlinks is not 1 here";
}

// Makes the symbolic link name -> to as the unprivileged user.
std::function<void(const TempDir &)> OthersLink(const std::string &name, const std::string &to)
{
    return [name, to](const TempDir &dir) {
        std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
        RunResult made = testutil::Run("/bin/ln", {"-s", to, dir / name}, dir.path(), DropToUser());
        ASSERT_EQ(made.status, 0) << made.err;
    };
}

// The link the unprivileged user made is still there, as it was.
Left StillLinksTo(const std::string &name, const std::string &to)
{
    return Checked(name, [to](const std::string &path) {
        EXPECT_TRUE(std::filesystem::is_symlink(path));
        EXPECT_EQ(std::filesystem::read_symlink(path).string(), to);
    });
}

std::string NoProc()
{
    return FileExists("/proc/self/status") ? "" : "no /proc here";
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
    // The sample converted to another target.
    auto sampleTo = [&sampleConversion](const std::string &target) {
        Conversion conversion = sampleConversion;
        conversion.target = target;
        return conversion;
    };
    const Conversion named = sampleTo("fw.c");
    // A target name of length bytes.
    auto longName = [](size_t length) { return std::string(length - 2, 'c') + ".c"; };
    // ostrel over a target of length bytes, old or new, stopped by the limit.
    auto longPastLimit = [&pastLimit, &longName](const std::string &label, size_t length, bool old) {
        Conversion conversion = pastLimit;
        conversion.target = longName(length);
        std::vector<Setup> files = {File(pastLimit.source, pastLimit.data)};
        if (old)
            files.push_back(File(conversion.target, kOldTarget));
        return Case(label, Tool::kOstrel, {"-sn", "in.bin", "-tn", conversion.target})
            .Files(files)
            .SizeLimit(1024)
            .OutStartsWith(conversion.ConsoleToRows(), {"-Make end of file text"})
            .Err(SystemError(27))
            .Status(27);
    };
    Conversion nullSource{"/dev/null", "", "fw.c"};
    // The console of a source measured as empty, up to the array text.
    auto emptySourceTo = [](const std::string &source) {
        Conversion conversion{source, "", "fw.c"};
        return conversion.ConsoleToRows();
    };
    Conversion urandomFilled{"/dev/urandom", "", "fw.c"};
    urandomFilled.arraySize = 64;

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
        Case("target_past_the_file_size_limit_keeps_old_target", Tool::kOstrel, {"-sn", "in.bin", "-tn", "out.c"})
            .Files({File(pastLimit.source, pastLimit.data), File("out.c", kOldTarget)})
            .SizeLimit(1024)
            .OutStartsWith(pastLimit.ConsoleToRows(), {"-Make end of file text"})
            .Err(SystemError(27))
            .Status(27),
        // The run is not killed by SIGXFSZ: the limit is a write error.
        Case("file_size_limit_is_an_error_not_a_signal", Tool::kOstrel, {"-sn", "in.bin", "-tn", "out.c"})
            .Files({File(pastLimit.source, pastLimit.data), File("out.c", kOldTarget)})
            .InChild(FileSizeLimit(1024, kSizeLimitOnly), kNeedsRlimit)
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

        // Names too long for "." + name + ".XXXXXX": the temporary file gets
        // a shorter name, so the old target survives a run stopped by the
        // limit exactly as a short one does, and nothing is left behind.
        longPastLimit("target_of_248_bytes_past_the_file_size_limit_keeps_old_target", 248, true),
        longPastLimit("target_of_255_bytes_past_the_file_size_limit_keeps_old_target", 255, true),
        longPastLimit("new_target_of_255_bytes_past_the_file_size_limit_removed", 255, false),
        Case("unit_of_255_bytes_past_the_file_size_limit_keeps_old_unit", Tool::kPellik,
             {"-ct", "CRC-8", "-un", longName(255)})
            .Files({File(longName(255), kOldTarget)})
            .SizeLimit(1024)
            .Out(UnitConsole(longName(255), false))
            .Err(SystemError(27))
            .Status(27),

        // Sources that report a size of 0 but hold data (/proc files, the
        // endless devices) are refused as sources that changed, not
        // converted as empty; an old target stays.
        Case("proc_file_as_source_refused", Tool::kOstrel, {"-sn", "/proc/self/status", "-tn", "fw.c"})
            .Files({File("fw.c", kOldTarget)})
            .Out(emptySourceTo("/proc/self/status") + kChanged)
            .Status(kOwnCheck)
            .Needs(kNeedsDevFiles)
            .SkipIf(NoProc),
        Case("proc_cpuinfo_as_source_refused", Tool::kOstrel, {"-sn", "/proc/cpuinfo", "-tn", "fw.c"})
            .Out(emptySourceTo("/proc/cpuinfo") + kChanged)
            .Status(kOwnCheck)
            .Needs(kNeedsDevFiles)
            .SkipIf(NoProc),
        Case("dev_zero_as_source_refused", Tool::kOstrel, {"-sn", "/dev/zero", "-tn", "fw.c"})
            .Files({File("fw.c", kOldTarget)})
            .Out(emptySourceTo("/dev/zero") + kChanged)
            .Status(kOwnCheck)
            .Needs(kNeedsDevFiles),
        Case("dev_urandom_as_source_refused_with_fill", Tool::kOstrel,
             {"-sn", "/dev/urandom", "-tn", "fw.c", "-as", "64"})
            .Out(urandomFilled.ConsoleToRows() + Progress(64, 16) + kChanged)
            .Status(kOwnCheck)
            .Needs(kNeedsDevFiles),
        // The null device holds nothing: still the empty array.
        Case("dev_null_as_source_gives_the_empty_array", Tool::kOstrel, {"-sn", "/dev/null", "-tn", "fw.c"})
            .Out(nullSource.Console())
            .Leaves({Generated("fw.c", nullSource.Generated())})
            .Needs(kNeedsDevFiles),

        // ostrel: a CRC stored before bytes it covers is written once they
        // are done, over its rows: a target that cannot be positioned (a
        // pipe) is refused before anything is written. A CRC after the
        // bytes it covers streams, into a pipe too.
        Case("crc_to_come_into_a_pipe_refused", Tool::kOstrel,
             {"-cm", "quiet", "-sn", "fw.bin", "-tn", "out", "-ct", "CRC-32", "-cf", "catalogue", "-cp", "0"})
            .Files({fw, Fifo("out")})
            .Prepare(OutPipeHasReader)
            .Quiet()
            .Err(QuietSystemError(Tool::kOstrel, "out", ESPIPE))
            .Status(ESPIPE),
        Case("crc_after_its_range_into_a_pipe_streams", Tool::kOstrel,
             {"-cm", "quiet", "-sn", "fw.bin", "-tn", "out", "-ct", "CRC-32", "-cf", "catalogue", "-cp", "4", "-cb", "0",
              "-ce", "4"})
            .Files({fw, Fifo("out")})
            .Prepare(OutPipeHasReader)
            .Quiet(),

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

        // ostrel: the target is the file the console goes to (the test's
        // standard output and error are regular files): refused before
        // anything is opened. A device is written even when the console is
        // that device.
        Case("target_is_standard_output", Tool::kOstrel, {"-sn", "fw.bin", "-tn", "/dev/stdout"})
            .Files({fw})
            .Out(sampleTo("/dev/stdout").ConsoleToTargetName() + kConsoleTarget)
            .Status(kOwnCheck)
            .Needs(kNeedsDevFiles),
        Case("target_is_standard_error", Tool::kOstrel, {"-sn", "fw.bin", "-tn", "/dev/stderr"})
            .Files({fw})
            .Out(sampleTo("/dev/stderr").ConsoleToTargetName() + kConsoleTarget)
            .Status(kOwnCheck)
            .Needs(kNeedsDevFiles),
        Case("target_is_the_null_device_the_console_also_is", Tool::kOstrel, {"-sn", "fw.bin", "-tn", "/dev/null"})
            .Files({fw})
            .InChild(StdoutIsNullDevice, kNeedsConsoleTricks)
            .NoConsole()
            .Leaves({Device("/dev/null")}),

        // ostrel: an existing target is replaced by a new file: its mode
        // stays, a new one gets the umask's, a symbolic link still points to
        // it and names it in the text, another hard link keeps the old text.
        Case("replaced_target_keeps_its_mode", Tool::kOstrel, {"-sn", "fw.bin", "-tn", "fw.c"})
            .Files({fw, File("fw.c", kOldTarget, 0604)})
            .Out(named.Console())
            .Leaves({GeneratedWithMode("fw.c", named, 0604)})
            .Needs(kNeedsFileModes),
        Case("new_target_mode_follows_the_umask", Tool::kOstrel, {"-sn", "fw.bin", "-tn", "fw.c"})
            .Files({fw})
            .InChild(Umask027, 0)
            .Out(named.Console())
            .Leaves({GeneratedWithMode("fw.c", named, 0640)})
            .Needs(kNeedsFileModes),
        Case("target_behind_link_replaced_link_kept", Tool::kOstrel, {"-sn", "fw.bin", "-tn", "link.c"})
            .Files({fw, File("real.c", kOldTarget), Symlink("link.c", "real.c")})
            .Out(sampleTo("link.c").Console())
            .Leaves({Generated("real.c", sampleTo("link.c").Generated())}),
        Case("other_hard_link_keeps_old_text", Tool::kOstrel, {"-sn", "fw.bin", "-tn", "fw.c"})
            .Files({fw, File("fw.c", kOldTarget), HardLink("other.c", "fw.c")})
            .Out(named.Console())
            .Leaves({Generated("fw.c", named.Generated()), Exact("other.c", kOldTarget)}),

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
        // A folder that would take the temporary file does not make a
        // read-only target writable.
        Denied(Case("read_only_target_in_open_folder", Tool::kOstrel, {"-sn", "fw.bin", "-tn", "open/kept.c"})
                   .Files({fw, Dir("open", 0777), File("open/kept.c", sample, 0444)})
                   .Out(sampleTo("open/kept.c").ConsoleToTargetName()),
               {{"open/kept.c", "-w"}}),
        // Where no temporary file can be made, a writable target is
        // written in place as before.
        InPlace(Case("writable_target_in_locked_folder_in_place", Tool::kOstrel,
                     {"-sn", "fw.bin", "-tn", "locked/fw.c"})
                    .Files({fw, Dir("locked"), File("locked/fw.c", kOldTarget, 0666)}),
                "locked", 0555, "locked/fw.c", lockedFolder),
        InPlace(Case("other_users_target_in_sticky_folder_in_place", Tool::kOstrel,
                     {"-sn", "fw.bin", "-tn", "sticky/fw.c"})
                    .Files({fw, Dir("sticky"), File("sticky/fw.c", kOldTarget, 0666)})
                    .SkipIf(NoOtherOwner),
                "sticky", 01777, "sticky/fw.c", sampleTo("sticky/fw.c")),

        // Another user's link in a world-writable sticky folder, which the
        // kernel refuses to follow for this user (fs.protected_symlinks):
        // refused with the kernel's error, the file behind it untouched.
        Case("others_link_in_sticky_folder_refused", Tool::kOstrel, {"-sn", "fw.bin", "-tn", "sticky/out.c"})
            .Files({fw, Dir("sticky", 01777), File("victim.c", kOldTarget)})
            .Prepare(OthersLink("sticky/out.c", "../victim.c"))
            .SkipIf(NoProtectedSymlinks)
            .Out(sampleTo("sticky/out.c").ConsoleToTargetName())
            .Err(SystemError(13))
            .Status(13)
            .Leaves({StillLinksTo("sticky/out.c", "../victim.c")})
            .Needs(kNeedsSymlink | kNeedsUser),
        Case("others_dangling_link_in_sticky_folder_refused", Tool::kPellik, {"-ct", "CRC-8", "-un", "sticky/out.c"})
            .Files({Dir("sticky", 01777)})
            .Prepare(OthersLink("sticky/out.c", "../new.c"))
            .SkipIf(NoProtectedSymlinks)
            .Out(unitHead + "sticky/out.c\r\n")
            .Err(SystemError(13))
            .Status(13)
            .Leaves({StillLinksTo("sticky/out.c", "../new.c")})
            .Needs(kNeedsSymlink | kNeedsUser),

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
        Case("unit_past_the_file_size_limit_keeps_old_unit", Tool::kPellik, {"-ct", "CRC-8"})
            .Files({File("crc.c", "/* a good unit that must survive */\r")})
            .SizeLimit(1024)
            .Out(UnitConsole("crc.c", false))
            .Err(SystemError(27))
            .Status(27),
        Case("new_unit_past_the_file_size_limit_removed", Tool::kPellik, {"-ct", "CRC-8"})
            .SizeLimit(1024)
            .Out(UnitConsole("crc.c", false))
            .Err(SystemError(27))
            .Status(27),
        Case("unit_is_standard_output", Tool::kPellik, {"-ct", "CRC-8", "-un", "/dev/stdout"})
            .Out(unitHead + "/dev/stdout\r\n" + kConsoleTarget)
            .Status(kOwnCheck)
            .Needs(kNeedsDevFiles),
        // No console text may land in the unit in place of the console.
        Case("unit_with_console_closed", Tool::kPellik, {"-ct", "CRC-8"})
            .InChild(StdoutIsClosed, kNeedsConsoleTricks)
            .NoConsole()
            .Leaves({Generated("crc.c", ExpectedUnit("CRC-8"))}),

        // pellik: permissions.
        Denied(Case("read_only_unit", Tool::kPellik, {"-ct", "CRC-16/MODBUS", "-un", "kept.c"})
                   .Files({File("kept.c", sample, 0444)})
                   .Out(unitHead + "kept.c\r\n"),
               {{"kept.c", "-w"}}),
        Denied(Case("read_only_unit_in_open_folder", Tool::kPellik, {"-ct", "CRC-16/MODBUS", "-un", "open/kept.c"})
                   .Files({Dir("open", 0777), File("open/kept.c", sample, 0444)})
                   .Out(unitHead + "open/kept.c\r\n"),
               {{"open/kept.c", "-w"}}),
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
