// Helpers shared by the test programs: running a built tool with captured
// output, temporary folders, file access and a bit-at-a-time CRC reference.
#ifndef TESTS_SUPPORT_TESTUTIL_H
#define TESTS_SUPPORT_TESTUTIL_H

#include <fcntl.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace testutil {

struct RunResult
{
    std::string out;  // standard output
    std::string err;  // standard error
    int status = -1;  // exit status 0..255, or 1000 + signal when killed
};

// The argument vector of a program run: a pointer to each of args (which
// must outlive it unchanged), then a null pointer.
std::vector<char *> ArgumentVector(std::vector<std::string> &args);

// Runs exe (searched on PATH when it has no slash) with args (argv[0] is exe)
// in folder cwd, with no standard input.
// beforeExec, when given, runs in the child before it changes to cwd (to
// drop privileges or set limits); returning false ends the child with 125.
RunResult Run(const std::string &exe, const std::vector<std::string> &args, const std::string &cwd,
              const std::function<bool()> &beforeExec = {});

// Makes a fresh folder under the system's temporary folder, its name
// starting with prefix: its path, or "" when it cannot be made.
std::string MakeTempFolder(const std::string &prefix);

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes away.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return m_path; }
    std::string operator/(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Makes a folder append-only (chattr +a) for as long as it lives, and
// ordinary again after, so that the test's folder can be removed. reason
// says why it could not be set ("" when it is set: it needs root and a
// file system with inode flags).
class AppendOnly
{
public:
    explicit AppendOnly(const std::string &folder);
    ~AppendOnly();
    AppendOnly(const AppendOnly &) = delete;
    AppendOnly &operator=(const AppendOnly &) = delete;
    std::string reason;

private:
    int m_fd = -1;
    bool m_set = false;
};

// The names in a folder, "." and ".." left out; none when it cannot be
// read. A relative folder is taken from the folder open as atFd (the
// working folder by default): ListFolder(".", fd) lists the folder open as
// fd, however long its path.
std::set<std::string> ListFolder(const std::string &folder, int atFd = AT_FDCWD);

bool FileExists(const std::string &path);
// Everything in the file open as fd, read from its start.
std::string ReadFd(int fd);
std::string ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::string &content);
std::string Bytes(const std::vector<unsigned char> &bytes);

// length pseudo-random bytes from a fixed seed (std::mt19937).
std::string RandomBytes(size_t length, unsigned seed);

// text with every byte but ASCII letters and digits as "_": a test name.
std::string TestNameOf(const std::string &text);

// printf into a string (up to 511 characters).
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The low width bits of value in reverse order (bit i to bit width-1-i).
uint32_t Reflect(uint32_t value, unsigned width);

// The model's register after running data through it bit by bit from
// start (given in normal form, reflected here for reflected models): the
// same form CRC_Update gives, masked to the width, with no final XOR.
uint32_t BitwiseCrc(unsigned width, uint32_t poly, uint32_t start, bool reflected,
                    const unsigned char *data, size_t length);

// Runs fn in this process and returns what it wrote to standard output
// (file descriptor 1 is pointed at a temporary file meanwhile).
std::string CaptureStdout(void (*fn)());

// What strtoul(text, &end, 0) gives where unsigned long is 32 bits wide,
// worked out character by character from the C standard's rules: leading
// white space, an optional sign, 0x/0X then hexadecimal digits, else a
// leading 0 then octal digits, else decimal digits. With no digits nothing
// is converted (value 0, end 0). A magnitude above 2^32 - 1 is a range
// error (value 2^32 - 1); a minus sign negates modulo 2^32.
struct Strtoul32Result
{
    uint32_t value = 0;
    size_t end = 0;      // characters used
    bool range = false;  // ERANGE
};
Strtoul32Result Strtoul32(const std::string &text);

// Compiles C sources with the system C compiler (-Wall -Wextra -Werror) into
// exe; returns the compiler's messages, empty on success ("" ok).
bool CompileC(const std::vector<std::string> &sources, const std::string &exe, std::string *messages);

}  // namespace testutil

#endif
