/*
 * Runs programs in child processes, keeps temporary and append-only folders, reads and writes
 * files, and works out CRCs and strtoul results step by step as reference values. Captured output
 * takes one path in Run and CaptureStdout: TempFd makes a nameless file, standard descriptors are
 * pointed at it, and ReadFd rewinds it and reads it back. TempDir and AppendOnly undo their work
 * in their destructors, so an AppendOnly on a folder inside a TempDir has to go away first, or the
 * removal fails.
 */
#include "testutil.h"

#include "texts.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

extern char **environ;

namespace testutil {

std::string ReadFd(int fd)
{
    std::string text;
    char buffer[65536];
    ssize_t n;
    // Whoever wrote through a duplicate of fd shares its file offset, which then stands at the
    // end, so reading without this would give nothing.
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buffer, sizeof(buffer))) > 0)
        text.append(buffer, (size_t)n);
    return text;
}

namespace {

int TempFd()
{
    char name[] = "/tmp/testutil-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    // The file lives on through its descriptor and vanishes when the last one closes, so nothing
    // is left behind even after a crash.
    unlink(name);
    return fd;
}

}  // namespace

std::vector<char *> ArgumentVector(std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

RunResult Run(const std::string &exe, const std::vector<std::string> &args, const std::string &cwd,
              const std::function<bool()> &beforeExec)
{
    // Files rather than pipes: the parent reads only after the child has ended, and a full pipe
    // would block a child with much output for good.
    int outFd = TempFd();
    int errFd = TempFd();
    std::vector<std::string> all;
    all.push_back(exe);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv = ArgumentVector(all);

    RunResult result;
    pid_t pid = fork();
    if (pid == 0)
    {
        int nullFd = open("/dev/null", O_RDONLY);
        dup2(nullFd, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        // Output of beforeExec is already captured here. The child leaves by _exit, so stdio
        // buffers copied by fork are not written a second time.
        if (beforeExec && !beforeExec())
            _exit(125);
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        execvp(exe.c_str(), argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // An exit code stays as it is, while a child killed by signal 9 gives 1009, clear of the 0 to
    // 255 range. 125 to 127 can come from the steps above as well as from the program.
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.status = 1000 + WTERMSIG(wstatus);
    result.out = ReadFd(outFd);
    result.err = ReadFd(errFd);
    close(outFd);
    close(errFd);
    return result;
}

std::string MakeTempFolder(const std::string &prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) != nullptr ? name.data() : "";
}

TempDir::TempDir() : m_path(MakeTempFolder("ostrel-test-"))
{
    if (m_path.empty())
        throw std::runtime_error("mkdtemp failed");
}

TempDir::~TempDir()
{
    // Failures go to ec, since an exception leaving a destructor would end the program. The walk
    // adds rights to a folder before stepping into it and passes over symbolic links, whose
    // targets may lie outside.
    std::error_code ec;
    // Make everything removable again (tests may take permissions away).
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

AppendOnly::AppendOnly(const std::string &folder)
{
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
    m_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // The flags are read first and written back with one bit added, so the folder's other flags
    // survive.
    int flags = 0;
    if (m_fd < 0 || ioctl(m_fd, FS_IOC_GETFLAGS, &flags) != 0)
        reason = std::string("the file system keeps no inode flags here: ") + strerror(errno);
    else if (flags |= FS_APPEND_FL, ioctl(m_fd, FS_IOC_SETFLAGS, &flags) != 0)
        reason = std::string("a folder cannot be made append-only here (needs root): ") + strerror(errno);
    else
        m_set = true;
#else
    (void)folder;
    reason = "append-only folders are a Linux feature";
#endif
}

AppendOnly::~AppendOnly()
{
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
    int flags = 0;
    if (m_set && ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0)
    {
        flags &= ~FS_APPEND_FL;
        ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
    }
#endif
    if (m_fd >= 0)
        close(m_fd);
}

std::set<std::string> ListFolder(const std::string &folder, int atFd)
{
    std::set<std::string> names;
    int fd = openat(atFd, folder.c_str(), O_RDONLY | O_DIRECTORY);
    DIR *dir = fd < 0 ? nullptr : fdopendir(fd);
    if (dir == nullptr)
    {
        // fdopendir takes over fd on success, and closedir then closes it; only after its failure
        // is fd still ours to close.
        if (fd >= 0)
            close(fd);
        return names;
    }
    while (struct dirent *entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.insert(entry->d_name);
    closedir(dir);
    return names;
}

bool FileExists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string Bytes(const std::vector<unsigned char> &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string Format(const char *format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

uint32_t Reflect(uint32_t value, unsigned width)
{
    uint32_t result = 0;
    for (unsigned i = 0; i < width; i++)
        if (value & (1u << i))
            result |= 1u << (width - 1 - i);
    return result;
}

uint32_t BitwiseCrc(unsigned width, uint32_t poly, uint32_t start, bool reflected,
                    const unsigned char *data, size_t length)
{
    const uint64_t mask = WidthMask(width);
    const uint64_t top = 1ull << (width - 1);
    uint64_t reg = start & mask;
    if (reflected)
    {
        // Reflected: the register is kept in reversed form, bits leave at bit 0.
        uint64_t rpoly = Reflect(poly & (uint32_t)mask, width);
        reg = Reflect((uint32_t)reg, width);
        for (size_t n = 0; n < length; n++)
        {
            // Bits go in lowest first, so a byte can be mixed in whole. From a zero register, 0x80
            // shifts down to 1 in seven steps and the eighth leaves rpoly itself.
            reg ^= data[n];
            for (int bit = 0; bit < 8; bit++)
                reg = (reg & 1) ? (reg >> 1) ^ rpoly : reg >> 1;
        }
    }
    else
    {
        // Normal: feed each data bit, most significant first, at the top.
        for (size_t n = 0; n < length; n++)
        {
            for (int bit = 7; bit >= 0; bit--)
            {
                bool in = ((data[n] >> bit) & 1) != 0;
                bool out = (reg & top) != 0;
                reg = (reg << 1) & mask;
                // The polynomial goes in when the data bit and the bit shifted out differ. With
                // width 8, poly 0x07 and a zero register, byte 0x01 leaves 0 for seven bits and
                // 0x07 after the last.
                if (in != out)
                    reg ^= poly & mask;
            }
        }
    }
    return (uint32_t)(reg & mask);
}

std::string CaptureStdout(void (*fn)())
{
    int tempFd = TempFd();
    // Text buffered before the switch belongs to the old output; the flush after fn likewise sends
    // its text to the file before descriptor 1 is put back.
    fflush(stdout);
    int savedFd = dup(1);
    dup2(tempFd, 1);
    fn();
    fflush(stdout);
    dup2(savedFd, 1);
    close(savedFd);
    std::string text = ReadFd(tempFd);
    close(tempFd);
    return text;
}

static int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

Strtoul32Result Strtoul32(const std::string &text)
{
    Strtoul32Result result;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        i++;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    unsigned base = 10;
    // The prefix counts only with a hexadecimal digit after it: "0xg" is read as octal 0 with end
    // at 1, before the x.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        DigitValue(text[i + 2]) < 16)
    {
        base = 16;
        i += 2;
    }
    else if (i < text.size() && text[i] == '0')
        base = 8;

    uint64_t magnitude = 0;
    size_t digits = 0;
    for (; i < text.size() && DigitValue(text[i]) < (int)base; i++, digits++)
    {
        magnitude = magnitude * base + (unsigned)DigitValue(text[i]);
        if (magnitude > 0xFFFFFFFFull)
        {
            // The digits are still read to their end, so end lies past all of them; one more step
            // from 2^32 stays far below 2^64.
            result.range = true;
            magnitude = 0x100000000ull;  // stays too big, cannot overflow
        }
    }
    if (digits == 0)
        return result;
    result.end = i;
    // A range error wins over the sign. "-1" gives 2^32 - 1, and "-0" gives 2^32, which the cast
    // cuts to 0.
    if (result.range)
        result.value = 0xFFFFFFFFu;
    else
        result.value = negative ? (uint32_t)(0x100000000ull - magnitude) : (uint32_t)magnitude;
    return result;
}

bool CompileC(const std::vector<std::string> &sources, const std::string &exe, std::string *messages)
{
    std::string command = "cc -std=c99 -Wall -Wextra -Werror -o '" + exe + "'";
    for (auto &s : sources)
        command += " '" + s + "'";
    command += " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        text.append(buffer, n);
    int status = pclose(pipe);
    if (messages)
        *messages = text;
    return status == 0;
}

}  // namespace testutil

namespace testutil {

std::string RandomBytes(size_t length, unsigned seed)
{
    std::mt19937 random(seed);
    std::string data(length, '\0');
    // The mt19937 sequence is fixed by the C++ standard, so a seed gives the same bytes with every
    // library; each byte is the low 8 bits of one output.
    for (char &b : data)
        b = (char)random();
    return data;
}

std::string TestNameOf(const std::string &text)
{
    std::string name = text;
    // The cast matters because isalnum is undefined for negative char values.
    for (char &ch : name)
        if (!std::isalnum((unsigned char)ch))
            ch = '_';
    return name;
}

}  // namespace testutil
