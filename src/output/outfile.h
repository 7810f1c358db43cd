/*
 * outfile.h: the output-file pieces both tools share: the sequence that
 * creates the generated file (and the header beside it, with -hn),
 * announces and writes its parts and makes both final.
 */
#ifndef OUTPUT_OUTFILE_H
#define OUTPUT_OUTFILE_H

#include <cstddef>
#include <cstdio>

#include "gentext/gentext.h"

/* One part of a generated file: the console line that announces it and
   the writer that produces it from the run's own state (the context that
   WriteOutputFile passes on). */
struct FilePart
{
    const char *szAnnounce;
    int (*pfnMake)(void *pContext);
};

/* The header a run writes beside its generated file (-hn). */
struct HeaderFile
{
    const char *szName;        /* as typed; empty: no header */
    FILE **ppFile;             /* where it is held open until the end of the run */
    FILE *pSourceFile;         /* the open file it must not be, or null */
    const char *szOutputKind;  /* the generated file in the refusal: "target", "unit" */
    int (*pfnMakeText)(void *pContext, TextBuffer *pText); /* the whole header text, from the run's state */
    const char *szArrayName;    /* the array it declares (-an) */
    const char *szFunctionName; /* the function it declares (pellik -fn), or null */
};

/* The stage's "-File name: " line for the generated file and, with a
   header, the "-Header file: " line right after it. */
void AnnounceOutput(const char *szName, const HeaderFile *pHeader);

/*
 * Refuses a target that is the console's own file (a regular file or a
 * pipe that standard output or error is), and a header that is the source,
 * the generated file (by what the system resolves both names to) or the
 * console's own file; then creates the output szName into *ppFile (and the
 * header; a file written in place is not touched before both are open),
 * announces and writes the parts in order, stopping at the first
 * failing writer, writes the header where its text differs from the file
 * there (an unchanged header keeps its file and time, also one written in
 * place), and makes them final as a pair: the header first, then the
 * generated file, the header's old file put back where the generated
 * file's rename fails. "Complete!" follows only when both are final. 1 on
 * success, 0 with the error number set (cleared after the program's own
 * refusal); the files still open are left in *ppFile and the header's
 * slot for the end of the run to close (and remove after a failure).
 * pContext, the run's own state, is passed to each part's writer and to
 * the header's text maker. The program's own refusals are reported here,
 * each under the file it concerns; after a failed C library call that
 * file (the generated file, the header, or the one a failed part's writer
 * noted there itself) is noted in *pszFailedFile, null until then, for the
 * report at the end of the run.
 */
int WriteOutputFile(const char *szName, FILE **ppFile, const FilePart *pParts, size_t nParts,
                    const HeaderFile *pHeader, void *pContext, const char **pszFailedFile);

#endif
