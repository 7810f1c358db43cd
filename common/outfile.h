/*
 * outfile.h: the output-file pieces both tools share: the sequence that
 * creates the generated file, announces and writes its parts and finishes
 * it.
 */
#ifndef COMMON_OUTFILE_H
#define COMMON_OUTFILE_H

#include <cstddef>
#include <cstdio>

/* One part of a generated file: the console line that announces it and
   the writer that produces it. */
struct FilePart
{
    const char *szAnnounce;
    int (*pfnMake)();
};

/*
 * Refuses a target that is the console's own file (a regular file or a
 * pipe that standard output or error is), then creates the output szName
 * into *ppFile, announces and writes the parts in order, stopping at the
 * first failing writer, then finishes the file and prints "Complete!" only
 * when everything reached it and the output was made final under its
 * name. 1 on success, 0 with the error number set (cleared after the
 * program's own refusal); the file, when it was opened, is left in *ppFile
 * for the end of the run to close (and remove after a failure).
 */
int WriteOutputFile(const char *szName, FILE **ppFile, const FilePart *pParts, size_t nParts);

#endif
