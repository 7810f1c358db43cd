// How the tools replace an output, tried as a hostile environment would:
// interrupts while the output is written, two runs on one target at once,
// a source that shrinks while it is read, a working folder deeper than
// PATH_MAX, and the modes, links and folders an existing target comes with.
// An existing target must be left byte for byte as it was whenever a run
// does not complete, and no temporary file may stay behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cases.h"
#include "testutil.h"
#include "tooltexts.h"

using testutil::ListFolder;
using testutil::RunResult;
using testutil::TempDir;
using testutil::Tool;

// Skips the test where the tools' host (Windows under Wine) cannot give
// what it needs.
#define SKIP_WITHOUT(needs)                                                \
    if (unsigned missing = testutil::UnavailableNeeds() & (needs))         \
    GTEST_SKIP() << "needs " << testutil::NeedNames(missing)

namespace {

const std::string kChanged = "\r\n-Program error: Source file changed while it was read!\r\n";
const std::string kOldTarget = "/* the previous good target */\r" + std::string(5000, 'x');

std::string Random(size_t length, unsigned seed)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; i++)
    {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = (char)(seed >> 16);
    }
    return bytes;
}

// True when the folder holds a temporary file of the target's name.
bool HasTemporary(const std::set<std::string> &names, const std::string &target)
{
    for (const std::string &name : names)
        if (name.compare(0, target.size() + 2, "." + target + ".") == 0)
            return true;
    return false;
}

// Child hook: no core files, and a file-size limit that keeps a run the
// test failed to stop from filling the disk (SIGXFSZ at its default: the
// tool itself must make an over-limit write a plain error).
const std::function<bool()> kNoCoreSmallDisk = testutil::FileSizeLimit(256u << 20, testutil::kNoCoreFiles);

// A tool run in the background, its console in unlinked temporary files.
class Background
{
public:
    Background(Tool tool, const std::vector<std::string> &args, const std::string &cwd,
               const std::function<bool()> &inChild = kNoCoreSmallDisk)
    {
        m_out = TempFd();
        m_err = TempFd();
        std::vector<std::string> all = testutil::Launcher();
        all.push_back(testutil::ExeOf(tool));
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv = testutil::ArgumentVector(all);
        m_pid = fork();
        if (m_pid == 0)
        {
            int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
            dup2(m_out, 1);
            dup2(m_err, 2);
            if ((inChild && !inChild()) || chdir(cwd.c_str()) != 0)
                _exit(125);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Background()
    {
        if (m_pid > 0 && !m_done)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_out);
        close(m_err);
    }
    Background(const Background &) = delete;
    Background &operator=(const Background &) = delete;

    pid_t pid() const { return m_pid; }

    bool Running()
    {
        if (!m_done && waitpid(m_pid, &m_wstatus, WNOHANG) == m_pid)
            m_done = true;
        return !m_done;
    }

    RunResult Wait()
    {
        if (!m_done)
            waitpid(m_pid, &m_wstatus, 0);
        m_done = true;
        RunResult result;
        result.status = WIFEXITED(m_wstatus) ? WEXITSTATUS(m_wstatus) : 1000 + WTERMSIG(m_wstatus);
        result.out = testutil::ReadFd(m_out);
        result.err = testutil::ReadFd(m_err);
        return result;
    }

private:
    static int TempFd()
    {
        char name[] = "/tmp/replace-test-XXXXXX";
        int fd = mkstemp(name);
        unlink(name);
        return fd;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    int m_wstatus = 0;
    bool m_done = false;
};

// Waits until the run has made the temporary file for target in folder;
// false when the run ended first or nothing appeared within a minute.
bool AwaitTemporary(Background &run, const std::string &folder, const std::string &target)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end)
    {
        if (HasTemporary(ListFolder(folder), target))
            return true;
        if (!run.Running())
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// A sparse source far larger than any run can convert before the test
// acts on it (the conversion writes about six bytes per source byte).
void MakeHugeSparse(const std::string &path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 1ll << 30), 0);
    close(fd);
}

// After a run that did not complete: the folder holds the source big.bin
// and, when there was one, the old target big.c exactly as it was.
void ExpectOnlySource(const TempDir &dir, bool oldTarget)
{
    std::set<std::string> want = {"big.bin"};
    if (oldTarget)
        want.insert("big.c");
    EXPECT_EQ(ListFolder(dir.path()), want);
    if (oldTarget)
    {
        EXPECT_EQ(testutil::ReadFile(dir / "big.c"), kOldTarget);
    }
}

// Each interrupt, mid-run: the run dies of it, the temporary file is gone,
// a new target does not exist and an old one is intact.
TEST(Interrupt, EachSignalMidRunLeavesTheOldTargetOrNothing)
{
    SKIP_WITHOUT(testutil::kNeedsSignals | testutil::kNeedsRlimit);
    const int signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                           SIGVTALRM, SIGPROF, SIGSYS, SIGTRAP, SIGABRT,
#if defined(SIGPWR)
                           SIGPWR,
#endif
    };
    for (int sig : signals)
        for (bool oldTarget : {false, true})
        {
            SCOPED_TRACE(std::string(strsignal(sig)) + (oldTarget ? ", old target" : ", new target"));
            TempDir dir;
            MakeHugeSparse(dir / "big.bin");
            if (oldTarget)
                testutil::WriteFile(dir / "big.c", kOldTarget);
            Background run(Tool::kOstrel, {"-sn", "big.bin", "-tn", "big.c"}, dir.path());
            ASSERT_TRUE(AwaitTemporary(run, dir.path(), "big.c"));
            kill(run.pid(), sig);
            RunResult r = run.Wait();

            EXPECT_EQ(r.status, 1000 + sig);
            EXPECT_EQ(r.out.find("Complete!"), std::string::npos);
            ExpectOnlySource(dir, oldTarget);
        }
}

// An interrupt the run was started to ignore (nohup) stays ignored: the
// run goes on to a whole target.
TEST(Interrupt, IgnoredHangupStaysIgnored)
{
    SKIP_WITHOUT(testutil::kNeedsSignals | testutil::kNeedsRlimit);
    TempDir dir;
    const std::string source = Random(4u << 20, 7);
    testutil::WriteFile(dir / "fw.bin", source);
    Background run(Tool::kOstrel, {"-sn", "fw.bin", "-tn", "fw.c"}, dir.path(),
                   [] { return signal(SIGHUP, SIG_IGN) != SIG_ERR && kNoCoreSmallDisk(); });
    ASSERT_TRUE(AwaitTemporary(run, dir.path(), "fw.c"));
    kill(run.pid(), SIGHUP);
    RunResult r = run.Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\r\nComplete!\r\n"), std::string::npos);
    EXPECT_EQ(ListFolder(dir.path()), (std::set<std::string>{"fw.bin", "fw.c"}));
    std::string text = testutil::ReadFile(dir / "fw.c");
    EXPECT_NE(text.find(testutil::Format("unsigned char g_chData[%zu] = \r{\r", source.size())), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 81), std::string(79, '*') + "/\r");
}

// A signal the caller blocked stays blocked for the whole run, even one
// already pending when the tool starts: the run completes as cat would.
TEST(Interrupt, BlockedPendingTermStaysBlocked)
{
    SKIP_WITHOUT(testutil::kNeedsSignals | testutil::kNeedsRlimit);
    TempDir dir;
    testutil::WriteFile(dir / "fw.bin", Random(100000, 3));
    testutil::WriteFile(dir / "fw.c", kOldTarget);
    Background run(Tool::kOstrel, {"-sn", "fw.bin", "-tn", "fw.c"}, dir.path(), [] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        return sigprocmask(SIG_BLOCK, &set, nullptr) == 0 && raise(SIGTERM) == 0 && kNoCoreSmallDisk();
    });
    RunResult r = run.Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\r\nComplete!\r\n"), std::string::npos);
    EXPECT_EQ(ListFolder(dir.path()), (std::set<std::string>{"fw.bin", "fw.c"}));
    EXPECT_NE(testutil::ReadFile(dir / "fw.c").find("unsigned char g_chData[100000] = \r{\r"), std::string::npos);
}

// A source that changes under the run, by a second process, once the run
// has made its temporary file: the run fails with its own message, without
// a help page, leaving the old target or nothing.
struct SourceChange
{
    const char *name;
    void (*make)(const std::string &path);    // the source before the run
    std::vector<std::string> args;            // the run's command line
    void (*change)(const std::string &path);  // what the second process does to it
    bool mayEndFirst;  // the run can be done before the change: the test is skipped then
    bool reportsOnly;  // only progress reports stand between "-Make array text..." and the message
};

void PrintTo(const SourceChange &change, std::ostream *os)
{
    *os << change.name;
}

void MakeBigText(const std::string &path)
{
    testutil::WriteFile(path, std::string(32u << 20, 'g'));
}

void AppendMore(const std::string &path)
{
    int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "more", 4), 4);
    close(fd);
}

void TruncateTo1000(const std::string &path)
{
    ASSERT_EQ(truncate(path.c_str(), 1000), 0);
}

const SourceChange kSourceChanges[] = {
    // The source grows: after the measured bytes one more is there, and the
    // run fails as for a source that shrinks.
    {"growing", MakeBigText, {"-sn", "big.bin", "-tn", "big.c"}, AppendMore, true, false},
    // The source shrinks: the target stage fails right after the progress
    // reports so far.
    {"truncated", MakeHugeSparse, {"-sn", "big.bin", "-tn", "big.c", "-ct", "CRC-32"}, TruncateTo1000, false, true},
};

// Only progress reports, "\r-N% Ready", as many as the rows written before
// the read came up short.
void ExpectOnlyReports(const std::string &reports)
{
    for (size_t pos = 0; pos < reports.size();)
    {
        size_t next = reports.find('\r', pos + 1);
        std::string report = reports.substr(pos, next == std::string::npos ? next : next - pos);
        ASSERT_EQ(report.compare(0, 2, "\r-"), 0) << report;
        ASSERT_EQ(report.substr(report.size() - 7), "% Ready") << report;
        pos = next == std::string::npos ? reports.size() : next;
    }
}

class SourceChangingMidRun : public testing::TestWithParam<SourceChange>
{
};

TEST_P(SourceChangingMidRun, Fails)
{
    SKIP_WITHOUT(testutil::kNeedsRlimit);
    const SourceChange &c = GetParam();
    for (bool oldTarget : {false, true})
    {
        SCOPED_TRACE(oldTarget ? "old target" : "new target");
        TempDir dir;
        c.make(dir / "big.bin");
        if (oldTarget)
            testutil::WriteFile(dir / "big.c", kOldTarget);
        Background run(Tool::kOstrel, c.args, dir.path());
        ASSERT_TRUE(AwaitTemporary(run, dir.path(), "big.c"));
        ASSERT_NO_FATAL_FAILURE(c.change(dir / "big.bin"));
        RunResult r = run.Wait();
        if (c.mayEndFirst && r.status == 0)
            GTEST_SKIP() << "the run ended before the source changed";

        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        std::string rest = r.out;
        if (c.reportsOnly)
        {
            const std::string array = "-Make array text...\r\n";
            size_t at = r.out.find(array);
            ASSERT_NE(at, std::string::npos) << r.out;
            rest = r.out.substr(at + array.size());
        }
        ASSERT_GE(rest.size(), kChanged.size());
        EXPECT_EQ(rest.substr(rest.size() - kChanged.size()), kChanged);
        if (c.reportsOnly)
        {
            ASSERT_NO_FATAL_FAILURE(ExpectOnlyReports(rest.substr(0, rest.size() - kChanged.size())));
        }
        ExpectOnlySource(dir, oldTarget);
    }
}

INSTANTIATE_TEST_SUITE_P(ChangingSource, SourceChangingMidRun, testing::ValuesIn(kSourceChanges),
                         [](const testing::TestParamInfo<SourceChange> &change) { return std::string(change.param.name); });

// A file that reports a size it does not have (sysfs files report 4096
// bytes) is no whole source either.
TEST(ChangingSource, SourceShorterThanItsSizeFails)
{
    SKIP_WITHOUT(testutil::kNeedsDevFiles);
    const char *source = "/sys/devices/system/cpu/online";
    struct stat st;
    if (stat(source, &st) != 0 || st.st_size != 4096 || testutil::ReadFile(source).size() >= 4096)
        GTEST_SKIP() << source << " is not here or does not report 4096 bytes";
    TempDir dir;
    RunResult r = testutil::RunTool(Tool::kOstrel, {"-sn", source, "-tn", "cpu.c", "-as", "5000"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("-File size 4096 bytes\r\n"), std::string::npos);
    const std::string tail = "-Make array text...\r\n" + kChanged;
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_TRUE(ListFolder(dir.path()).empty());
}

// Two runs writing one target at once leave one whole file, the one of
// either run alone; neither leaves a temporary file.
TEST(Concurrent, TwoRunsOnOneTargetLeaveOneRunsFile)
{
    // A short name, and one too long for "." + name + ".XXXXXX".
    for (const std::string &target : {std::string("t.c"), std::string(253, 't') + ".c"})
    {
        SCOPED_TRACE(target.size());
        TempDir dir;
        const std::string sources[] = {Random(3u << 20, 1), Random(2u << 20, 2)};
        std::string alone[2];
        for (int i = 0; i < 2; i++)
        {
            std::string name = "s" + std::to_string(i) + ".bin";
            testutil::WriteFile(dir / name, sources[i]);
            ASSERT_EQ(testutil::RunTool(Tool::kOstrel, {"-sn", name, "-tn", target}, dir.path()).status, 0);
            alone[i] = testutil::ReadFile(dir / target);
            ASSERT_EQ(unlink((dir / target).c_str()), 0);
        }
        ASSERT_NE(alone[0], alone[1]);
        for (int round = 0; round < 3; round++)
        {
            SCOPED_TRACE(round);
            // Small sources: no limit is needed, so the runs need nothing a
            // launcher (an emulator) may lack.
            Background first(Tool::kOstrel, {"-sn", "s0.bin", "-tn", target}, dir.path(), {});
            Background second(Tool::kOstrel, {"-sn", "s1.bin", "-tn", target}, dir.path(), {});
            EXPECT_EQ(first.Wait().status, 0);
            EXPECT_EQ(second.Wait().status, 0);
            std::string text = testutil::ReadFile(dir / target);
            EXPECT_TRUE(text == alone[0] || text == alone[1]) << "a file of " << text.size() << " bytes";
            EXPECT_EQ(ListFolder(dir.path()), (std::set<std::string>{"s0.bin", "s1.bin", target}));
        }
    }
}

// Eight runs writing one C file and its header at once, 200 times over (in
// four parts of 50 rounds, each on a pair of its own, which ctest runs side
// by side): every run succeeds (one that finds the target replaced between
// its check and its open, or the old header renamed away by another run
// before it could keep it aside, tries that step again), and each file is
// whole, the one of some run alone; the pair may mix (the header of one run
// beside the C file of another). Nothing else is left.
class EightRuns : public testing::TestWithParam<int>
{
};

TEST_P(EightRuns, OnOnePairAllSucceed)
{
    enum { kRuns = 8, kRounds = 50 };
    TempDir dir;
    testutil::WriteFile(dir / "fw.bin", testutil::ReadFile(std::string(SAMPLES_DIR) + "/fw.bin"));
    auto args = [](int run) {
        return std::vector<std::string>{"-sn", "fw.bin", "-tn", "x.c", "-hn", "x.h", "-an",
                                        "g_chRun" + std::to_string(run), "-cm", "quiet"};
    };
    std::set<std::string> cFiles, headers;
    for (int run = 0; run < kRuns; run++)
    {
        ASSERT_EQ(testutil::RunTool(Tool::kOstrel, args(run), dir.path()).status, 0);
        cFiles.insert(testutil::ReadFile(dir / "x.c"));
        headers.insert(testutil::ReadFile(dir / "x.h"));
    }
    ASSERT_EQ(cFiles.size(), (size_t)kRuns);
    ASSERT_EQ(headers.size(), (size_t)kRuns);
    for (int round = 0; round < kRounds && !HasFailure(); round++)
    {
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::vector<std::unique_ptr<Background>> runs;
        for (int run = 0; run < kRuns; run++)
            runs.push_back(std::make_unique<Background>(Tool::kOstrel, args(run), dir.path(),
                                                        std::function<bool()>()));
        for (std::unique_ptr<Background> &run : runs)
        {
            RunResult r = run->Wait();
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
        }
        EXPECT_EQ(cFiles.count(testutil::ReadFile(dir / "x.c")), 1u) << "x.c is no run's C file";
        EXPECT_EQ(headers.count(testutil::ReadFile(dir / "x.h")), 1u) << "x.h is no run's header";
        EXPECT_EQ(ListFolder(dir.path()), (std::set<std::string>{"fw.bin", "x.c", "x.h"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Concurrent, EightRuns, testing::Range(0, 4));

// A folder chain deeper than PATH_MAX below a temporary folder, built and
// removed through folder descriptors only.
class DeepFolder
{
public:
    explicit DeepFolder(const std::string &top)
    {
        m_fds.push_back(open(top.c_str(), O_RDONLY | O_DIRECTORY));
        while (m_depth * (kPart.size() + 1) <= PATH_MAX + 200u)
        {
            mkdirat(m_fds.back(), kPart.c_str(), 0755);
            m_fds.push_back(openat(m_fds.back(), kPart.c_str(), O_RDONLY | O_DIRECTORY));
            m_depth++;
        }
    }
    ~DeepFolder()
    {
        for (size_t i = m_fds.size() - 1; i > 0; i--)
        {
            for (const std::string &name : ListFolder(".", m_fds[i]))
                unlinkat(m_fds[i], name.c_str(), 0);
            close(m_fds[i]);
            unlinkat(m_fds[i - 1], kPart.c_str(), AT_REMOVEDIR);
        }
        close(m_fds[0]);
    }
    DeepFolder(const DeepFolder &) = delete;
    DeepFolder &operator=(const DeepFolder &) = delete;

    int fd() const { return m_fds.back(); }

    void Write(const std::string &name, const std::string &content) const
    {
        int fd = openat(this->fd(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(write(fd, content.data(), content.size()), (ssize_t)content.size());
        close(fd);
    }
    std::string Read(const std::string &name) const
    {
        int fd = openat(this->fd(), name.c_str(), O_RDONLY);
        std::string text = fd >= 0 ? testutil::ReadFd(fd) : "";
        close(fd);
        return text;
    }

private:
    const std::string kPart = std::string(200, 'd');
    std::vector<int> m_fds;
    size_t m_depth = 0;
};

// In a working folder deeper than PATH_MAX, a failed write (here a
// file-size limit) leaves no partial file and an old target as it was; a
// good run writes its target there. Both tools.
TEST(LongPath, FailureLeavesNothingBelowPathMax)
{
    SKIP_WITHOUT(testutil::kNeedsLongPath | testutil::kNeedsRlimit);
    TempDir dir;
    DeepFolder deep(dir.path());
    deep.Write("fw.bin", Random(200000, 3));
    int folder = deep.fd();
    auto inDeep = [folder] { return fchdir(folder) == 0; };
    const std::function<bool()> sizeLimit = testutil::FileSizeLimit(1024, testutil::kSizeLimitOnly);
    auto limited = [folder, sizeLimit] { return fchdir(folder) == 0 && sizeLimit(); };
    struct
    {
        Tool tool;
        std::vector<std::string> args;
        std::string declaration;
    } tools[] = {
        {Tool::kOstrel, {"-sn", "fw.bin", "-tn", "o.c"}, "unsigned char g_chData[200000] = \r{\r"},
        {Tool::kPellik, {"-ct", "CRC-32", "-un", "o.c"}, "const unsigned long g_CRC_Table[256] = \r{"},
    };
    for (const auto &tool : tools)
        for (bool oldTarget : {false, true})
        {
            SCOPED_TRACE(std::string(testutil::ExeOf(tool.tool)) + (oldTarget ? ", old target" : ", new target"));
            if (oldTarget)
                deep.Write("o.c", kOldTarget);
            RunResult r = testutil::RunTool(tool.tool, tool.args, ".", limited);
            EXPECT_EQ(r.status, 27);
            EXPECT_EQ(r.err, "\r\nSystem error 27: File too large\n");
            std::set<std::string> want = {"fw.bin"};
            if (oldTarget)
                want.insert("o.c");
            EXPECT_EQ(ListFolder(".", folder), want);
            if (oldTarget)
            {
                EXPECT_EQ(deep.Read("o.c"), kOldTarget);
            }

            r = testutil::RunTool(tool.tool, tool.args, ".", inDeep);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(ListFolder(".", folder), (std::set<std::string>{"fw.bin", "o.c"}));
            EXPECT_NE(deep.Read("o.c").find(tool.declaration), std::string::npos);
            unlinkat(folder, "o.c", 0);
        }
}

// An append-only folder takes new names but lets none be renamed or
// removed, so no temporary file could ever replace a target there: an
// existing target is written in place (the very file now holds the new
// text), a new one is made in place, and no run, good or failed, leaves a
// temporary file behind. A failed run leaves what it wrote, which the
// folder does not let it remove.
TEST(AppendOnlyFolder, TargetsWrittenInPlaceNoTemporaryFileLeft)
{
    SKIP_WITHOUT(testutil::kNeedsRlimit);
    TempDir dir;
    const std::string source = Random(3000, 11);
    testutil::WriteFile(dir / "fw.bin", source);
    ASSERT_EQ(mkdir((dir / "ao").c_str(), 0755), 0);
    testutil::WriteFile(dir / "ao/fw.c", kOldTarget);
    struct stat before;
    ASSERT_EQ(stat((dir / "ao/fw.c").c_str(), &before), 0);
    testutil::AppendOnly appendOnly(dir / "ao");
    if (!appendOnly.reason.empty())
        GTEST_SKIP() << appendOnly.reason;

    RunResult r = testutil::RunTool(Tool::kOstrel, {"-sn", "fw.bin", "-tn", "ao/fw.c"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\r\nComplete!\r\n"), std::string::npos);
    struct stat after;
    ASSERT_EQ(stat((dir / "ao/fw.c").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the target was replaced, not written in place";
    testutil::Conversion conversion{"fw.bin", source, "ao/fw.c"};
    EXPECT_TRUE(testutil::MatchesGenerated(testutil::ReadFile(dir / "ao/fw.c"), conversion.Generated()));

    r = testutil::RunTool(Tool::kPellik, {"-ct", "CRC-32", "-un", "ao/crc.c"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(testutil::ReadFile(dir / "ao/crc.c").find("const unsigned long g_CRC_Table[256] = \r{"),
              std::string::npos);

    r = testutil::RunTool(Tool::kOstrel, {"-sn", "fw.bin", "-tn", "ao/big.c", "-as", "200000"}, dir.path(),
                          testutil::FileSizeLimit(4096));
    EXPECT_EQ(r.status, 27);
    EXPECT_EQ(r.err, "\r\nSystem error 27: File too large\n");
    EXPECT_EQ(ListFolder(dir / "ao"), (std::set<std::string>{"big.c", "crc.c", "fw.c"}));
}

// Standard output is a pipe and the target names it: the run is refused
// after the target's name, and nothing reaches the reader but the console.
TEST(ConsoleTarget, PipeAsTargetIsRefused)
{
    SKIP_WITHOUT(testutil::kNeedsConsoleTricks | testutil::kNeedsDevFiles);
    const std::string refusal = "-File name: /dev/stdout\r\n-Program error: Target file is the console!\r\n";
    struct
    {
        const char *exe;
        const char *args;
    } tools[] = {
        {OSTREL_EXE, "-sn fw.bin -tn /dev/stdout"},
        {PELLIK_EXE, "-ct CRC-8 -un /dev/stdout"},
    };
    for (const auto &tool : tools)
    {
        SCOPED_TRACE(tool.exe);
        TempDir dir;
        testutil::WriteFile(dir / "fw.bin", Random(20, 4));
        std::string script = std::string("{ \"$0\" ") + tool.args + "; echo \"status $?\" >&2; } | cat";
        RunResult r = testutil::Run("/bin/sh", {"-c", script, tool.exe}, dir.path());
        EXPECT_EQ(r.err, "status 1\n");
        ASSERT_GE(r.out.size(), refusal.size());
        EXPECT_EQ(r.out.substr(r.out.size() - refusal.size()), refusal);
        EXPECT_EQ(ListFolder(dir.path()), (std::set<std::string>{"fw.bin"}));
    }
}

}  // namespace
