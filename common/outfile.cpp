/*
 * outfile.cpp: creating, writing and finishing a generated file.
 */
#include "outfile.h"

#include <cerrno>

#include "console.h"
#include "platform.h"

/* Flushes an output file and checks its error state: 1 when everything
   written so far reached the file, 0 with the error number set otherwise. */
static int FinishOutputFile(FILE *pFile)
{
    if (fflush(pFile) != 0)
        return 0;
    if (ferror(pFile))
    {
        if (errno == 0)
            errno = EIO;
        return 0;
    }
    return 1;
}

int WriteOutputFile(const char *szName, FILE **ppFile, const FilePart *pParts, size_t nParts)
{
    /* Console text would land in the file, or replacing the file would
       cut the console off from what the caller reads. */
    if (PLAT_IsConsoleFile(szName))
        return FailCheck("-Program error: Target file is the console!\r\n");
    if (!PLAT_CreateOutput(szName, ppFile))
        return 0;
    for (size_t i = 0; i < nParts; i++)
    {
        printf("%s", pParts[i].szAnnounce);
        if (!pParts[i].pfnMake())
            return 0;
    }
    if (!FinishOutputFile(*ppFile) || !PLAT_CommitOutput(*ppFile))
        return 0;
    printf("\r\nComplete!\r\n");
    return 1;
}
