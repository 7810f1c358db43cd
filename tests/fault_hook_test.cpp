// Faults the system cannot be brought into on demand, armed through the
// fault hooks of a test build of the libraries (the shipped programs have
// none): a file system out of inodes when the temporary file is made, a
// disk whose fsync fails, a close that fails (of an output or of the
// source), a link read that fails (short of memory, refused). Whole runs of both tools are
// called in this process, as the fuzz target calls the converter; each
// must fail with the system error, print no "Complete!", keep an old
// target byte for byte and leave no temporary file. Also the faults a good
// run survives: a removal that fails after the outputs are final (named in
// a warning), and another writer racing a step (tried again).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cases.h"
#include "ostrel/ostrel.h"
#include "pellik/pellik.h"
#include "platform/platform.h"
#include "testutil.h"
#include "texts.h"
#include "tooltexts.h"

using namespace testutil;

namespace {

const std::string kOldTarget = "/* the previous good target */\r" + std::string(5000, 'x');

// One tool run in this process with the console captured.
RunResult RunInProcess(int (*run)(int, char **), std::vector<std::string> args)
{
    std::vector<char *> argv = ArgumentVector(args);
    fflush(stdout);
    fflush(stderr);
    FILE *out = tmpfile(), *err = tmpfile();
    int savedOut = dup(1), savedErr = dup(2);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    RunResult result;
    result.status = run((int)args.size(), argv.data()) & 0xFF;
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    result.out = ReadFd(fileno(out));
    result.err = ReadFd(fileno(err));
    fclose(out);
    fclose(err);
    return result;
}

// A fault armed for one test and disarmed after it, whatever happens.
struct ArmedFault
{
    int fault;
    ArmedFault(int which, int error, int passing = 0, int times = 0) : fault(which)
    {
        PLAT_SetFaultTimes(which, error, passing, times);
    }
    ~ArmedFault() { PLAT_SetFault(fault, 0); }
};

using ostrel::RunConverter;
using pellik::RunTableMaker;

struct HookRow
{
    const char *label;
    int fault;
    int error;
    bool oldTarget;
};

void PrintTo(const HookRow &row, std::ostream *os)
{
    *os << row.label;
}

class ConverterFault : public testing::TestWithParam<HookRow>
{
};

TEST_P(ConverterFault, FailsAndKeepsTheOldTarget)
{
    const HookRow &row = GetParam();
    TempDir dir;
    Conversion conversion{dir / "fw.bin", ReadFile(std::string(SAMPLES_DIR) + "/fw.bin"), dir / "fw.c"};
    WriteFile(conversion.source, conversion.data);
    if (row.oldTarget)
        WriteFile(conversion.target, kOldTarget);
    RunResult r;
    {
        ArmedFault armed(row.fault, row.error);
        r = RunInProcess(RunConverter, {"ostrel", "-sn", conversion.source, "-tn", conversion.target});
    }
    std::string rest;
    ASSERT_TRUE(AfterBanner(Tool::kOstrel, r.out, &rest));
    // A failed create or link read stops before the parts; a failed sync
    // or close after the last one, in place of "Complete!".
    std::string console = conversion.Console();
    console.resize(console.size() - kComplete.size());
    bool beforeParts = row.fault == FAULT_CREATE || row.fault == FAULT_READLINK;
    EXPECT_EQ(rest, beforeParts ? conversion.ConsoleToTargetName() : console);
    EXPECT_EQ(r.err, SystemError(row.error));
    EXPECT_EQ(r.status, row.error);
    std::set<std::string> want = {"fw.bin"};
    if (row.oldTarget)
        want.insert("fw.c");
    EXPECT_EQ(ListFolder(dir.path()), want);
    if (row.oldTarget)
    {
        EXPECT_EQ(ReadFile(conversion.target), kOldTarget);
    }
}

INSTANTIATE_TEST_SUITE_P(Hooks, ConverterFault,
                         testing::Values(HookRow{"no_inodes_for_the_temporary_file", FAULT_CREATE, ENOSPC, true},
                                         HookRow{"no_inodes_new_target", FAULT_CREATE, ENOSPC, false},
                                         HookRow{"too_many_open_files_for_the_temporary_file", FAULT_CREATE,
                                                 EMFILE, true},
                                         HookRow{"link_read_short_of_memory", FAULT_READLINK, ENOMEM, true},
                                         HookRow{"link_read_refused", FAULT_READLINK, EACCES, true},
                                         HookRow{"link_read_refused_new_target", FAULT_READLINK, EACCES, false},
                                         HookRow{"fsync_fails", FAULT_SYNC, EIO, true},
                                         HookRow{"fsync_fails_new_target", FAULT_SYNC, EIO, false},
                                         HookRow{"close_fails", FAULT_CLOSE, EIO, true},
                                         HookRow{"close_fails_new_target", FAULT_CLOSE, EIO, false}),
                         [](const testing::TestParamInfo<HookRow> &param) { return std::string(param.param.label); });

// The source's close failing at the end of a good run (a network or FUSE
// file system whose flush fails): the C file is written and the exit
// status is the close's error. The full console prints "Complete!" and no
// report, as its run sequence has it; the quiet console names the source.
TEST(SourceCloseFault, StatusAndQuietReport)
{
    for (bool quiet : {false, true})
    {
        SCOPED_TRACE(quiet ? "quiet" : "full");
        TempDir dir;
        Conversion conversion{dir / "fw.bin", ReadFile(std::string(SAMPLES_DIR) + "/fw.bin"), dir / "fw.c"};
        WriteFile(conversion.source, conversion.data);
        std::vector<std::string> args = {"ostrel", "-sn", conversion.source, "-tn", conversion.target};
        if (quiet)
            args.insert(args.end(), {"-cm", "quiet"});
        RunResult r;
        {
            ArmedFault armed(FAULT_SOURCE_CLOSE, EIO);
            r = RunInProcess(RunConverter, args);
        }
        if (quiet)
        {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, QuietSystemError(Tool::kOstrel, conversion.source, EIO));
        }
        else
        {
            std::string rest;
            ASSERT_TRUE(AfterBanner(Tool::kOstrel, r.out, &rest));
            EXPECT_EQ(rest, conversion.Console());
            EXPECT_EQ(r.err, "");
        }
        EXPECT_EQ(r.status, EIO);
        EXPECT_TRUE(MatchesGenerated(ReadFile(conversion.target), conversion.Generated()));
        EXPECT_EQ(ListFolder(dir.path()), (std::set<std::string>{"fw.bin", "fw.c"}));
    }
}

// With the hooks disarmed the same build succeeds: the hooks, not the
// build, make the faults.
TEST(NoFault, RunSucceeds)
{
    TempDir dir;
    Conversion conversion{dir / "fw.bin", ReadFile(std::string(SAMPLES_DIR) + "/fw.bin"), dir / "fw.c"};
    WriteFile(conversion.source, conversion.data);
    WriteFile(conversion.target, kOldTarget);
    RunResult r = RunInProcess(RunConverter, {"ostrel", "-sn", conversion.source, "-tn", conversion.target});
    std::string rest;
    ASSERT_TRUE(AfterBanner(Tool::kOstrel, r.out, &rest));
    EXPECT_EQ(rest, conversion.Console());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(MatchesGenerated(ReadFile(conversion.target), conversion.Generated()));
    EXPECT_EQ(ListFolder(dir.path()), (std::set<std::string>{"fw.bin", "fw.c"}));
}

// With a header (-hn) both outputs are made, then flushed, synced and
// closed (the C file first), before either is renamed: a failure in making
// either, or in the sync or close of either, leaves the old C file and the
// old header as they were, and no temporary file. passing: how many calls
// of the faulty kind pass first (1: the C file's, so the header's fails).
TEST(HeaderFault, NeitherOutputChanges)
{
    const std::string oldHeader = "/* the previous header */\n";
    struct
    {
        int fault, error, passing;
    } faults[] = {{FAULT_CREATE, ENOSPC, 0}, {FAULT_CREATE, ENOSPC, 1}, {FAULT_SYNC, EIO, 0},
                  {FAULT_SYNC, EIO, 1},      {FAULT_CLOSE, EIO, 0},     {FAULT_CLOSE, EIO, 1}};
    for (auto [fault, error, passing] : faults)
    {
        SCOPED_TRACE(testing::Message() << "fault " << fault << " after " << passing << " passing");
        TempDir dir;
        const std::string source = dir / "fw.bin", target = dir / "fw.c", header = dir / "fw.h";
        WriteFile(source, ReadFile(std::string(SAMPLES_DIR) + "/fw.bin"));
        WriteFile(target, kOldTarget);
        WriteFile(header, oldHeader);
        RunResult r;
        {
            ArmedFault armed(fault, error, passing);
            r = RunInProcess(RunConverter, {"ostrel", "-sn", source, "-tn", target, "-hn", header, "-cm", "quiet"});
        }
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, QuietSystemError(Tool::kOstrel, passing == 0 ? target : header, error));
        EXPECT_EQ(r.status, error);
        EXPECT_EQ(ListFolder(dir.path()), (std::set<std::string>{"fw.bin", "fw.c", "fw.h"}));
        EXPECT_EQ(ReadFile(target), kOldTarget);
        EXPECT_EQ(ReadFile(header), oldHeader);
    }
}

// The pair is replaced together: a failed rename of either, a failure to
// keep the old header aside, leave both old files (the old header put back
// after the C file's rename failed, or the new one removed where there was
// none), and the run fails with the error of the step that failed, named
// by its file. Where putting the old header back fails too, both errors
// are reported and the old header is left under its kept-aside name.
struct PairRow
{
    const char *label;
    int fault, error, passing;  // passing 1 on FAULT_RENAME: the header's rename passes, the C file's fails
    bool oldHeader;
    bool onTarget;              // the error is the C file's
    int putBackError;           // not 0: putting the header back fails too
};

void PrintTo(const PairRow &row, std::ostream *os)
{
    *os << row.label;
}

class PairFault : public testing::TestWithParam<PairRow>
{
};

TEST_P(PairFault, BothFilesStayOld)
{
    const PairRow &row = GetParam();
    const std::string oldHeader = "/* the previous header */\n";
    TempDir dir;
    const std::string source = dir / "fw.bin", target = dir / "fw.c", header = dir / "fw.h";
    WriteFile(source, ReadFile(std::string(SAMPLES_DIR) + "/fw.bin"));
    WriteFile(target, kOldTarget);
    if (row.oldHeader)
        WriteFile(header, oldHeader);
    RunResult r;
    {
        ArmedFault armed(row.fault, row.error, row.passing);
        ArmedFault putBack(FAULT_PUT_BACK, row.putBackError);
        r = RunInProcess(RunConverter, {"ostrel", "-sn", source, "-tn", target, "-hn", header, "-cm", "quiet"});
    }
    EXPECT_EQ(r.out, "");
    std::string err = QuietSystemError(Tool::kOstrel, row.onTarget ? target : header, row.error);
    if (row.putBackError != 0)
        err = QuietSystemError(Tool::kOstrel, header, row.putBackError) + err;
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.status, row.error);
    EXPECT_EQ(ReadFile(target), kOldTarget);
    std::set<std::string> want = {"fw.bin", "fw.c"};
    if (row.oldHeader)
        want.insert("fw.h");
    if (row.putBackError == 0)
    {
        EXPECT_EQ(ListFolder(dir.path()), want);
        if (row.oldHeader)
        {
            EXPECT_EQ(ReadFile(header), oldHeader);
        }
        return;
    }
    // The new header at its name, the old one under .fw.h.XXXXXX.
    std::set<std::string> names = ListFolder(dir.path());
    EXPECT_EQ(names.size(), want.size() + 1);
    for (const std::string &name : names)
        if (want.count(name) == 0)
        {
            EXPECT_EQ(name.compare(0, 6, ".fw.h."), 0) << name;
            EXPECT_EQ(ReadFile(dir / name), oldHeader);
        }
    EXPECT_NE(ReadFile(header).find("#define FW_SIZE 20"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Hooks, PairFault,
    testing::Values(PairRow{"header_rename_fails", FAULT_RENAME, EXDEV, 0, true, false, 0},
                    PairRow{"c_file_rename_fails", FAULT_RENAME, EBUSY, 1, true, true, 0},
                    PairRow{"c_file_rename_fails_no_old_header", FAULT_RENAME, EBUSY, 1, false, true, 0},
                    PairRow{"keeping_aside_refused", FAULT_KEEP_ASIDE, EPERM, 0, true, false, 0},
                    PairRow{"keeping_aside_no_space", FAULT_KEEP_ASIDE, ENOSPC, 0, true, false, 0},
                    PairRow{"no_hard_links_there", FAULT_KEEP_ASIDE, EOPNOTSUPP, 0, true, false, 0},
                    PairRow{"putting_back_fails_too", FAULT_RENAME, EBUSY, 1, true, true, EIO}),
    [](const testing::TestParamInfo<PairRow> &param) { return std::string(param.param.label); });

// An interrupt that comes between the two renames (raised at either one,
// the renames going on) waits until the pair is complete: the run dies of
// it with both new files in place and nothing else left.
TEST(PairInterrupt, WaitsUntilThePairIsComplete)
{
    for (int passing : {0, 1})
    {
        SCOPED_TRACE(passing == 0 ? "at the header's rename" : "at the C file's rename");
        TempDir dir;
        const std::string source = dir / "fw.bin", target = dir / "fw.c", header = dir / "fw.h";
        Conversion conversion{source, ReadFile(std::string(SAMPLES_DIR) + "/fw.bin"), target};
        WriteFile(source, conversion.data);
        WriteFile(target, kOldTarget);
        WriteFile(header, "/* the previous header */\n");
        fflush(stdout);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            PLAT_SetFaultAfter(FAULT_RENAME, -SIGTERM, passing);
            RunInProcess(RunConverter, {"ostrel", "-sn", source, "-tn", target, "-hn", header, "-cm", "quiet"});
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        EXPECT_TRUE(MatchesGenerated(ReadFile(target), conversion.Generated()));
        EXPECT_NE(ReadFile(header).find("#define FW_SIZE 20"), std::string::npos);
        EXPECT_EQ(ListFolder(dir.path()), (std::set<std::string>{"fw.bin", "fw.c", "fw.h"}));
    }
}

// An unchanged header is not renamed at all: a failing rename of the C file
// leaves both, and nothing is kept aside.
TEST(PairFault, UnchangedHeaderIsNotTouched)
{
    TempDir dir;
    const std::string source = dir / "fw.bin", target = dir / "fw.c", header = dir / "fw.h";
    WriteFile(source, ReadFile(std::string(SAMPLES_DIR) + "/fw.bin"));
    const std::vector<std::string> args = {"ostrel", "-sn", source, "-tn", target, "-hn", header, "-cm", "quiet"};
    ASSERT_EQ(RunInProcess(RunConverter, args).status, 0);
    const std::string text = ReadFile(header);
    WriteFile(target, kOldTarget);
    RunResult r;
    {
        ArmedFault armed(FAULT_KEEP_ASIDE, EPERM);
        r = RunInProcess(RunConverter, args);
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(header), text);
    EXPECT_EQ(ListFolder(dir.path()), (std::set<std::string>{"fw.bin", "fw.c", "fw.h"}));
}

// pellik, the same sequence: no inodes for the temporary file, a link read
// short of memory, or a unit whose sync or close fails: no unit, and the
// old one stays.
TEST(TableMakerFault, FailsAndKeepsTheOldUnit)
{
    const std::pair<int, int> faults[] = {
        {FAULT_CREATE, ENOSPC}, {FAULT_SYNC, EIO}, {FAULT_CLOSE, EIO}, {FAULT_READLINK, ENOMEM}};
    for (auto [fault, error] : faults)
    {
        SCOPED_TRACE(fault);
        TempDir dir;
        const std::string unit = dir / "crc.c";
        WriteFile(unit, kOldTarget);
        RunResult r;
        {
            ArmedFault armed(fault, error);
            r = RunInProcess(RunTableMaker, {"pellik", "-ct", "CRC-8", "-un", unit});
        }
        std::string rest;
        ASSERT_TRUE(AfterBanner(Tool::kPellik, r.out, &rest));
        EXPECT_EQ(rest, fault == FAULT_CREATE || fault == FAULT_READLINK
                            ? "Create unit file...\r\n-File name: " + unit + "\r\n"
                            : UnitConsole(unit, false));
        EXPECT_EQ(r.err, SystemError(error));
        EXPECT_EQ(r.status, error);
        EXPECT_EQ(ListFolder(dir.path()), (std::set<std::string>{"crc.c"}));
        EXPECT_EQ(ReadFile(unit), kOldTarget);
    }
}

// The unit and its header are replaced together: the unit's rename fails,
// the old header is back.
TEST(TableMakerFault, UnitRenameFailsOldHeaderBack)
{
    TempDir dir;
    const std::string unit = dir / "crc.c", header = dir / "crc.h";
    WriteFile(unit, kOldTarget);
    WriteFile(header, "/* the previous header */\n");
    RunResult r;
    {
        ArmedFault armed(FAULT_RENAME, EBUSY, 1);
        r = RunInProcess(RunTableMaker, {"pellik", "-ct", "CRC-8", "-un", unit, "-hn", header, "-cm", "quiet"});
    }
    EXPECT_EQ(r.err, QuietSystemError(Tool::kPellik, unit, EBUSY));
    EXPECT_EQ(r.status, EBUSY);
    EXPECT_EQ(ListFolder(dir.path()), (std::set<std::string>{"crc.c", "crc.h"}));
    EXPECT_EQ(ReadFile(unit), kOldTarget);
    EXPECT_EQ(ReadFile(header), "/* the previous header */\n");
}

// A good run whose removal of a file it no longer needs fails (the old
// header's second name once the pair is replaced, the discarded new copy of
// an unchanged header) keeps status 0 and both new files, and names the
// file it left by the header's folder as typed and the file's own name: a
// warning line on standard error in quiet mode, "-Warning: ..." before
// "Complete!" in full mode, no system-error report.
struct LeftoverRow
{
    const char *label;
    Tool tool;
    bool quiet;
    bool unchanged;  // the header holds its text already: its new copy is discarded
    bool bareNames;  // the names typed without a folder, the run made in it
};

void PrintTo(const LeftoverRow &row, std::ostream *os)
{
    *os << row.label;
}

class LeftoverWarning : public testing::TestWithParam<LeftoverRow>
{
};

// The working folder changed for a scope (none: kept), then restored.
class InFolder
{
public:
    explicit InFolder(const std::string &path) : m_saved(open(".", O_RDONLY | O_DIRECTORY))
    {
        if (!path.empty())
        {
            EXPECT_EQ(chdir(path.c_str()), 0);
        }
    }
    ~InFolder()
    {
        if (fchdir(m_saved) != 0)
            ADD_FAILURE() << "the working folder could not be restored";
        close(m_saved);
    }
    InFolder(const InFolder &) = delete;
    InFolder &operator=(const InFolder &) = delete;

private:
    int m_saved;
};

TEST_P(LeftoverWarning, StatusZeroAndTheFileNamed)
{
    const LeftoverRow &row = GetParam();
    const bool ostrel = row.tool == Tool::kOstrel;
    const std::string oldHeader = "/* the previous header */\n";
    TempDir dir;
    InFolder here(row.bareNames ? dir.path() : "");
    const std::string at = row.bareNames ? "" : dir.path() + "/";
    const std::string headerName = ostrel ? "fw.h" : "crc.h";
    const std::string target = at + (ostrel ? "fw.c" : "crc.c"), header = at + headerName;
    Conversion conversion{at + "fw.bin", ReadFile(std::string(SAMPLES_DIR) + "/fw.bin"), target};
    conversion.header = header;
    std::vector<std::string> args = {"pellik", "-ct", "CRC-8", "-un", target, "-hn", header};
    if (ostrel)
    {
        WriteFile(conversion.source, conversion.data);
        args = {"ostrel", "-sn", conversion.source, "-tn", target, "-hn", header};
    }
    if (row.quiet)
        args.insert(args.end(), {"-cm", "quiet"});
    int (*run)(int, char **) = ostrel ? RunConverter : RunTableMaker;
    ASSERT_EQ(RunInProcess(run, args).status, 0);
    const std::string fresh = ReadFile(header);
    if (!row.unchanged)
        WriteFile(header, oldHeader);
    RunResult r;
    {
        ArmedFault armed(FAULT_REMOVE, EIO);
        r = RunInProcess(run, args);
    }
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(header), fresh);
    EXPECT_TRUE(MatchesGenerated(ReadFile(target), ostrel ? conversion.Generated()
                                                          : ExpectedUnit("CRC-8", Named(target, "g_CRC_Table",
                                                                                        "CRC_Make", 8))));
    // One file more than a good run leaves: .HEADER.XXXXXX beside the
    // header, the old header where the pair was replaced.
    std::set<std::string> want = {"fw.c", "fw.h"};
    if (ostrel)
        want.insert("fw.bin");
    else
        want = {"crc.c", "crc.h"};
    std::string left;
    for (const std::string &name : ListFolder(dir.path()))
        if (want.count(name) == 0)
        {
            EXPECT_TRUE(left.empty()) << "a second file left: " << name;
            left = name;
        }
    ASSERT_EQ(left.size(), headerName.size() + 8) << left;
    EXPECT_EQ(left.compare(0, headerName.size() + 2, "." + headerName + "."), 0) << left;
    if (!row.unchanged)
    {
        EXPECT_EQ(ReadFile(dir / left), oldHeader);
    }
    if (row.quiet)
    {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, QuietWarning(row.tool, "could not remove " + at + left +
                                                    Format(": System error %d: %s", EIO, strerror(EIO))));
        return;
    }
    std::string rest;
    ASSERT_TRUE(AfterBanner(row.tool, r.out, &rest));
    std::string console = ostrel ? conversion.Console() : UnitConsole(target, true, header);
    console.insert(console.size() - kComplete.size(), "-Warning: Could not remove " + at + left + "!\r\n");
    EXPECT_EQ(rest, console);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Hooks, LeftoverWarning,
    testing::Values(LeftoverRow{"ostrel_kept_aside_header_full", Tool::kOstrel, false, false, false},
                    LeftoverRow{"ostrel_kept_aside_header_quiet", Tool::kOstrel, true, false, false},
                    LeftoverRow{"ostrel_kept_aside_header_quiet_no_folder", Tool::kOstrel, true, false, true},
                    LeftoverRow{"ostrel_unchanged_header_full_no_folder", Tool::kOstrel, false, true, true},
                    LeftoverRow{"ostrel_unchanged_header_quiet", Tool::kOstrel, true, true, false},
                    LeftoverRow{"pellik_kept_aside_header_full", Tool::kPellik, false, false, false},
                    LeftoverRow{"pellik_kept_aside_header_quiet", Tool::kPellik, true, false, false},
                    LeftoverRow{"pellik_unchanged_header_full", Tool::kPellik, false, true, false},
                    LeftoverRow{"pellik_unchanged_header_quiet_no_folder", Tool::kPellik, true, true, true}),
    [](const testing::TestParamInfo<LeftoverRow> &param) { return std::string(param.param.label); });

// Another writer of the header, played by a signal handler at the hooked
// call: a new file renamed over the header each time, as another run that
// replaces it does.
char g_szRival[PATH_MAX], g_szRivalTemp[PATH_MAX];
const char kRivalHeader[] = "/* another run's header */\n";
volatile sig_atomic_t g_nRivalRuns;

void RenameRivalOver(int)
{
    g_nRivalRuns = g_nRivalRuns + 1;
    int fd = open(g_szRivalTemp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0)
    {
        ssize_t written = write(fd, kRivalHeader, sizeof(kRivalHeader) - 1);
        (void)written;
        close(fd);
    }
    rename(g_szRivalTemp, g_szRival);
}

// A step that another writer raced is tried again, up to 8 times: the
// header replaced between the check of its name and its open (the race
// played for real, on the header's tries, the C file's check passing), or
// the old header renamed away before it could be kept aside (its link
// failing with ENOENT). Raced on the first 1 or 8 tries the run succeeds
// with both files whole and new; raced on all 9 it fails with that step's
// system error under the header's name, the C file old (and the header
// replaced by the other writer 9 times: no try left out).
struct RaceRow
{
    const char *label;
    int fault, error, passing, times;
    int failsWith;  // 0: the run succeeds
};

void PrintTo(const RaceRow &row, std::ostream *os)
{
    *os << row.label;
}

class RacedStep : public testing::TestWithParam<RaceRow>
{
};

TEST_P(RacedStep, TriedAgainUpToEightTimes)
{
    const RaceRow &row = GetParam();
    const std::string oldHeader = "/* the previous header */\n";
    TempDir dir;
    Conversion conversion{dir / "fw.bin", ReadFile(std::string(SAMPLES_DIR) + "/fw.bin"), dir / "fw.c"};
    const std::string header = dir / "fw.h";
    WriteFile(conversion.source, conversion.data);
    WriteFile(conversion.target, kOldTarget);
    WriteFile(header, oldHeader);
    snprintf(g_szRival, sizeof(g_szRival), "%s", header.c_str());
    snprintf(g_szRivalTemp, sizeof(g_szRivalTemp), "%s", (dir / "rival.tmp").c_str());
    struct sigaction rival = {}, found = {};
    rival.sa_handler = RenameRivalOver;
    sigemptyset(&rival.sa_mask);
    ASSERT_EQ(sigaction(SIGURG, &rival, &found), 0);
    g_nRivalRuns = 0;
    RunResult r;
    {
        ArmedFault armed(row.fault, row.error, row.passing, row.times);
        r = RunInProcess(RunConverter, {"ostrel", "-sn", conversion.source, "-tn", conversion.target, "-hn", header,
                                        "-cm", "quiet"});
    }
    sigaction(SIGURG, &found, nullptr);
    if (row.error < 0)
    {
        EXPECT_EQ(g_nRivalRuns, row.times);
    }
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ListFolder(dir.path()), (std::set<std::string>{"fw.bin", "fw.c", "fw.h"}));
    if (row.failsWith != 0)
    {
        EXPECT_EQ(r.err, QuietSystemError(Tool::kOstrel, header, row.failsWith));
        EXPECT_EQ(r.status, row.failsWith);
        EXPECT_EQ(ReadFile(conversion.target), kOldTarget);
        EXPECT_EQ(ReadFile(header), row.error < 0 ? std::string(kRivalHeader) : oldHeader);
        return;
    }
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(MatchesGenerated(ReadFile(conversion.target), conversion.Generated()));
    EXPECT_NE(ReadFile(header).find("#define FW_SIZE 20"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Hooks, RacedStep,
    testing::Values(RaceRow{"header_replaced_before_its_open_once", FAULT_TARGET_OPEN, -SIGURG, 1, 1, 0},
                    RaceRow{"header_replaced_before_its_open_8_times", FAULT_TARGET_OPEN, -SIGURG, 1, 8, 0},
                    RaceRow{"header_replaced_before_every_open", FAULT_TARGET_OPEN, -SIGURG, 1, 9, EAGAIN},
                    RaceRow{"old_header_renamed_away_once", FAULT_KEEP_ASIDE, ENOENT, 0, 1, 0},
                    RaceRow{"old_header_renamed_away_8_times", FAULT_KEEP_ASIDE, ENOENT, 0, 8, 0},
                    RaceRow{"old_header_renamed_away_every_time", FAULT_KEEP_ASIDE, ENOENT, 0, 9, ENOENT}),
    [](const testing::TestParamInfo<RaceRow> &param) { return std::string(param.param.label); });

}  // namespace
