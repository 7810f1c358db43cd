// Fault injection for both tools: outputs that cannot be written, sources
// that are no regular file, a target that is the source, sources too big
// for 32-bit sizes, existing outputs, and permission failures. Every case
// checks the console, the exit status and exactly what is left on disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "testutil.h"

using testutil::RunResult;
using testutil::TempDir;

namespace {

const std::string kOpenLine = "/" + std::string(79, '*') + "\r";
const std::string kCloseLine = std::string(79, '*') + "/\r";

enum class Tool { Ostrel, Pellik };

const char *ExeOf(Tool tool)
{
    return tool == Tool::Ostrel ? OSTREL_EXE : PELLIK_EXE;
}

// The report of a failed C library call, as perror() writes it.
std::string SystemError(int number, const char *text)
{
    return "\r\nSystem error " + std::to_string(number) + ": " + text + "\n";
}

// The names left in a folder, "d/" for folders.
std::set<std::string> Listing(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
    {
        std::string name = entry.path().filename().string();
        names.insert(entry.is_directory() && !entry.is_symlink() ? name + "/" : name);
    }
    return names;
}

std::string Pattern(size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; i++)
        bytes[i] = (char)(i * 7 + 3);
    return bytes;
}

void MakeSparse(const std::string &path, off_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

bool IsCharDevice(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Run in the child: writes beyond limit bytes fail with EFBIG instead of
// killing the process.
std::function<bool()> FileSizeLimit(rlim_t limit)
{
    return [limit] {
        struct rlimit rl = {limit, limit};
        return signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &rl) == 0;
    };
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

// The generated array holds every value and the file ends with its closing
// comment block.
std::function<void(const TempDir &)> ArrayIsWhole(const std::string &name, size_t values)
{
    return [name, values](const TempDir &dir) {
        std::string text = testutil::ReadFile(dir / name);
        size_t count = 0;
        for (size_t at = text.find(", "); at != std::string::npos; at = text.find(", ", at + 2))
            count++;
        EXPECT_EQ(count, values);
        ASSERT_GE(text.size(), 81u);
        EXPECT_EQ(text.substr(text.size() - 81), std::string(79, '*') + "/\r");
    };
}

struct FaultCase
{
    const char *name;
    Tool tool;
    // Makes the case's files in the folder and returns the arguments.
    std::function<std::vector<std::string>(const TempDir &)> setup;
    int status;
    std::string err;                    // standard error, exactly
    std::vector<std::string> outHas;    // pieces standard output holds
    std::vector<std::string> outLacks;  // pieces it must not hold (besides "Complete!")
    std::set<std::string> left;         // the folder's names afterwards
    std::function<void(const TempDir &)> check = {};  // more about what is left
    std::function<bool()> beforeExec = {};
    bool mayHang = false;               // run under timeout(1)
};

std::ostream &operator<<(std::ostream &os, const FaultCase &c)
{
    return os << c.name;
}

const std::string kSample = Pattern(20);
const std::string kLarge = Pattern(200000);

std::vector<std::string> Sample(const TempDir &dir, std::vector<std::string> rest)
{
    testutil::WriteFile(dir / "fw.bin", kSample);
    std::vector<std::string> args = {"-sn", "fw.bin"};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

void SampleUnchanged(const TempDir &dir)
{
    EXPECT_EQ(testutil::ReadFile(dir / "fw.bin"), kSample);
}

const std::string kSameFile = "-Program error: Target file is the same as the source file!\r\n";
const std::string kTooBig = "-Program error: Source file is too big!\r\n";

const FaultCase kFaultCases[] = {
    // ostrel: the source.
    {"SourceMissing", Tool::Ostrel, [](const TempDir &) { return std::vector<std::string>{"-sn", "none.bin"}; },
     2, SystemError(2, "No such file or directory"), {"-File name: none.bin\r\n"}, {"-File size", "Options list"}, {}},
    {"SourceIsDirectory", Tool::Ostrel,
     [](const TempDir &dir) {
         std::filesystem::create_directory(dir / "data");
         return std::vector<std::string>{"-sn", "data"};
     },
     21, SystemError(21, "Is a directory"), {"-File name: data\r\n"}, {"-File size", "Create target"}, {"data/"}},
    {"SourceIsFifo", Tool::Ostrel,
     [](const TempDir &dir) {
         EXPECT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
         return std::vector<std::string>{"-sn", "pipe"};
     },
     29, SystemError(29, "Illegal seek"), {"-File name: pipe\r\n"}, {"-File size", "Create target"}, {"pipe"},
     {}, {}, true},

    // ostrel: the target cannot be written.
    {"TargetDevFullAtFlush", Tool::Ostrel, [](const TempDir &dir) { return Sample(dir, {"-tn", "/dev/full"}); },
     28, SystemError(28, "No space left on device"),
     {"-File name: /dev/full\r\n", "-Make end of file text...\r\n"}, {}, {"fw.bin"},
     [](const TempDir &) { EXPECT_TRUE(IsCharDevice("/dev/full")); }},
    {"TargetDevFullInArray", Tool::Ostrel,
     [](const TempDir &dir) {
         testutil::WriteFile(dir / "big.bin", kLarge);
         return std::vector<std::string>{"-sn", "big.bin", "-tn", "/dev/full"};
     },
     28, SystemError(28, "No space left on device"), {"-File name: /dev/full\r\n", "-Make array text...\r\n"},
     {"-Make end of file text"}, {"big.bin"}, [](const TempDir &) { EXPECT_TRUE(IsCharDevice("/dev/full")); }},
    {"TargetFolderMissing", Tool::Ostrel, [](const TempDir &dir) { return Sample(dir, {"-tn", "none/fw.c"}); },
     2, SystemError(2, "No such file or directory"), {"-File name: none/fw.c\r\n"}, {"-Make header"}, {"fw.bin"}},
    {"TargetIsDirectory", Tool::Ostrel,
     [](const TempDir &dir) {
         std::filesystem::create_directory(dir / "fw.bin.c");
         return Sample(dir, {});
     },
     21, SystemError(21, "Is a directory"), {"-File name: fw.bin.c\r\n"}, {"-Make header"}, {"fw.bin", "fw.bin.c/"},
     [](const TempDir &dir) { EXPECT_TRUE(std::filesystem::is_empty(dir / "fw.bin.c")); }},
    {"TargetTooLargeIsRemoved", Tool::Ostrel,
     [](const TempDir &dir) {
         testutil::WriteFile(dir / "big.bin", kLarge);
         return std::vector<std::string>{"-sn", "big.bin", "-ir", "255"};
     },
     27, SystemError(27, "File too large"), {"-File name: big.bin.c\r\n", "-Make array text...\r\n"},
     {"-Make end of file text"}, {"big.bin"}, {}, FileSizeLimit(65536)},

    {"TargetThroughLinkTooLargeIsRemoved", Tool::Ostrel,
     [](const TempDir &dir) {
         testutil::WriteFile(dir / "big.bin", kLarge);
         std::filesystem::create_symlink("real.c", dir / "link.c");
         return std::vector<std::string>{"-sn", "big.bin", "-tn", "link.c", "-ir", "255"};
     },
     27, SystemError(27, "File too large"), {}, {}, {"big.bin", "link.c"},
     [](const TempDir &dir) { EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.c")); }, FileSizeLimit(65536)},

    // ostrel: the console is gone; the target is still written whole.
    {"ConsoleIsBrokenPipe", Tool::Ostrel,
     [](const TempDir &dir) {
         testutil::WriteFile(dir / "big.bin", kLarge);
         return std::vector<std::string>{"-sn", "big.bin", "-ir", "1"};
     },
     0, "", {}, {}, {"big.bin", "big.bin.c"}, ArrayIsWhole("big.bin.c", kLarge.size()), StdoutIsBrokenPipe},
    {"ConsoleIsClosed", Tool::Ostrel, [](const TempDir &dir) { return Sample(dir, {}); }, 0, "", {}, {},
     {"fw.bin", "fw.bin.c"}, ArrayIsWhole("fw.bin.c", kSample.size()), StdoutIsClosed},

    // ostrel: the target is the source, by any name.
    {"TargetIsSourceByPath", Tool::Ostrel, [](const TempDir &dir) { return Sample(dir, {"-tn", "fw.bin"}); },
     1, "", {"-File name: fw.bin\r\n" + kSameFile}, {"-Make header"}, {"fw.bin"}, SampleUnchanged},
    {"TargetIsSourceByOtherPath", Tool::Ostrel,
     [](const TempDir &dir) { return Sample(dir, {"-tn", dir / "./fw.bin"}); }, 1, "", {kSameFile},
     {"-Make header"}, {"fw.bin"}, SampleUnchanged},
    {"TargetIsSourceByHardLink", Tool::Ostrel,
     [](const TempDir &dir) {
         auto args = Sample(dir, {"-tn", "fw.c"});
         std::filesystem::create_hard_link(dir / "fw.bin", dir / "fw.c");
         return args;
     },
     1, "", {"-File name: fw.c\r\n" + kSameFile}, {"-Make header"}, {"fw.bin", "fw.c"},
     [](const TempDir &dir) {
         SampleUnchanged(dir);
         EXPECT_EQ(testutil::ReadFile(dir / "fw.c"), kSample);
     }},
    {"TargetIsSourceBySymlink", Tool::Ostrel,
     [](const TempDir &dir) {
         auto args = Sample(dir, {"-tn", "fw.c"});
         std::filesystem::create_symlink("fw.bin", dir / "fw.c");
         return args;
     },
     1, "", {"-File name: fw.c\r\n" + kSameFile}, {"-Make header"}, {"fw.bin", "fw.c"},
     [](const TempDir &dir) {
         SampleUnchanged(dir);
         EXPECT_TRUE(std::filesystem::is_symlink(dir / "fw.c"));
     }},
    {"DerivedTargetIsSourceBySymlink", Tool::Ostrel,
     [](const TempDir &dir) {
         auto args = Sample(dir, {});
         std::filesystem::create_symlink("fw.bin", dir / "fw.bin.c");
         return args;
     },
     1, "", {"-Warning: Missing target file name! Create as source name...\r\n-File name: fw.bin.c\r\n" + kSameFile},
     {"-Make header"}, {"fw.bin", "fw.bin.c"}, SampleUnchanged},

    // ostrel: sources whose size does not fit 32 bits with the CRC bytes.
    {"Source4GiB", Tool::Ostrel,
     [](const TempDir &dir) {
         MakeSparse(dir / "huge.bin", 1ll << 32);
         return std::vector<std::string>{"-sn", "huge.bin"};
     },
     1, "", {"-File name: huge.bin\r\n" + kTooBig, "Options list"}, {"-File size", "Create target"}, {"huge.bin"}},
    {"Source4GiBLessCrcBytes", Tool::Ostrel,
     [](const TempDir &dir) {
         MakeSparse(dir / "huge.bin", (1ll << 32) - 4);
         return std::vector<std::string>{"-sn", "huge.bin", "-ct", "CRC-32"};
     },
     1, "", {"-File name: huge.bin\r\n" + kTooBig}, {"-File size", "Create target"}, {"huge.bin"}},
    {"SourceLargestWithCrc", Tool::Ostrel,
     [](const TempDir &dir) {
         MakeSparse(dir / "huge.bin", (1ll << 32) - 5);
         return std::vector<std::string>{"-sn", "huge.bin", "-ct", "CRC-32", "-as", "1"};
     },
     1, "",
     {"-File size 4294967291 bytes\r\n-Program error: Specified size (1 bytes) of the array is less than the size "
      "of the source!\r\n"},
     {kTooBig, "Create target"}, {"huge.bin"}},
    {"SourceLargestWithoutCrc", Tool::Ostrel,
     [](const TempDir &dir) {
         MakeSparse(dir / "huge.bin", (1ll << 32) - 1);
         return std::vector<std::string>{"-sn", "huge.bin", "-as", "1"};
     },
     1, "", {"-File size 4294967295 bytes\r\n-Program error: Specified size (1 bytes)"}, {kTooBig, "Create target"},
     {"huge.bin"}},

    // pellik: the unit cannot be written.
    {"UnitDevFull", Tool::Pellik,
     [](const TempDir &) { return std::vector<std::string>{"-ct", "CRC-32", "-un", "/dev/full"}; }, 28,
     SystemError(28, "No space left on device"), {"-File name: /dev/full\r\n"}, {}, {},
     [](const TempDir &) { EXPECT_TRUE(IsCharDevice("/dev/full")); }},
    {"UnitFolderMissing", Tool::Pellik,
     [](const TempDir &) { return std::vector<std::string>{"-ct", "CRC-32", "-un", "none/crc.c"}; }, 2,
     SystemError(2, "No such file or directory"), {"-File name: none/crc.c\r\n"}, {"-Make header"}, {}},
    {"UnitIsDirectory", Tool::Pellik,
     [](const TempDir &dir) {
         std::filesystem::create_directory(dir / "crc.c");
         return std::vector<std::string>{"-ct", "CRC-32"};
     },
     21, SystemError(21, "Is a directory"), {"-File name: crc.c\r\n"}, {"-Make header"}, {"crc.c/"}},
    {"UnitTooLargeIsRemoved", Tool::Pellik,
     [](const TempDir &) { return std::vector<std::string>{"-ct", "CRC-32"}; }, 27, SystemError(27, "File too large"),
     {"-File name: crc.c\r\n"}, {}, {}, {}, FileSizeLimit(1024)},

    {"UnitWithConsoleClosed", Tool::Pellik, [](const TempDir &) { return std::vector<std::string>{"-ct", "CRC-8"}; },
     0, "", {}, {}, {"crc.c"},
     [](const TempDir &dir) {
         // No console text may land in the unit in place of the console.
         std::string unit = testutil::ReadFile(dir / "crc.c");
         EXPECT_EQ(unit.find("-Make"), std::string::npos);
         EXPECT_EQ(unit.find("Complete!"), std::string::npos);
         EXPECT_EQ(unit.substr(unit.size() - 81), std::string(79, '*') + "/\r");
     },
     StdoutIsClosed},

    // pellik: a 24-bit model writes nothing.
    {"Unit24BitWritesNothing", Tool::Pellik,
     [](const TempDir &) { return std::vector<std::string>{"-ct", "CRC-24/FLEXRAY-A"}; }, 1, "",
     {"-File name: crc.c\r\n-Make header text...\r\nProgram internal error! Unknown algoritm width: 24"}, {}, {}},
    {"Unit24BitKeepsExistingUnit", Tool::Pellik,
     [](const TempDir &dir) {
         testutil::WriteFile(dir / "crc.c", kSample);
         return std::vector<std::string>{"-ct", "CRC-24"};
     },
     1, "", {"Program internal error! Unknown algoritm width: 24"}, {}, {"crc.c"},
     [](const TempDir &dir) { EXPECT_EQ(testutil::ReadFile(dir / "crc.c"), kSample); }},
};

class Fault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Fault, ConsoleStatusAndFilesLeft)
{
    const FaultCase &c = GetParam();
    TempDir dir;
    std::vector<std::string> args = c.setup(dir);
    RunResult r;
    if (c.mayHang)
    {
        // A run that waits for good ends here with timeout's status 124.
        args.insert(args.begin(), {"20", ExeOf(c.tool)});
        r = testutil::Run("/usr/bin/timeout", args, dir.path(), c.beforeExec);
    }
    else
        r = testutil::Run(ExeOf(c.tool), args, dir.path(), c.beforeExec);

    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    for (const auto &piece : c.outHas)
        EXPECT_NE(r.out.find(piece), std::string::npos) << "missing: " << piece << "\nin:\n" << r.out;
    EXPECT_EQ(r.out.find("Complete!"), std::string::npos);
    for (const auto &piece : c.outLacks)
        EXPECT_EQ(r.out.find(piece), std::string::npos) << "unexpected: " << piece;
    EXPECT_EQ(Listing(dir.path()), c.left);
    if (c.check)
        c.check(dir);
}

INSTANTIATE_TEST_SUITE_P(BothTools, Fault, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase> &param) { return param.param.name; });

// A good run replaces an existing, longer output completely.
TEST(FaultOverwrite, GoodRunReplacesExistingOutput)
{
    struct Row
    {
        Tool tool;
        std::vector<std::string> args;
        std::string output;
        std::string declaration;
    };
    const Row rows[] = {
        {Tool::Ostrel, {"-sn", "fw.bin", "-tn", "fw.c"}, "fw.c", "unsigned char g_chData[20] = \r{\r"},
        {Tool::Pellik, {"-ct", "CRC-8"}, "crc.c", "const unsigned char g_CRC_Table[256] = \r{"},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.output);
        TempDir dir;
        testutil::WriteFile(dir / "fw.bin", kSample);
        const std::string old = "OLD CONTENT\r" + std::string(100000, 'x');
        testutil::WriteFile(dir / row.output, old);

        RunResult r = testutil::Run(ExeOf(row.tool), row.args, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("\r\nComplete!\r\n"), std::string::npos);

        std::string text = testutil::ReadFile(dir / row.output);
        EXPECT_LT(text.size(), old.size());
        EXPECT_EQ(text.find("OLD CONTENT"), std::string::npos);
        EXPECT_EQ(text.compare(0, kOpenLine.size(), kOpenLine), 0);
        EXPECT_NE(text.find(row.declaration), std::string::npos);
        const std::string end = kOpenLine + kCloseLine;
        ASSERT_GE(text.size(), end.size());
        EXPECT_EQ(text.substr(text.size() - end.size()), end);
    }
}

// Permission failures need a user the files' modes apply to: the test's
// own user when it is not root, otherwise "nobody" (set in the child before
// the tool starts).
class FaultPermissions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
        {
            m_drop = [] { return true; };
        }
        else
        {
            struct passwd *pw = getpwnam("nobody");
            if (pw == nullptr)
                GTEST_SKIP() << "running as root and there is no user 'nobody' to run the tools as";
            uid_t uid = pw->pw_uid;
            gid_t gid = pw->pw_gid;
            m_drop = [uid, gid] { return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0; };
            // The folder is private to root; nobody may enter and read it.
            std::filesystem::permissions(m_dir.path(), std::filesystem::perms(0755));
        }

        testutil::WriteFile(m_dir / "fw.bin", kSample);
        RunResult probe = testutil::Run(OSTREL_EXE, {"-h", "x"}, m_dir.path(), m_drop);
        if (probe.status != 255 || probe.out.find("Options list") == std::string::npos)
            GTEST_SKIP() << "the unprivileged user cannot run the tools here (status " << probe.status << ")";
    }

    // Sets the path's mode; false when the user still has the access
    // ("-r" or "-w", as test(1) checks it) that the mode takes away.
    bool Restrict(const std::string &path, int mode, const char *access)
    {
        std::filesystem::permissions(path, std::filesystem::perms(mode));
        return testutil::Run("/usr/bin/test", {access, path}, m_dir.path(), m_drop).status == 1;
    }

    TempDir m_dir;
    std::function<bool()> m_drop;
};

TEST_F(FaultPermissions, PermissionDeniedLeavesFilesAsTheyWere)
{
    const std::string kDenied = SystemError(13, "Permission denied");
    std::filesystem::create_directory(m_dir / "locked");
    testutil::WriteFile(m_dir / "secret.bin", kSample);
    testutil::WriteFile(m_dir / "kept.c", kSample);
    if (!Restrict(m_dir / "secret.bin", 0200, "-r") || !Restrict(m_dir / "kept.c", 0444, "-w") ||
        !Restrict(m_dir / "locked", 0555, "-w"))
        GTEST_SKIP() << "file modes do not bind the unprivileged user here";

    struct Row
    {
        const char *name;
        Tool tool;
        std::vector<std::string> args;
        std::string fileName;  // the "-File name: " line that the failure follows
    };
    const Row rows[] = {
        {"unreadable source", Tool::Ostrel, {"-sn", "secret.bin"}, "secret.bin"},
        {"read-only target", Tool::Ostrel, {"-sn", "fw.bin", "-tn", "kept.c"}, "kept.c"},
        {"target in a locked folder", Tool::Ostrel, {"-sn", "fw.bin", "-tn", "locked/fw.c"}, "locked/fw.c"},
        {"read-only unit", Tool::Pellik, {"-ct", "CRC-16/MODBUS", "-un", "kept.c"}, "kept.c"},
        {"unit in a locked folder", Tool::Pellik, {"-ct", "CRC-16/MODBUS", "-un", "locked/crc.c"}, "locked/crc.c"},
    };
    const std::set<std::string> before = Listing(m_dir.path());
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.name);
        RunResult r = testutil::Run(ExeOf(row.tool), row.args, m_dir.path(), m_drop);
        EXPECT_EQ(r.status, 13);
        EXPECT_EQ(r.err, kDenied);
        EXPECT_NE(r.out.find("-File name: " + row.fileName + "\r\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("-Make header"), std::string::npos);
        EXPECT_EQ(Listing(m_dir.path()), before);
        EXPECT_TRUE(std::filesystem::is_empty(m_dir / "locked"));
        EXPECT_EQ(testutil::ReadFile(m_dir / "kept.c"), kSample);
        EXPECT_EQ(testutil::ReadFile(m_dir / "fw.bin"), kSample);
    }
}

}  // namespace
