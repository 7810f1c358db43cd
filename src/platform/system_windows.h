/*
 * system_windows.h: what the Windows files of the platform share: Win32
 * errors as error numbers, UTF-16 names, file identities, the target of
 * an output as they name it and the interrupt guard of slots.h.
 *
 * Names are UTF-8 inside the tools, as on POSIX systems: the command line
 * is read as UTF-16 and converted, and every file is opened by its UTF-16
 * name, so generated files and file names hold the same bytes as there.
 * Standard output, standard error and every generated file are binary
 * streams: the runtime's text mode would turn each "\n" into "\r\n".
 */
#ifndef PLATFORM_SYSTEM_WINDOWS_H
#define PLATFORM_SYSTEM_WINDOWS_H

#include <cstdio>

#include <windows.h>

/* UTF-16 units of one converted name: a name holds at most 255 bytes, so
   at most 255 units, which leaves room for a temporary file's dot and
   suffix and the terminating NUL. */
enum { WIDE_NAME_SIZE = 1024 };

/* The runtime's error number for the Win32 error dwError. */
void SetErrnoFromWin32(DWORD dwError);

/* The UTF-16 form of the UTF-8 name szName (bytes that are no UTF-8
   become U+FFFD). */
int WidenName(const char *szName, wchar_t *pwszWide);

/* The Win32 handle behind a stream, or INVALID_HANDLE_VALUE. */
HANDLE StreamHandle(FILE *pFile);

/* 1 when the existing file or folder pwszName is a folder. */
int IsFolder(const wchar_t *pwszName);

/* A file's identity: its volume's serial number and its 128-bit file ID
   there (on NTFS the 64-bit file index, widened). A volume of 0 is not
   known: Wine gives none for the standard handles a POSIX parent passed. */
struct FileIdentity
{
    unsigned long long qwVolume;
    unsigned char bId[16];
};

int GetFileIdentity(HANDLE hFile, FileIdentity *pIdentity);

/* The identity of the file or folder pwszName, opened with dwFlags (no
   access is asked for: the identity needs none, and a folder opens only
   with backup semantics). */
int GetNameIdentity(const wchar_t *pwszName, DWORD dwFlags, FileIdentity *pIdentity);

int IsSameIdentity(const FileIdentity *pOne, const FileIdentity *pOther);

/* 1 when the open handle hOpen and the name pwszName are the same file. */
int IsSameFileAs(HANDLE hOpen, const wchar_t *pwszName);

/* The target of an output, by its full name as given. */
struct OutputTarget
{
    wchar_t wszFinalName[WIDE_NAME_SIZE];
    wchar_t wszTempName[WIDE_NAME_SIZE];
    wchar_t wszAsideName[WIDE_NAME_SIZE]; /* the old target while a pair is committed */
    int bAside;
    FileIdentity inPlaceIdentity;
};
#define OUTPUT_TARGET_UNUSED {}

/* The control handler, which runs on a thread of its own, waits on a lock
   while the interrupts are held off: nothing to keep. */
struct InterruptGuard
{
    int nUnused;
};

#endif
