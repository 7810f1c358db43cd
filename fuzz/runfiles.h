// runfiles.h: what the whole-run fuzz targets share: a folder of their
// own under TMPDIR for the files a run reads and writes, standard output
// (the program's console) in a file there, emptied before each run, the
// keys both programs take for their text files (-hn, -le, -cs) drawn and
// put on the command line, --version alone in its place now and then, and
// the reading of the line ends -le chooses.
#ifndef FUZZ_RUNFILES_H
#define FUZZ_RUNFILES_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "testutil.h"

// A broken expectation: the fuzzer reports the input.
inline void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

inline std::string g_runFolder;
inline std::string g_runConsole;                // where the program's console goes
inline std::vector<std::string> g_runFiles;     // removed with the folder at exit

inline void RemoveRunFolder()
{
    for (const std::string &file : g_runFiles)
        remove(file.c_str());
    remove(g_runConsole.c_str());
    rmdir(g_runFolder.c_str());
}

// Makes the folder, sends standard output into its console file (the
// fuzzer reports on standard error) and removes it all at exit.
inline void MakeRunFolder()
{
    const char *szTemp = getenv("TMPDIR");
    std::string pattern = std::string(szTemp != nullptr && *szTemp != '\0' ? szTemp : "/tmp") + "/ostrel-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        abort();
    g_runFolder = pattern;
    g_runConsole = g_runFolder + "/console.txt";
    int consoleFd = open(g_runConsole.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (consoleFd < 0 || dup2(consoleFd, STDOUT_FILENO) < 0)
        abort();
    close(consoleFd);
    atexit(RemoveRunFolder);
}

// The path of the file name in the folder.
inline std::string RunFile(const char *name)
{
    g_runFiles.push_back(g_runFolder + "/" + name);
    return g_runFiles.back();
}

// Empties the console file, before a run.
inline void ClearConsole()
{
    fflush(stdout);
    Check(ftruncate(STDOUT_FILENO, 0) == 0 && lseek(STDOUT_FILENO, 0, SEEK_SET) == 0);
}

// The words of -le, by the drawn number (0: not given).
const char *const kLineEndWords[] = {"", "cr", "lf", "crlf"};

// The text keys as drawn: -hn (the header given), -le (0 not given, else
// kLineEndWords), -cs (0 not given, 1 classic, 2 iso); version: the
// command line is "--version" alone instead.
struct TextKeys
{
    bool header;
    int lineEnds;
    int cStyle;
    bool version;
};

inline TextKeys DrawTextKeys(FuzzedDataProvider &fdp)
{
    TextKeys keys;
    keys.header = fdp.ConsumeBool();
    keys.lineEnds = fdp.ConsumeIntegralInRange<int>(0, 3);
    keys.cStyle = fdp.ConsumeIntegralInRange<int>(0, 2);
    keys.version = fdp.ConsumeIntegralInRange<int>(0, 31) == 0;
    return keys;
}

// Runs the program (run, the tool's name tool) with args and the text keys
// (the header named header), or --version alone, its console emptied
// first; its exit status. The version's answer is checked here: the name,
// a blank, the build's version and LF; any other run's console, which
// -le does not touch, ends each line in CR LF (or CR, for progress).
inline int RunWithTextKeys(int (*run)(int, char **), const char *tool, std::vector<std::string> args,
                           const TextKeys &keys, const std::string &header)
{
    if (keys.header)
        args.insert(args.end(), {"-hn", header});
    if (keys.lineEnds != 0)
        args.insert(args.end(), {"-le", kLineEndWords[keys.lineEnds]});
    if (keys.cStyle != 0)
        args.insert(args.end(), {"-cs", keys.cStyle == 2 ? "iso" : "classic"});
    if (keys.version)
        args = {tool, "--version"};
    std::vector<char *> argv = testutil::ArgumentVector(args);
    ClearConsole();
    int status = run((int)args.size(), argv.data());
    fflush(stdout);
    std::string console = testutil::ReadFile(g_runConsole);
    if (keys.version)
        Check(status == 0 && console == std::string(tool) + " " FUZZ_VERSION_TEXT "\n");
    else
        for (size_t at = console.find('\n'); at != std::string::npos; at = console.find('\n', at + 1))
            Check(at > 0 && console[at - 1] == '\r');
    return status;
}

// The text as the program made it, each line ending in own, from the file
// written with the line ends of -le drawn as ends (1 CR, 2 LF, 3 CR LF):
// every CR and LF there must be part of a chosen line end. Without -le the
// file is the text itself.
inline bool UndoLineEnds(const std::string &written, int ends, const std::string &own, std::string *text)
{
    if (ends == 0)
    {
        *text = written;
        return true;
    }
    const std::string chosen = ends == 1 ? "\r" : ends == 2 ? "\n" : "\r\n";
    text->clear();
    for (size_t i = 0; i < written.size();)
    {
        if (written.compare(i, chosen.size(), chosen) == 0)
        {
            *text += own;
            i += chosen.size();
        }
        else if (written[i] == '\r' || written[i] == '\n')
            return false;
        else
            *text += written[i++];
    }
    return true;
}

// The header at path, its line ends put back to its own LF: every line
// end as -le chose, the last line the include guard's "#endif".
inline bool ReadHeader(const std::string &path, int ends, std::string *text)
{
    const std::string guardEnd = "\n#endif\n";
    return UndoLineEnds(testutil::ReadFile(path), ends, "\n", text) && text->size() >= guardEnd.size() &&
           text->compare(text->size() - guardEnd.size(), guardEnd.size(), guardEnd) == 0;
}

#endif
