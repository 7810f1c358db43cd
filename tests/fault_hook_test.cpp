// Faults the system cannot be brought into on demand, armed through the
// fault hooks of a test build of the libraries (the shipped programs have
// none): a file system out of inodes when the temporary file is made, a
// disk whose fsync fails, a close that fails (of an output or of the
// source), a link read that fails (short of memory, refused). Whole runs of both tools are
// called in this process, as the fuzz target calls the converter; each
// must fail with the system error, print no "Complete!", keep an old
// target byte for byte and leave no temporary file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "cases.h"
#include "ostrel.h"
#include "pellik.h"
#include "platform.h"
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
    ArmedFault(int which, int error, int passing = 0) : fault(which) { PLAT_SetFaultAfter(which, error, passing); }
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

}  // namespace
