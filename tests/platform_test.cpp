// The output interface of the platform layer, called in this process: a
// run may hold two outputs at once (a C file and its header), and every
// way an output ends (committed, discarded, interrupted) must treat each
// of them on its own and leave nothing behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "platform/platform.h"
#include "testutil.h"

using testutil::ListFolder;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

const std::string kOldC = "old C file\r";
const std::string kOldH = "old header\r";

struct TwoTargets
{
    TempDir dir;
    std::string c = dir / "fw.c";
    std::string h = dir / "fw.h";
    FILE *pC = nullptr;
    FILE *pH = nullptr;
    TwoTargets()
    {
        WriteFile(c, kOldC);
        WriteFile(h, kOldH);
    }
    // Opens both outputs and writes new text into each.
    void OpenBoth()
    {
        ASSERT_EQ(PLAT_CreateOutput(c.c_str(), &pC), 1);
        ASSERT_EQ(PLAT_CreateOutput(h.c_str(), &pH), 1);
        fputs("new C\r", pC);
        fputs("new H\r", pH);
    }
};

TEST(TwoOutputs, BothDiscardedLeaveBothOldTargets)
{
    TwoTargets t;
    t.OpenBoth();
    FILE *pC = t.pC, *pH = t.pH;
    EXPECT_EQ(ListFolder(t.dir.path()).size(), 4u) << "a temporary file beside each target";
    EXPECT_EQ(PLAT_CloseOutput(pH, 1), 1);
    EXPECT_EQ(PLAT_CloseOutput(pC, 1), 1);
    EXPECT_EQ(ListFolder(t.dir.path()), (std::set<std::string>{"fw.c", "fw.h"}));
    EXPECT_EQ(ReadFile(t.c), kOldC);
    EXPECT_EQ(ReadFile(t.h), kOldH);
}

TEST(TwoOutputs, EachCommittedOnItsOwn)
{
    TwoTargets t;
    t.OpenBoth();
    FILE *pC = t.pC, *pH = t.pH;
    // The header's text is unchanged: it is discarded, the C file commits.
    EXPECT_EQ(PLAT_CloseOutput(pH, 1), 1);
    EXPECT_EQ(PLAT_CommitOutput(pC), 1);
    EXPECT_EQ(PLAT_CloseOutput(pC, 0), 1);
    EXPECT_EQ(ListFolder(t.dir.path()), (std::set<std::string>{"fw.c", "fw.h"}));
    EXPECT_EQ(ReadFile(t.c), "new C\r");
    EXPECT_EQ(ReadFile(t.h), kOldH);
}

TEST(TwoOutputs, ThirdOutputIsRefusedWhileTwoAreOpen)
{
    TwoTargets t;
    t.OpenBoth();
    FILE *pC = t.pC, *pH = t.pH, *pThird = nullptr;
    EXPECT_EQ(PLAT_CreateOutput((t.dir / "third.c").c_str(), &pThird), 0);
    EXPECT_EQ(pThird, nullptr);
    PLAT_CloseOutput(pC, 1);
    PLAT_CloseOutput(pH, 1);
    EXPECT_EQ(ListFolder(t.dir.path()), (std::set<std::string>{"fw.c", "fw.h"}));
}

// An interrupt with both outputs open removes both temporary files and
// ends the process by that signal; with one committed, only the other goes.
TEST(TwoOutputs, InterruptRemovesEveryOutputNotCommitted)
{
    for (int bCommitFirst = 0; bCommitFirst <= 1; bCommitFirst++)
    {
        TwoTargets t;
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            t.OpenBoth();
            if (t.pC == nullptr || t.pH == nullptr)
                _exit(3);
            fflush(t.pC);
            fflush(t.pH);
            if (bCommitFirst && !PLAT_CommitOutput(t.pH))
                _exit(4);
            raise(SIGTERM);
            _exit(5);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        EXPECT_EQ(ListFolder(t.dir.path()), (std::set<std::string>{"fw.c", "fw.h"}));
        EXPECT_EQ(ReadFile(t.c), kOldC);
        EXPECT_EQ(ReadFile(t.h), bCommitFirst ? "new H\r" : kOldH);
    }
}

// After the last output is closed the interrupts have their old handling
// again: here the default, which a handler of ours would not give.
TEST(TwoOutputs, HandlingRestoredWhenTheLastOutputCloses)
{
    TwoTargets t;
    t.OpenBoth();
    FILE *pC = t.pC, *pH = t.pH;
    struct sigaction found;
    PLAT_CloseOutput(pC, 1);
    sigaction(SIGTERM, nullptr, &found);
    EXPECT_NE(found.sa_handler, SIG_DFL) << "still caught while the header is open";
    PLAT_CloseOutput(pH, 1);
    sigaction(SIGTERM, nullptr, &found);
    EXPECT_EQ(found.sa_handler, SIG_DFL);
}

// A target name too long for "." + name + ".XXXXXX": the temporary file
// takes a prefix of it, cut between characters, so that the whole name
// fits the folder's limit; the target is still replaced.
TEST(LongNames, TemporaryNameIsACutPrefixOfWholeCharacters)
{
    const std::string eAcute = "\xC3\xA9", gClef = "\xF0\x9D\x84\x9E";
    std::string two, four;
    for (int i = 0; i < 126; i++)
        two += eAcute;
    for (int i = 0; i < 62; i++)
        four += gClef;
    for (const std::string &name : {std::string(253, 'n') + ".c", two + "a.c", four + "a.c"})
    {
        SCOPED_TRACE(name.size());
        TempDir dir;
        const std::string target = dir / name;
        WriteFile(target, kOldC);
        FILE *pFile = nullptr;
        ASSERT_EQ(PLAT_CreateOutput(target.c_str(), &pFile), 1);
        std::set<std::string> names = ListFolder(dir.path());
        ASSERT_EQ(names.size(), 2u);
        names.erase(name);
        const std::string temp = *names.begin();
        EXPECT_LE(temp.size(), 255u);
        ASSERT_GT(temp.size(), 8u);
        EXPECT_EQ(temp[0], '.');
        EXPECT_EQ(temp[temp.size() - 7], '.');
        const std::string prefix = temp.substr(1, temp.size() - 8);
        EXPECT_EQ(name.compare(0, prefix.size(), prefix), 0) << "not a prefix of the name";
        EXPECT_NE((unsigned char)name[prefix.size()] & 0xC0, 0x80u) << "cut inside a character";
        EXPECT_GE(prefix.size(), 240u) << "cut shorter than needed";
        fputs("new C\r", pFile);
        EXPECT_EQ(PLAT_CommitOutput(pFile), 1);
        EXPECT_EQ(PLAT_CloseOutput(pFile, 0), 1);
        EXPECT_EQ(ListFolder(dir.path()), (std::set<std::string>{name}));
        EXPECT_EQ(ReadFile(target), "new C\r");
    }
}

void OwnHandler(int)
{
}

// A signal handled or ignored when the output is opened (a profiler's
// SIGPROF, a fuzzer's SIGUSR1) keeps its handling; one at its default is
// caught while the output is open and given back afterwards.
TEST(Signals, OnlyThoseAtTheirDefaultAreCaught)
{
    TempDir dir;
    struct sigaction own, found;
    memset(&own, 0, sizeof(own));
    own.sa_handler = OwnHandler;
    sigemptyset(&own.sa_mask);
    struct sigaction before[3];
    ASSERT_EQ(sigaction(SIGUSR1, &own, &before[0]), 0);
    ASSERT_EQ(sigaction(SIGPROF, nullptr, &before[1]), 0);
    signal(SIGPROF, SIG_IGN);
    ASSERT_EQ(sigaction(SIGUSR2, nullptr, &before[2]), 0);
    signal(SIGUSR2, SIG_DFL);
    FILE *pFile = nullptr;
    ASSERT_EQ(PLAT_CreateOutput((dir / "fw.c").c_str(), &pFile), 1);
    sigaction(SIGUSR1, nullptr, &found);
    EXPECT_EQ(found.sa_handler, OwnHandler);
    sigaction(SIGPROF, nullptr, &found);
    EXPECT_EQ(found.sa_handler, SIG_IGN);
    sigaction(SIGUSR2, nullptr, &found);
    EXPECT_NE(found.sa_handler, SIG_DFL);
    PLAT_CloseOutput(pFile, 1);
    sigaction(SIGUSR2, nullptr, &found);
    EXPECT_EQ(found.sa_handler, SIG_DFL);
    sigaction(SIGUSR1, nullptr, &found);
    EXPECT_EQ(found.sa_handler, OwnHandler);
    sigaction(SIGUSR1, &before[0], nullptr);
    sigaction(SIGPROF, &before[1], nullptr);
    sigaction(SIGUSR2, &before[2], nullptr);
    EXPECT_TRUE(ListFolder(dir.path()).empty());
}

// The signal mask is put back exactly as found: a signal blocked before
// the output stays blocked after each call.
TEST(Signals, BlockedSignalStaysBlocked)
{
    TempDir dir;
    sigset_t block, old, now;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    ASSERT_EQ(sigprocmask(SIG_BLOCK, &block, &old), 0);
    FILE *pFile = nullptr;
    ASSERT_EQ(PLAT_CreateOutput((dir / "fw.c").c_str(), &pFile), 1);
    sigprocmask(SIG_BLOCK, nullptr, &now);
    EXPECT_TRUE(sigismember(&now, SIGTERM));
    EXPECT_EQ(PLAT_CommitOutput(pFile), 1);
    sigprocmask(SIG_BLOCK, nullptr, &now);
    EXPECT_TRUE(sigismember(&now, SIGTERM));
    EXPECT_EQ(PLAT_CloseOutput(pFile, 0), 1);
    sigprocmask(SIG_BLOCK, nullptr, &now);
    EXPECT_TRUE(sigismember(&now, SIGTERM));
    EXPECT_FALSE(sigismember(&now, SIGINT));
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// A write that failed before the sync (the buffer empty again) is the
// sync's failure with that write's own error number: the run reports
// "System error 28" for a full device, not a generic I/O error.
TEST(OutputErrors, FailedWriteKeepsItsErrorNumberThroughTheSync)
{
    FILE *pFile = nullptr;
    ASSERT_EQ(PLAT_CreateOutput("/dev/full", &pFile), 1);
    setvbuf(pFile, nullptr, _IONBF, 0);
    EXPECT_EQ(fputs("lost\r", pFile), EOF);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(PLAT_SyncOutput(pFile), 0);
    EXPECT_EQ(errno, ENOSPC);
    PLAT_CloseOutput(pFile, 1);
}

}  // namespace
