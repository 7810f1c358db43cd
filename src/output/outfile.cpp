/*
 * outfile.cpp: creating, writing and finishing a generated file and its
 * header.
 */
#include "output/outfile.h"

#include <cerrno>
#include <cstring>

#include "console/console.h"
#include "platform/platform.h"

/* A header is a few KiB at the most: names of 255 characters and a prefix
   of as many, a dozen times. */
static char g_chHeaderText[32768];

void AnnounceOutput(const char *szName, const HeaderFile *pHeader)
{
    ConsoleText("-File name: %s\r\n", szName);
    if (pHeader->szName[0] != '\0')
        ConsoleText("-Header file: %s\r\n", pHeader->szName);
}

/* Refuses an array or function name that is a macro name of the header
   (its include guard or a value macro), which the preprocessor would put
   in the name's place: the header's own text is the list. */
static int CheckHeaderNames(const HeaderFile *pHeader, const TextBuffer *pText)
{
    if (HeaderDefines(pText, pHeader->szArrayName))
        return FailCheck(pHeader->szName, "-Program error: Array name is a macro name of the header!\r\n");
    if (pHeader->szFunctionName != nullptr && HeaderDefines(pText, pHeader->szFunctionName))
        return FailCheck(pHeader->szName, "-Program error: Function name is a macro name of the header!\r\n");
    return 1;
}

/* The header's own checks, after those of the generated file, each
   failure reported under the header's name; the header's text is made
   into *pText here, once, from the run's state pContext, for the name
   check and for the writing. */
static int CheckHeader(const HeaderFile *pHeader, const char *szName, void *pContext, TextBuffer *pText)
{
    const char *szHeader = pHeader->szName;
    if (pHeader->pSourceFile != nullptr && PLAT_IsSameFile(pHeader->pSourceFile, szHeader))
        return FailCheck(szHeader, "-Program error: Header file is the same as the source file!\r\n");
    if (PLAT_IsSameOutput(szHeader, szName))
        return FailCheck(szHeader, "-Program error: Header file is the same as the %s file!\r\n",
                         pHeader->szOutputKind);
    if (PLAT_IsConsoleFile(szHeader))
        return FailCheck(szHeader, "-Program error: Header file is the console!\r\n");
    /* The text is made with line feeds, which the name check reads, then
       given the line ends the run asks for. */
    int bMade = pHeader->pfnMakeText(pContext, pText);
    if (bMade && !CheckHeaderNames(pHeader, pText))
        return 0;
    if (!bMade || !SetBufferLineEnds(pText))
        return FailCheck(szHeader, "-Program internal error: The header text is too long!\r\n");
    return 1;
}

/* 1 when the file szName is a regular file holding exactly the nLength
   bytes of pText. Only a file that measures that long is read, so that
   nothing waits on a FIFO. Leaves the error number as it was. */
static int HoldsText(const char *szName, const char *pText, size_t nLength)
{
    int nSavedErrno = errno;
    FILE *pExisting = nullptr;
    unsigned long long qwSize = 0;
    int bSame = 0;
    if (PLAT_OpenSource(szName, &pExisting))
    {
        if (PLAT_MeasureSource(pExisting, &qwSize) && qwSize == nLength)
        {
            char chBlock[4096];
            size_t nDone = 0, nRead = 0;
            bSame = 1;
            while (bSame && (nRead = fread(chBlock, 1, sizeof(chBlock), pExisting)) > 0)
            {
                bSame = nDone + nRead <= nLength && memcmp(chBlock, pText + nDone, nRead) == 0;
                nDone += nRead;
            }
            bSame = bSame && !ferror(pExisting) && nDone == nLength;
        }
        fclose(pExisting);
    }
    errno = nSavedErrno;
    return bSame;
}

/* Says which file a good step meant to remove and could not (the old
   header's second name, the unchanged header's discarded new copy): it is
   left beside the header, named by the header's folder as typed and its
   own name. Neither the run's result nor the error number changes. */
static void WarnLeftover(const char *szHeaderName)
{
    const char *szLeftover = nullptr;
    int nError = 0, nSavedErrno = errno;
    if (!PLAT_TakeLeftover(&szLeftover, &nError))
        return;
    int nFolder = (int)(PLAT_FileNamePart(szHeaderName) - szHeaderName);
    ConsoleText("-Warning: Could not remove %.*s%s!\r\n", nFolder, szHeaderName, szLeftover);
    ConsoleWarning("could not remove %.*s%s: System error %d: %s", nFolder, szHeaderName, szLeftover, nError,
                   strerror(nError));
    errno = nSavedErrno;
}

/* Writes the header where its text changed (*pbChanged 1), through to the
   disk; an unchanged header (*pbChanged 0) is compared before anything is
   written, so that the file there, also one written in place, is left
   alone with its time, and its new copy is discarded. A header that
   cannot be read for the comparison counts as changed. */
static int FinishHeader(const HeaderFile *pHeader, const TextBuffer *pText, int *pbChanged)
{
    *pbChanged = 0;
    if (HoldsText(pHeader->szName, pText->pText, pText->nLength))
    {
        FILE *pFile = *pHeader->ppFile;
        *pHeader->ppFile = nullptr;
        int bClosed = PLAT_CloseOutput(pFile, 1);
        WarnLeftover(pHeader->szName);
        return bClosed;
    }
    *pbChanged = 1;
    return PLAT_StartOutput(*pHeader->ppFile) && WriteBytes(*pHeader->ppFile, pText->pText, pText->nLength) &&
           PLAT_SyncOutput(*pHeader->ppFile);
}

/* Notes szFile as the file a failed C library call concerns, for the
   run's report at its end, and returns 0. */
static int FailsOn(const char **pszFailedFile, const char *szFile)
{
    *pszFailedFile = szFile;
    return 0;
}

/* Makes the changed header and the generated file final together (the
   header's rename undone where the generated file's fails); the failure
   is noted under the file whose step failed, and a header that could not
   be put back is reported under its own name first. */
static int CommitWithHeader(const char *szName, FILE **ppFile, const HeaderFile *pHeader,
                            const char **pszFailedFile)
{
    PairFailure failure;
    if (PLAT_CommitPair(*pHeader->ppFile, *ppFile, &failure))
    {
        WarnLeftover(pHeader->szName);
        return 1;
    }
    if (failure.nFailed == PAIR_SAME_TARGET)
        return FailCheck(pHeader->szName, "-Program error: Header file is the same as the %s file!\r\n",
                         pHeader->szOutputKind);
    int nError = errno;
    if (failure.nPutBackError != 0)
    {
        fflush(stdout);
        ReportSystemError(pHeader->szName, failure.nPutBackError);
    }
    errno = nError;
    return FailsOn(pszFailedFile, failure.nFailed == PAIR_SECOND_FAILED ? szName : pHeader->szName);
}

/* Creates the generated file and the header (deferred: a file written in
   place keeps every byte and its time until every output of the run is
   open, so that a header that cannot be created leaves the old C file as
   it was, not emptied), readies the generated file and writes its parts.
   A failure is noted under the file it concerns: the generated file for
   a failed part, unless its writer failed on another file (the
   converter's source) and noted that one itself. */
static int WriteParts(const char *szName, FILE **ppFile, const FilePart *pParts, size_t nParts,
                      const HeaderFile *pHeader, void *pContext, const char **pszFailedFile)
{
    if (!PLAT_CreateDeferredOutput(szName, ppFile))
        return FailsOn(pszFailedFile, szName);
    if (pHeader->szName[0] != '\0' && !PLAT_CreateDeferredOutput(pHeader->szName, pHeader->ppFile))
        return FailsOn(pszFailedFile, pHeader->szName);
    if (!PLAT_StartOutput(*ppFile))
        return FailsOn(pszFailedFile, szName);
    for (size_t i = 0; i < nParts; i++)
    {
        ConsoleText("%s", pParts[i].szAnnounce);
        if (!pParts[i].pfnMake(pContext))
            return *pszFailedFile != nullptr ? 0 : FailsOn(pszFailedFile, szName);
    }
    return 1;
}

int WriteOutputFile(const char *szName, FILE **ppFile, const FilePart *pParts, size_t nParts,
                    const HeaderFile *pHeader, void *pContext, const char **pszFailedFile)
{
    int bHeader = pHeader->szName[0] != '\0';
    /* Console text would land in the file, or replacing the file would
       cut the console off from what the caller reads. */
    if (PLAT_IsConsoleFile(szName))
        return FailCheck(szName, "-Program error: Target file is the console!\r\n");
    TextBuffer headerText = {g_chHeaderText, sizeof(g_chHeaderText), 0};
    if ((bHeader && !CheckHeader(pHeader, szName, pContext, &headerText)) ||
        !WriteParts(szName, ppFile, pParts, nParts, pHeader, pContext, pszFailedFile))
        return 0;
    /* Both outputs are flushed, synced and closed before either is
       renamed, and renamed as a pair: no failure of one leaves the other
       replaced. */
    int bHeaderChanged = 0;
    if (!PLAT_SyncOutput(*ppFile))
        return FailsOn(pszFailedFile, szName);
    if (bHeader && !FinishHeader(pHeader, &headerText, &bHeaderChanged))
        return FailsOn(pszFailedFile, pHeader->szName);
    if (bHeaderChanged && !CommitWithHeader(szName, ppFile, pHeader, pszFailedFile))
        return 0;
    if (!bHeaderChanged && !PLAT_CommitOutput(*ppFile))
        return FailsOn(pszFailedFile, szName);
    ConsoleText("\r\nComplete!\r\n");
    return 1;
}
