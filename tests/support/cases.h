// One row type and one runner for every end-to-end table: a tool run in a
// fresh temporary folder, with the files it finds there, checked for its
// standard output, standard error, exit status and exactly what the folder
// holds afterwards.
//
// A row is built from a label, the tool and its arguments, then the
// expectations chained on:
//
//   Case("target_is_source", Tool::kOstrel, {"-sn", "fw.bin", "-tn", "fw.bin"})
//       .Files({File("fw.bin", fw)})
//       .Out(...).Status(1)
//
// The tools are started through an optional launcher prefix (an emulator,
// say), from the environment variable OSTREL_TEST_LAUNCHER or the compile
// definition of the same name, blank-separated. A row names what it needs
// from the system beyond files in a folder (Need); a row whose needs the
// tools' host cannot give (OSTREL_TEST_HOST=windows) is skipped with the
// reason printed.
#ifndef TESTS_SUPPORT_CASES_H
#define TESTS_SUPPORT_CASES_H

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "testutil.h"
#include "texts.h"

namespace testutil {

enum class Tool { kOstrel, kPellik };

// What a row asks of the system beyond running the tool on files in a folder.
enum Need : unsigned
{
    kNeedsFifo = 1u << 0,            // a named pipe
    kNeedsSymlink = 1u << 1,         // symbolic links
    kNeedsUser = 1u << 2,            // a second user ("nobody") whom file modes bind
    kNeedsSignals = 1u << 3,         // signal dispositions set for the tool (SIGXFSZ, SIGPIPE)
    kNeedsRlimit = 1u << 4,          // a resource limit set for the tool
    kNeedsDevFiles = 1u << 5,        // /dev/full, /dev/null as outputs
    kNeedsLongPath = 1u << 6,        // paths past PATH_MAX
    kNeedsConsoleTricks = 1u << 7,   // standard output closed or a pipe nobody reads
    kNeedsPosixNames = 1u << 8,      // file names Windows refuses (control characters, * ? " < > | :)
    kNeedsFileModes = 1u << 9,       // POSIX permission bits and the umask on the files made
    kNeedsAll = (1u << 10) - 1
};

// The names of the needs in a set, for skip messages ("fifo, symlink").
std::string NeedNames(unsigned needs);

// Why a test that needs these cannot run here ("Windows cannot give
// ..."), or "" when it can: for tests outside the tables,
//   if (std::string why = MissingNeeds(kNeedsFifo); !why.empty()) GTEST_SKIP() << why;
std::string MissingNeeds(unsigned needs);

// The launcher prefix the tools run under (empty: run directly).
std::vector<std::string> Launcher();

// The needs the host of the tools cannot give: every one on Windows, none
// on Linux (run directly or under qemu-user).
unsigned UnavailableNeeds();

// The built program of a tool.
const char *ExeOf(Tool tool);

// True when the tools under test are Windows programs (run through a
// launcher such as Wine): the environment variable OSTREL_TEST_HOST says
// which system the tools run on, "windows" or "linux" (any other value
// ends the test program); unset, the programs' names say it (NAME.exe is
// Windows). A launcher alone says nothing: qemu-user runs Linux programs.
bool WindowsTools();

// Runs the tool with args in folder cwd through the launcher; see Run for
// beforeExec. With timeoutSeconds, timeout(1) ends a run that waits for good
// (status 124).
RunResult RunTool(Tool tool, const std::vector<std::string> &args, const std::string &cwd,
                  const std::function<bool()> &beforeExec = {}, int timeoutSeconds = 0);

// What FileSizeLimit sets besides the limit.
enum SizeLimitOption : unsigned
{
    kSizeLimitOnly = 0,        // the limit alone, SIGXFSZ at its default
    kIgnoreSigxfsz = 1u << 0,  // SIGXFSZ ignored: a write past the limit fails with EFBIG
    kNoCoreFiles = 1u << 1,    // a core-file limit of 0 as well
};

// Child hook: a file-size limit of limit bytes. Without kIgnoreSigxfsz the
// signal stays at its default (ending the process), so the tool itself must
// turn an over-limit write into an error.
std::function<bool()> FileSizeLimit(uint64_t limit, unsigned options = kIgnoreSigxfsz);

// Standard output after a tool's banner (its title line, then two credit
// lines of the tool's own wording, single and non-empty; the table maker's
// followed by an empty line).
testing::AssertionResult AfterBanner(Tool tool, const std::string &out, std::string *rest);

// A generated file against its expected lines (kAnyLine for any non-empty
// line).
testing::AssertionResult MatchesGenerated(const std::string &actual, const std::string &expected);

// The library's CRC help page, checked against the test catalogue: the head,
// a one-word reference address, the legend, one row per model in catalogue
// order laid out in tab columns, and the final empty line.
void ExpectCrcPage(const std::string &page);

// A file, folder or link made in the folder before the run.
struct Setup
{
    enum Kind { kFile, kDir, kSymlink, kHardLink, kSparse, kFifo } kind;
    std::string name;     // relative to the folder
    std::string content;  // the file's bytes, or the name linked to
    uint64_t size = 0;    // of a sparse file
    int mode = -1;        // permissions set once made; -1 leaves them
};

Setup File(const std::string &name, const std::string &content, int mode = -1);
Setup Dir(const std::string &name, int mode = -1);
Setup Symlink(const std::string &name, const std::string &to);
Setup HardLink(const std::string &name, const std::string &to);
Setup Sparse(const std::string &name, uint64_t size);
Setup Fifo(const std::string &name);

// What must be found after the run. A set-up entry without one must be
// there unchanged (a link still linking to the same name); besides those
// and the ones named here, the folder must hold nothing.
struct Left
{
    enum Kind { kExact, kGenerated, kAbsent, kUnchanged, kDevice, kChecked } kind;
    std::string name;  // relative to the folder, or an absolute path (kDevice)
    std::string content;
    std::function<void(const std::string &path)> check = {};
};

Left Exact(const std::string &name, const std::string &content);      // exactly these bytes
Left Generated(const std::string &name, const std::string &lines);    // see MatchesGenerated
Left Absent(const std::string &name);
Left Unchanged(const std::string &name);
Left Device(const std::string &path);                                 // still a character device
Left Checked(const std::string &name, std::function<void(const std::string &path)> check);

// One end-to-end run and all it must show.
struct Case
{
    enum OutMode
    {
        kOutExact,       // after the banner, exactly out
        kOutStartsWith,  // after the banner, out and then what outRest accepts
        kOutEmpty,       // nothing at all (the console is gone)
        kOutWhole        // exactly out with no banner (a quiet run), or what outRest accepts
    };

    Case(std::string label, Tool tool, std::vector<std::string> args);

    std::string label;  // lower_snake phrase, the row's test name
    Tool tool;
    std::vector<std::string> args;  // "{dir}" stands for the folder's path
    std::vector<Setup> setup;
    std::function<void(const TempDir &)> prepare;  // more set-up; may skip or fail
    std::function<bool()> inChild;                  // runs in the child before the tool
    std::string out;                                // "{dir}" stands for the folder's path
    OutMode outMode = kOutExact;
    std::function<void(const std::string &rest)> outRest;
    std::vector<std::string> outLacks;  // pieces the console after out must not hold
    std::string err;                    // standard error, exactly
    int status = 0;
    std::vector<Left> left;
    unsigned needs = 0;  // besides those the set-up implies
    std::function<std::string()> skipIf;  // a reason the row cannot run here, or ""
    int timeoutSeconds = 0;               // run under timeout(1)

    Case &Files(std::vector<Setup> entries);
    Case &Prepare(std::function<void(const TempDir &)> fn);
    Case &InChild(std::function<bool()> fn, unsigned needed);
    Case &SizeLimit(uint64_t bytes);
    Case &Out(std::string text);
    Case &OutStartsWith(std::string text, std::vector<std::string> lacks = {});
    Case &OutThenCrcPage(std::string text);
    Case &NoConsole();
    // A quiet run (-cm quiet): standard output exactly text, no banner.
    Case &Quiet(std::string text = "");
    // A quiet run that prints the CRC page and nothing else.
    Case &QuietCrcPage();
    Case &Err(std::string text);
    Case &Status(int value);
    Case &Leaves(std::vector<Left> wants);
    Case &Needs(unsigned needed);
    Case &SkipIf(std::function<std::string()> reason);
    Case &Timeout(int seconds);
};

// Runs a row and checks everything it expects; failures name the row.
void RunCase(const Case &c);

// Rows print as their labels; the label is the parameter's test name.
void PrintTo(const Case &c, std::ostream *os);
std::string CaseName(const testing::TestParamInfo<Case> &info);

// The fixture a table's rows run in:
//   using OstrelCommandLine = testutil::CaseTest;
//   TEST_P(OstrelCommandLine, ConsoleStatusAndFiles) { testutil::RunCase(GetParam()); }
//   INSTANTIATE_TEST_SUITE_P(Rows, OstrelCommandLine, testing::ValuesIn(Rows()), testutil::CaseName);
class CaseTest : public testing::TestWithParam<Case>
{
};

// The line a quiet run writes on standard error for a message:
// "<tool>: [<file>: ]<text>\n" (no file part for an empty file).
std::string QuietLine(Tool tool, const std::string &file, const std::string &text);

// The same for a failed C library call: "System error N: <strerror(N)>".
std::string QuietSystemError(Tool tool, const std::string &file, int number);

// Permission failures need a user the files' modes apply to: the test's own
// user when it is not root, otherwise "nobody" (set in the child before the
// tool starts).
struct Unprivileged
{
    bool root = false;   // the test runs as root
    bool found = false;  // there is a user to run the tools as
    uid_t uid = 0;       // "nobody", when root
    gid_t gid = 0;
};
Unprivileged FindUser();

// Child hook: the tool runs as that user (nothing to do when not root).
std::function<bool()> DropToUser();

// Why no such user can be had, or "".
std::string NoUser();

// A quiet run's warning on standard error: "<tool>: warning: <text>\n".
std::string QuietWarning(Tool tool, const std::string &text);

// The exit status of a refused command line (-1 as the shell sees it).
const int kRefused = 255;

}  // namespace testutil

#endif
