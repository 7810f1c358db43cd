/*
 * Runs one table row from start to finish and checks the result. RunCase works out what the row
 * needs and skips it if the host cannot give that, builds the set-up entries in a temporary
 * folder, starts the tool through RunTool, then hands the console to ExpectConsole and the folder
 * to ExpectLeft. The chained Case methods only record expectations; nothing runs until RunCase
 * reads them. Where the tools are and which system they belong to is settled once per process, on
 * first use, and kept in function-local statics. The functions that return closures make hooks to
 * be called later, in the child, before the tool starts.
 */
#include "cases.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "catalogue.h"

#ifndef OSTREL_TEST_LAUNCHER
#define OSTREL_TEST_LAUNCHER ""
#endif

namespace testutil {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Launching the tools.

std::string NeedNames(unsigned needs)
{
    // Indexed by bit number, so the order must follow the Need enumerators: a new Need takes its
    // name at the same position. For needs = 3, bits 0 and 1 are set and the text is "fifo,
    // symlink".
    static const char *const names[] = {"fifo",           "symlink",          "second user", "signals",
                                        "rlimit",         "device files",     "long path",   "console tricks",
                                        "POSIX file names", "file modes"};
    std::string text;
    for (unsigned bit = 0; bit < sizeof(names) / sizeof(names[0]); bit++)
        if (needs & (1u << bit))
            text += (text.empty() ? "" : ", ") + std::string(names[bit]);
    return text;
}

std::vector<std::string> Launcher()
{
    const char *text = std::getenv("OSTREL_TEST_LAUNCHER");
    // The environment wins even when it is set but empty, which is how to switch off a launcher
    // given at compile time.
    if (text == nullptr)
        text = OSTREL_TEST_LAUNCHER;
    std::vector<std::string> words;
    std::istringstream in(text);
    // Splits at white space with no quoting, so a launcher path that holds a blank cannot be
    // given.
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The program name in the folder OSTREL_TEST_TOOLS_DIR, with ".exe" when
// that is there; "" when the variable is not set.
static std::string ToolInDir(const std::string &name)
{
    const char *dir = std::getenv("OSTREL_TEST_TOOLS_DIR");
    if (dir == nullptr || *dir == '\0')
        return "";
    std::string exe = std::string(dir) + "/" + name + ".exe";
    // Without an .exe the plain name is returned unchecked; a missing program shows only when it
    // is started.
    return fs::exists(exe) ? exe : std::string(dir) + "/" + name;
}

bool WindowsTools()
{
    // Worked out on the first call and then fixed, so a later change of the environment has no
    // effect.
    static const bool windows = [] {
        const char *host = std::getenv("OSTREL_TEST_HOST");
        if (host == nullptr || *host == '\0')
        {
            const std::string exe = ExeOf(Tool::kOstrel);
            // The length test comes first because size() - 4 would wrap round for a shorter path.
            // Only the ostrel path is looked at; the other tool is taken to be of the same kind.
            return exe.size() > 4 && exe.compare(exe.size() - 4, 4, ".exe") == 0;
        }
        if (std::string(host) != "windows" && std::string(host) != "linux")
        {
            // A misspelt host ends the whole program, since guessing would run or skip rows for
            // the wrong system.
            std::fprintf(stderr, "OSTREL_TEST_HOST is \"%s\": it must be windows or linux\n", host);
            std::exit(2);
        }
        return std::string(host) == "windows";
    }();
    return windows;
}

unsigned UnavailableNeeds()
{
    return WindowsTools() ? (unsigned)kNeedsAll : 0u;
}

std::string MissingNeeds(unsigned needs)
{
    // Keeps only the needs that are both asked for and unavailable: on Windows a row with needs 3
    // reports "fifo, symlink", on Linux the mask is 0 and nothing is missing.
    unsigned missing = needs & UnavailableNeeds();
    return missing ? "Windows cannot give this row: " + NeedNames(missing) : "";
}

namespace
{

// Run as root, the rows that need a user whom file modes bind run the tools
// as "nobody", who cannot start them from a build in a folder only its
// owner may enter (a clone made by mktemp -d, or in a home folder at mode
// 0700). The tools then run as copies (hard links where it can) in a
// folder of the temporary directory that user can reach (mode 0755), made
// once and removed when the test program ends.
class ReachableTools
{
public:
    ReachableTools(const std::string &ostrel, const std::string &pellik) : m_exe{ostrel, pellik}
    {
        Unprivileged user = FindUser();
        // Copies are made only for root, with a "nobody" to switch to, and when at least one
        // program is out of that user's reach. Both programs are then copied, even if one could
        // have stayed where it is.
        if (!user.root || !user.found || IsExe(ostrel) || (UserCanRun(ostrel) && UserCanRun(pellik)))
            return;
        m_dir = MakeTempFolder("ostrel-tools-");
        if (m_dir.empty())
            return;
        // Remembered for the destructor: a forked child that leaves through exit() also destroys
        // its copy of this object.
        m_owner = getpid();
        std::error_code ec;
        fs::permissions(m_dir, fs::perms(0755), ec);
        // Each path is replaced only once its copy is known to be usable; otherwise the entry
        // keeps naming the original program.
        for (std::string &exe : m_exe)
        {
            // A hard link where the folders share a file system, else a copy.
            std::string copy = m_dir + "/" + fs::path(exe).filename().string();
            // A successful link clears ec, so an error left by the permissions call does not count
            // here. The copy is tested with UserCanRun too, because the temporary directory may
            // itself lie below a folder closed to others.
            fs::create_hard_link(exe, copy, ec);
            if ((!ec || fs::copy_file(exe, copy, ec)) && UserCanRun(copy))
                exe = copy;
        }
    }
    ~ReachableTools()
    {
        std::error_code ec;
        // Only the process that made the folder removes it; without the pid test a child's exit
        // would delete the tools while the parent still runs rows.
        if (!m_dir.empty() && getpid() == m_owner)
            fs::remove_all(m_dir, ec);
    }
    const char *Exe(Tool tool) const { return m_exe[tool == Tool::kOstrel ? 0 : 1].c_str(); }

private:
    // The Windows programs run under Wine, never as that user.
    static bool IsExe(const std::string &exe)
    {
        return exe.size() > 4 && exe.compare(exe.size() - 4, 4, ".exe") == 0;
    }
    // What the modes let others do: start the program and enter each folder
    // on its way, as named and with the links resolved (the user is none of
    // the build's owners or groups).
    static bool UserCanRun(const std::string &exe)
    {
        std::error_code ec;
        // Both spellings matter: a link on the way can lead through folders that the path as named
        // never shows. If either lookup fails it gives an empty path, which OthersMayEnter
        // refuses.
        return OthersMayEnter(fs::absolute(exe, ec)) && OthersMayEnter(fs::canonical(exe, ec));
    }
    static bool OthersMayEnter(fs::path path)
    {
        // Climbs from the program to the root. For /tmp/t/ostrel it asks about the file, /tmp/t,
        // /tmp and /, where the x bit means "execute" for the file and "enter" for the folders. A
        // relative path would run out before a root and be refused.
        for (;; path = path.parent_path())
        {
            struct stat st;
            if (path.empty() || stat(path.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
                return false;
            if (path == path.root_path())
                return true;
        }
    }
    std::string m_exe[2];
    std::string m_dir;
    pid_t m_owner = 0;
};

}  // namespace

// The first call resolves both tools and makes the copies if they are needed. The pointer stays
// valid until the statics are destroyed at program end, as the paths do not change after
// construction.
const char *ExeOf(Tool tool)
{
    // OSTREL_TEST_TOOLS_DIR: the programs of another build, such as the
    // Windows programs of a cross build (NAME.exe) run through Wine.
    static const std::string fromDir[2] = {ToolInDir("ostrel"), ToolInDir("pellik")};
    // Has to come after fromDir, which it reads. WindowsTools may call this function, so nothing
    // here may call WindowsTools in return: that would enter a static's initialisation a second
    // time.
    static const ReachableTools tools(fromDir[0].empty() ? OSTREL_EXE : fromDir[0],
                                      fromDir[1].empty() ? PELLIK_EXE : fromDir[1]);
    return tools.Exe(tool);
}

RunResult RunTool(Tool tool, const std::vector<std::string> &args, const std::string &cwd,
                  const std::function<bool()> &beforeExec, int timeoutSeconds)
{
    std::vector<std::string> command;
    // The wrapper goes outermost so that its time covers the launcher as well as the tool.
    if (timeoutSeconds > 0)
        command = {"/usr/bin/timeout", std::to_string(timeoutSeconds)};
    for (const std::string &word : Launcher())
        command.push_back(word);
    command.push_back(ExeOf(tool));
    command.insert(command.end(), args.begin(), args.end());
    // Whatever stands first is the program to start and the rest are its arguments. With 5 seconds
    // and the launcher "wine", exe is /usr/bin/timeout and the arguments are 5, wine, the tool's
    // path and then args.
    std::string exe = command.front();
    command.erase(command.begin());
    return Run(exe, command, cwd, beforeExec);
}

std::function<bool()> FileSizeLimit(uint64_t limit, unsigned options)
{
    // Captures by value, since the hook is called after this function has returned. A false result
    // reports that a setting could not be made.
    return [limit, options] {
        // Soft and hard limit are equal, so a process without privileges cannot raise the limit
        // again.
        struct rlimit size = {(rlim_t)limit, (rlim_t)limit};
        struct rlimit core = {0, 0};
        // An ignored signal stays ignored across exec, and so do resource limits; that is why
        // setting them before the tool starts is enough.
        if ((options & kIgnoreSigxfsz) && signal(SIGXFSZ, SIG_IGN) == SIG_ERR)
            return false;
        // SIGXFSZ at its default action may dump core, which would leave an extra file in the
        // folder that ExpectLeft checks.
        if ((options & kNoCoreFiles) && setrlimit(RLIMIT_CORE, &core) != 0)
            return false;
        return setrlimit(RLIMIT_FSIZE, &size) == 0;
    };
}

// ---------------------------------------------------------------------------
// Console and generated texts.

testing::AssertionResult AfterBanner(Tool tool, const std::string &out, std::string *rest)
{
    const std::string title = tool == Tool::kOstrel ? "\r\nBinary file to C-array convert utility v 1.0\r\n"
                                                    : "\r\nCRC table maker v 1.0\r\n";
    // Output shorter than the title just compares unequal, so a truncated or empty console ends
    // here. *rest is written only on success.
    if (out.compare(0, title.size(), title) != 0)
        return testing::AssertionFailure() << "no banner at the start of: " << out;
    size_t pos = title.size();
    for (int line = 0; line < 2; line++)
    {
        // A credit line must end in CR LF and hold at least one character. The search for a lone
        // CR or LF inside it catches a line that was ended the wrong way and ran into the next
        // one.
        size_t end = out.find("\r\n", pos);
        if (end == std::string::npos || end == pos ||
            out.substr(pos, end - pos).find_first_of("\r\n") != std::string::npos)
            return testing::AssertionFailure() << "credit line " << line + 1 << " missing in: " << out;
        pos = end + 2;
    }
    if (tool == Tool::kPellik)
    {
        if (out.compare(pos, 2, "\r\n") != 0)
            return testing::AssertionFailure() << "no empty line after the banner in: " << out;
        pos += 2;
    }
    *rest = out.substr(pos);
    return testing::AssertionSuccess();
}

testing::AssertionResult MatchesGenerated(const std::string &actual, const std::string &expected)
{
    // An empty reason means the texts match; any other text becomes the failure message.
    std::string why = GeneratedMismatch(actual, expected);
    if (!why.empty())
        return testing::AssertionFailure() << why;
    return testing::AssertionSuccess();
}

namespace {

// Uses tab stops every 8 columns, with out.size() as the current column, so it suits a single line
// only. "ab", a tab and "c" put c at column 8 after 6 blanks; a tab already at column 8 adds a
// full 8.
std::string ExpandTabs(const std::string &line)
{
    std::string out;
    for (char c : line)
        if (c == '\t')
            out.append(8 - out.size() % 8, ' ');
        else
            out += c;
    return out;
}

// A piece followed by blanks up to the column where the next one starts.
std::string PadTo(std::string text, size_t column)
{
    // Never shortens: a text that reaches or passes the column comes back as it is.
    if (text.size() < column)
        text.append(column - text.size(), ' ');
    return text;
}

}  // namespace

// Walks the page from front to back, each part starting where the one before ended. The ASSERT
// checks leave this function only, so a caller goes on unless it asks for fatal failures.
void ExpectCrcPage(const std::string &page)
{
    const std::string head = "\r\nKnown algorithms for CRC calculate:\r\nSee page ";
    ASSERT_EQ(page.compare(0, head.size(), head), 0) << page;
    size_t addressEnd = page.find("\r\n", head.size());
    ASSERT_NE(addressEnd, std::string::npos);
    std::string address = page.substr(head.size(), addressEnd - head.size());
    EXPECT_FALSE(address.empty());
    EXPECT_EQ(address.find_first_of(" \t"), std::string::npos) << address;

    // Begins with the line end that closes the address line, which is why it is compared at
    // addressEnd and not after it.
    const std::string legend =
        "\r\nfor more info.\r\n"
        "\r\nThe following table shows the parameters:"
        "\r\nN:\tThe name of the algorithm that should be included as a parameter\r\n\tfor the key -ct."
        "\r\nP:\tThe polynominal value."
        "\r\nI:\tThe default starting value at the start of calculation."
        "\r\nX:\tThe number, which develops on the module 2 derived result\r\n\tof the calculation."
        "\r\n\r\n";
    ASSERT_EQ(page.compare(addressEnd, legend.size(), legend), 0) << page.substr(addressEnd);

    std::vector<std::string> rows;
    size_t pos = addressEnd + legend.size();
    // Leaves pos just behind the last CR LF, so the check below finds any text that follows it
    // without a line end.
    for (size_t end; (end = page.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        rows.push_back(page.substr(pos, end - pos));
    EXPECT_EQ(pos, page.size()) << "text after the last line end";
    // Must be fatal, because the loop below indexes rows by catalogue position.
    ASSERT_EQ(rows.size(), kCatalogueSize + 1u) << "a row per model and the final empty line";
    EXPECT_EQ(rows.back(), "");

    for (int i = 0; i < kCatalogueSize; i++)
    {
        const CatalogueModel &m = kCatalogue[i];
        std::string name = std::string("N: ") + m.name + " ", poly = Format("P: 0x%x ", (unsigned)m.poly),
                    init = Format("I: 0x%x ", (unsigned)m.init), xorOut = Format("X: 0x%x", (unsigned)m.xorout);
        const std::string &row = rows[i];
        // The pieces must start at columns 0, 24, 40 and 56 (24 + 16 + 16) once tabs are expanded.
        EXPECT_EQ(ExpandTabs(row), PadTo(name, 24) + PadTo(poly, 16) + PadTo(init, 16) + xorOut) << m.name;
        // The columns come from tabs only.
        std::string withoutTabs = row;
        // Blanks used as padding would pass the column check above; here they would remain beside
        // the single blank that ends each piece and make the row differ.
        withoutTabs.erase(std::remove(withoutTabs.begin(), withoutTabs.end(), '\t'), withoutTabs.end());
        EXPECT_EQ(withoutTabs, name + poly + init + xorOut) << m.name;
    }
}

// ---------------------------------------------------------------------------
// Rows.

Setup File(const std::string &name, const std::string &content, int mode)
{
    // The 0 fills the size field, which only sparse files use, to reach the mode behind it.
    return {Setup::kFile, name, content, 0, mode};
}

Setup Dir(const std::string &name, int mode)
{
    return {Setup::kDir, name, "", 0, mode};
}

Setup Symlink(const std::string &name, const std::string &to)
{
    // The target is stored as given and written into the link unaltered, so a relative one is
    // resolved from the link's own folder.
    return {Setup::kSymlink, name, to};
}

Setup HardLink(const std::string &name, const std::string &to)
{
    // The target is taken relative to the temporary folder and must be listed before the link,
    // since entries are made in order.
    return {Setup::kHardLink, name, to};
}

Setup Sparse(const std::string &name, uint64_t size)
{
    return {Setup::kSparse, name, "", size};
}

Setup Fifo(const std::string &name)
{
    return {Setup::kFifo, name, ""};
}

Left Exact(const std::string &name, const std::string &content)
{
    return {Left::kExact, name, content};
}

Left Generated(const std::string &name, const std::string &lines)
{
    return {Left::kGenerated, name, lines};
}

Left Absent(const std::string &name)
{
    return {Left::kAbsent, name, ""};
}

Left Unchanged(const std::string &name)
{
    // The contents are compared through the set-up entry of the same name; a name with no such
    // entry is only checked for being in the folder.
    return {Left::kUnchanged, name, ""};
}

Left Device(const std::string &path)
{
    return {Left::kDevice, path, ""};
}

Left Checked(const std::string &name, std::function<void(const std::string &path)> check)
{
    return {Left::kChecked, name, "", std::move(check)};
}

// With nothing chained on, a row expects the banner and no more, an empty standard error, status 0
// and an empty folder.
Case::Case(std::string labelText, Tool toolUsed, std::vector<std::string> arguments)
    : label(std::move(labelText)), tool(toolUsed), args(std::move(arguments))
{
}

Case &Case::Files(std::vector<Setup> entries)
{
    // Appends, so several calls add up, and the order of the entries is the order in which they
    // are made.
    setup.insert(setup.end(), entries.begin(), entries.end());
    return *this;
}

Case &Case::Prepare(std::function<void(const TempDir &)> fn)
{
    prepare = std::move(fn);
    return *this;
}

Case &Case::InChild(std::function<bool()> fn, unsigned needed)
{
    // There is one hook per row: a later call, SizeLimit included, replaces it, while the needs of
    // both calls stay set.
    inChild = std::move(fn);
    needs |= needed;
    return *this;
}

Case &Case::SizeLimit(uint64_t bytes)
{
    // The default option ignores SIGXFSZ, hence the need for signals next to the one for resource
    // limits.
    return InChild(FileSizeLimit(bytes), kNeedsRlimit | kNeedsSignals);
}

Case &Case::Out(std::string text)
{
    out = std::move(text);
    outMode = kOutExact;
    return *this;
}

Case &Case::OutStartsWith(std::string text, std::vector<std::string> lacks)
{
    // The pieces in lacks are looked for only behind this text, so the text itself may hold them.
    out = std::move(text);
    outMode = kOutStartsWith;
    outLacks = std::move(lacks);
    return *this;
}

Case &Case::OutThenCrcPage(std::string text)
{
    out = std::move(text);
    outMode = kOutStartsWith;
    outRest = ExpectCrcPage;
    return *this;
}

Case &Case::NoConsole()
{
    // Only standard output is expected to be empty; standard error and the status are still
    // compared.
    outMode = kOutEmpty;
    return *this;
}

Case &Case::Quiet(std::string text)
{
    out = std::move(text);
    outMode = kOutWhole;
    return *this;
}

Case &Case::QuietCrcPage()
{
    outMode = kOutWhole;
    // Once outRest is set it judges the whole output in this mode, and out is not compared.
    outRest = ExpectCrcPage;
    return *this;
}

std::string QuietLine(Tool tool, const std::string &file, const std::string &text)
{
    // For kOstrel, "a.bin" and "text" this gives "ostrel: a.bin: text" and a line end; with an
    // empty file name the middle part and its colon go.
    return std::string(tool == Tool::kOstrel ? "ostrel" : "pellik") + ": " + (file.empty() ? "" : file + ": ") + text +
           "\n";
}

std::string QuietSystemError(Tool tool, const std::string &file, int number)
{
    // The wording comes from strerror in the test process, so it matches only a tool whose C
    // library words its errors alike.
    return QuietLine(tool, file, Format("System error %d: %s", number, strerror(number)));
}

std::string QuietWarning(Tool tool, const std::string &text)
{
    return QuietLine(tool, "", "warning: " + text);
}

Case &Case::Err(std::string text)
{
    err = std::move(text);
    return *this;
}

Case &Case::Status(int value)
{
    status = value;
    return *this;
}

Case &Case::Leaves(std::vector<Left> wants)
{
    // Appends like Files. Each entry is checked, even when two of them name the same path.
    left.insert(left.end(), wants.begin(), wants.end());
    return *this;
}

Case &Case::Needs(unsigned needed)
{
    needs |= needed;
    return *this;
}

Case &Case::SkipIf(std::function<std::string()> reason)
{
    skipIf = std::move(reason);
    return *this;
}

Case &Case::Timeout(int seconds)
{
    timeoutSeconds = seconds;
    return *this;
}

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.label;
}

std::string CaseName(const testing::TestParamInfo<Case> &info)
{
    // GoogleTest accepts only letters, digits and underscores here, and the names within one
    // instantiation must differ.
    return info.param.label;
}

// ---------------------------------------------------------------------------
// The runner.

namespace {

// Derives needs from the entries themselves: a Symlink set-up with a Device left gives 2 | 32 =
// 34. Anything made in a Prepare hook is not seen and has to be declared with Needs.
unsigned ImpliedNeeds(const Case &c)
{
    unsigned needs = c.needs;
    for (const Setup &s : c.setup)
        needs |= s.kind == Setup::kSymlink ? kNeedsSymlink : s.kind == Setup::kFifo ? kNeedsFifo : 0u;
    for (const Left &l : c.left)
        needs |= l.kind == Left::kDevice ? kNeedsDevFiles : 0u;
    return needs;
}

std::string WithDir(std::string text, const std::string &dir)
{
    const std::string mark = "{dir}";
    // Searches from the start after each replacement, so dir must not contain the mark itself or
    // the loop would not end.
    for (size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, mark.size(), dir);
    return text;
}

void MakeEntry(const TempDir &dir, const Setup &s)
{
    std::string path = dir / s.name;
    switch (s.kind)
    {
    case Setup::kFile: WriteFile(path, s.content); break;
    case Setup::kDir: fs::create_directory(path); break;
    case Setup::kSymlink: fs::create_symlink(s.content, path); break;
    case Setup::kHardLink: fs::create_hard_link(dir / s.content, path); break;
    case Setup::kSparse:
    {
        // The file gets its length from ftruncate alone, so a huge size takes next to no disk
        // space.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(ftruncate(fd, (off_t)s.size), 0) << path;
        close(fd);
        break;
    }
    case Setup::kFifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; break;
    }
    // Set separately because the umask trims the modes given at creation. It takes effect before
    // the next entry is made, so a folder closed to writing here can refuse files listed after it.
    if (s.mode >= 0)
        fs::permissions(path, fs::perms(s.mode));
}

// Everything below the folder, folders marked with a trailing "/".
std::set<std::string> Listing(const TempDir &dir)
{
    std::set<std::string> names;
    std::error_code ec;
    // Does not descend through links to folders. An error, such as a folder that may not be read,
    // ends the walk and the names found so far are returned.
    for (auto it = fs::recursive_directory_iterator(dir.path(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
    {
        std::string name = it->path().lexically_relative(dir.path()).string();
        // A link is asked first: following it may be refused (another
        // user's link in a sticky folder).
        names.insert(!it->is_symlink() && it->is_directory() ? name + "/" : name);
    }
    return names;
}

std::string Shown(const Setup &s)
{
    // Must mark folders just as Listing does, because ExpectLeft compares the two sets of names.
    return s.kind == Setup::kDir ? s.name + "/" : s.name;
}

// A set-up entry as it was made.
void ExpectUnchanged(const TempDir &dir, const Setup &s)
{
    std::string path = dir / s.name;
    switch (s.kind)
    {
    case Setup::kFile:
        // Asked separately because reading follows links: a link to a file with the same bytes
        // would pass the content check.
        EXPECT_FALSE(fs::is_symlink(path)) << s.name << " became a link";
        EXPECT_EQ(ReadFile(path), s.content) << s.name << " was changed";
        break;
    case Setup::kHardLink:
    {
        std::error_code ec;
        // Compares the identity of the two files, not their bytes, so a tool that replaces one
        // name with a new file is noticed even if the content is equal.
        EXPECT_TRUE(fs::equivalent(path, dir / s.content, ec)) << s.name << " is no longer a link to " << s.content;
        break;
    }
    case Setup::kDir: EXPECT_TRUE(fs::is_directory(path)) << s.name; break;
    case Setup::kSymlink:
    {
        std::error_code ec;
        // Looks at the text stored in the link, so the target need not exist.
        EXPECT_EQ(fs::read_symlink(path, ec).string(), s.content) << s.name << " no longer links there";
        break;
    }
    // Only the length is compared; reading a very large file back would be slow.
    case Setup::kSparse: EXPECT_EQ(fs::file_size(path), s.size) << s.name; break;
    case Setup::kFifo: EXPECT_TRUE(fs::is_fifo(path)) << s.name; break;
    }
}

void ExpectConsole(const Case &c, const RunResult &r, const std::string &dir)
{
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, WithDir(c.err, dir));
    if (c.outMode == Case::kOutEmpty)
    {
        EXPECT_EQ(r.out, "");
        return;
    }
    if (c.outMode == Case::kOutWhole)
    {
        if (c.outRest)
            c.outRest(r.out);
        else
            EXPECT_EQ(r.out, WithDir(c.out, dir));
        return;
    }
    std::string rest;
    // Must be fatal, as rest stays empty when the banner is wrong.
    ASSERT_TRUE(AfterBanner(c.tool, r.out, &rest));
    const std::string out = WithDir(c.out, dir);
    if (c.outMode == Case::kOutExact)
    {
        EXPECT_EQ(rest, out);
        return;
    }
    // substr stops at the end of rest, so output shorter than expected fails the comparison
    // without throwing.
    ASSERT_EQ(rest.substr(0, out.size()), out);
    rest.erase(0, out.size());
    // A row that does expect this word has to include it in out, which has just been cut off.
    EXPECT_EQ(rest.find("Complete!"), std::string::npos) << rest;
    for (const std::string &piece : c.outLacks)
        EXPECT_EQ(rest.find(piece), std::string::npos) << "unexpected: " << piece << "\nin:\n" << rest;
    if (c.outRest)
        c.outRest(rest);
}

void ExpectLeft(const Case &c, const TempDir &dir)
{
    std::set<std::string> expected;
    std::map<std::string, const Left *> wanted;
    for (const Left &l : c.left)
        wanted[l.name] = &l;
    for (const Setup &s : c.setup)
    {
        // An entry named in left is judged by that alone, which lets a row say that a set-up file
        // is gone or rewritten.
        if (!wanted.count(s.name))
        {
            expected.insert(Shown(s));
            ExpectUnchanged(dir, s);
        }
    }
    for (const Left &l : c.left)
    {
        std::string path = l.name[0] == '/' ? l.name : dir / l.name;
        // symlink_status does not follow links, so a link to a folder gets no "/", just as in
        // Listing. Absolute paths lie outside the folder and absent names must not be in it, so
        // neither is expected there.
        if (l.name[0] != '/' && l.kind != Left::kAbsent)
            expected.insert(fs::is_directory(fs::symlink_status(path)) ? l.name + "/" : l.name);
        switch (l.kind)
        {
        case Left::kExact: EXPECT_EQ(ReadFile(path), l.content) << l.name; break;
        case Left::kGenerated: EXPECT_TRUE(MatchesGenerated(ReadFile(path), l.content)) << l.name; break;
        case Left::kAbsent: EXPECT_FALSE(FileExists(path)) << l.name; break;
        case Left::kUnchanged:
            for (const Setup &s : c.setup)
                if (s.name == l.name)
                    ExpectUnchanged(dir, s);
            break;
        case Left::kDevice:
        {
            struct stat st;
            // Shows whether the tool wrote to the device or put an ordinary file in its place.
            EXPECT_TRUE(stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) << path << " is no device now";
            break;
        }
        case Left::kChecked: l.check(path); break;
        }
    }
    // Comparing whole sets catches both a missing file and a stray one, such as a temporary file
    // left behind.
    EXPECT_EQ(Listing(dir), expected);
}

}  // namespace

void RunCase(const Case &c)
{
    SCOPED_TRACE("row " + c.label);
    // Asked before anything is made, since creating a fifo or link could itself fail on a host
    // without them. GTEST_SKIP returns from this function.
    if (std::string why = MissingNeeds(ImpliedNeeds(c)); !why.empty())
        GTEST_SKIP() << why;
    if (c.skipIf)
    {
        std::string reason = c.skipIf();
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }
    TempDir dir;
    for (const Setup &s : c.setup)
    {
        MakeEntry(dir, s);
        // A failed ASSERT in MakeEntry returns only from MakeEntry, so it has to be asked for
        // here; the tool would otherwise run on a half-built folder.
        if (testing::Test::HasFatalFailure())
            return;
    }
    if (c.prepare)
        c.prepare(dir);
    if (testing::Test::HasFatalFailure() || testing::Test::IsSkipped())
        return;

    std::vector<std::string> args;
    // The folder's path is not known until now, so rows carry "{dir}" and it is filled in just
    // before the run.
    for (const std::string &arg : c.args)
        args.push_back(WithDir(arg, dir.path()));
    RunResult r = RunTool(c.tool, args, dir.path(), c.inChild, c.timeoutSeconds);
    ExpectConsole(c, r, dir.path());
    // Runs even if the console check failed, so one failure report shows both sides.
    ExpectLeft(c, dir);
}

Unprivileged FindUser()
{
    Unprivileged user;
    user.root = geteuid() == 0;
    // When not root, the test's own user serves and uid and gid stay 0, unused.
    user.found = !user.root;
    if (user.root)
    {
        struct passwd *pw = getpwnam("nobody");
        if (pw != nullptr)
        {
            user.found = true;
            // Copied out because getpwnam returns storage that a later call may overwrite.
            user.uid = pw->pw_uid;
            user.gid = pw->pw_gid;
        }
    }
    return user;
}

std::function<bool()> DropToUser()
{
    // Looked up here, in the parent, so the hook itself makes only system calls in the child.
    Unprivileged user = FindUser();
    if (!user.root)
        return [] { return true; };
    // The order matters: once setuid has given up root, the groups and the gid can no longer be
    // changed. The chain stops at the first failure. If "nobody" was not found the ids are still
    // 0, so NoUser should be asked first.
    return [user] { return setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0; };
}

std::string NoUser()
{
    // Has the signature that SkipIf takes, so a row can pass it directly.
    return FindUser().found ? "" : "running as root and there is no user 'nobody' to run the tools as";
}

}  // namespace testutil
