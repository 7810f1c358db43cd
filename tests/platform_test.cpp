// The output interface of the platform layer, called in this process: a
// run may hold two outputs at once (a C file and its header), and every
// way an output ends (committed, discarded, interrupted) must treat each
// of them on its own and leave nothing behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "platform.h"
#include "testutil.h"

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

namespace {

std::set<std::string> Listing(const std::string &folder)
{
    std::set<std::string> names;
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (struct dirent *entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.insert(entry->d_name);
    closedir(dir);
    return names;
}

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
    EXPECT_EQ(Listing(t.dir.path()).size(), 4u) << "a temporary file beside each target";
    EXPECT_EQ(PLAT_CloseOutput(pH, 1), 1);
    EXPECT_EQ(PLAT_CloseOutput(pC, 1), 1);
    EXPECT_EQ(Listing(t.dir.path()), (std::set<std::string>{"fw.c", "fw.h"}));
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
    EXPECT_EQ(Listing(t.dir.path()), (std::set<std::string>{"fw.c", "fw.h"}));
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
    EXPECT_EQ(Listing(t.dir.path()), (std::set<std::string>{"fw.c", "fw.h"}));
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
        EXPECT_EQ(Listing(t.dir.path()), (std::set<std::string>{"fw.c", "fw.h"}));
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

}  // namespace
