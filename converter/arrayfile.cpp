/*
 * arrayfile.cpp: the converter's source stage (open, measure, lay out) and
 * target stage (the generated C array file).
 */
#include "ostrel.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gentext.h"
#include "rowtext.h"
#include "runend.h"

FILE *pSourceFile;
FILE *pTargetFile;
uint32_t dwSourceSize;
uint32_t dwCrcBytes;
uint32_t dwDataSize;
uint32_t dwCrcValue;

/* The data area is produced a block of whole rows at a time: the source
   bytes and fill of the block, the text of its rows and the progress
   reports of its rows. Nothing here grows with the file. */
enum
{
    BLOCK_BYTES = 16384,
    ROW_TEXT_EXTRA = 2,      /* "\r\t" before each row */
    PROGRESS_TEXT_SIZE = 16, /* "\r-100% Ready" and its NUL fit */
};
static unsigned char g_bBlockData[BLOCK_BYTES];
static char g_chBlockText[BLOCK_BYTES * HEX_ITEM_TEXT + BLOCK_BYTES * ROW_TEXT_EXTRA];
static char g_chBlockProgress[BLOCK_BYTES * PROGRESS_TEXT_SIZE];

/* Opens szName for binary reading without waiting: opening a FIFO that has
   no writer would block for good, so the open does not wait and the seek
   that measures the source then fails on it (ESPIPE). Reads wait as usual. */
static int OpenForReading(const char *szName, FILE **ppFile)
{
    *ppFile = nullptr;
    int nFd = open(szName, O_RDONLY | O_NONBLOCK);
    if (nFd < 0)
        return 0;
    int nFlags = fcntl(nFd, F_GETFL);
    if (nFlags != -1 && fcntl(nFd, F_SETFL, nFlags & ~O_NONBLOCK) != -1)
        *ppFile = fdopen(nFd, "rb");
    if (*ppFile != nullptr)
        return 1;
    int nSavedErrno = errno;
    close(nFd);
    errno = nSavedErrno;
    return 0;
}

int OpenSourceFile()
{
    printf("\r\nOpen source file...\r\n");
    if (szSourceName[0] == '\0')
        return FailCheck(" -Program error: Missing source file name!\r\n");
    printf("-File name: %s\r\n", szSourceName);

    if (!OpenForReading(szSourceName, &pSourceFile))
        return 0;
    struct stat sourceStat;
    if (fstat(fileno(pSourceFile), &sourceStat) != 0)
        return 0;
    if (S_ISDIR(sourceStat.st_mode))
    {
        errno = EISDIR;
        return 0;
    }
    if (fseeko(pSourceFile, 0, SEEK_END) != 0)
        return 0;
    off_t nEnd = ftello(pSourceFile);
    if (nEnd < 0)
        return 0;
    rewind(pSourceFile);

    dwCrcBytes = pCrcModel != nullptr ? pCrcModel->bWidth / 8 : 0;
    if ((unsigned long long)nEnd + dwCrcBytes > 0xFFFFFFFFull)
        return FailCheck("-Program error: Source file is too big!\r\n");
    dwSourceSize = (uint32_t)nEnd;
    printf("-File size %u bytes\r\n", (unsigned)dwSourceSize);

    if (dwArraySize == 0)
    {
        dwDataSize = dwSourceSize;
        printf("-Array size %u bytes\r\n", (unsigned)(dwSourceSize + dwCrcBytes));
        return 1;
    }
    if (dwArraySize < dwSourceSize)
        return FailCheck("-Program error: Specified size (%u bytes) of the array is less than the size of the source!\r\n",
                         (unsigned)dwArraySize);
    if (dwArraySize - dwSourceSize < dwCrcBytes)
        return FailCheck("-Program error: No room for CRC value!\r\n");
    dwDataSize = dwArraySize - dwCrcBytes;
    printf("-Additional size: %u bytes ", (unsigned)(dwDataSize - dwSourceSize));
    printf("will be filled with the value 0x%02X\r\n", (unsigned)bFillValue);
    printf("-Array size %u bytes\r\n", (unsigned)dwArraySize);
    return 1;
}

int CreateTargetFile()
{
    printf("\r\nCreate target file...\r\n");
    if (szTargetName[0] == '\0')
    {
        printf("-Warning: Missing target file name! Create as source name...\r\n");
        CopyName(szTargetName, szSourceName);
        size_t nLength = strlen(szTargetName);
        if (nLength >= NAME_SIZE - 2)
            return FailCheck("-Program error: File name very big!\r\n");
        memcpy(szTargetName + nLength, ".c", 3);
    }
    printf("-File name: %s\r\n", szTargetName);
    if (IsSameFile(pSourceFile, szTargetName))
        return FailCheck("-Program error: Target file is the same as the source file!\r\n");

    pTargetFile = fopen(szTargetName, "w");
    if (pTargetFile == nullptr)
        return 0;

    static const FilePart parts[] = {
        {"-Make header text...\r\n", MakeHeaderText},
        {"-Make array text...\r\n", MakeArrayText},
        {"-Make end of file text...\r\n", MakeEndOfFileText},
    };
    return WriteFileParts(pTargetFile, parts, sizeof(parts) / sizeof(parts[0]));
}

int MakeHeaderText()
{
    uint32_t dwTotalSize = dwDataSize + dwCrcBytes;
    int bFilled = dwSourceSize < dwDataSize;

    if (!WriteFileBlockStart(pTargetFile, szTargetName, "ostrel") || !WriteCommentClose(pTargetFile) ||
        !WriteText(pTargetFile, "\r") || !WriteCommentOpen(pTargetFile) ||
        !WriteText(pTargetFile, "Array name: %s;\r", szArrayName))
        return 0;
    if (bFilled && !WriteText(pTargetFile, "Usable size: %u bytes;\r", (unsigned)dwSourceSize))
        return 0;
    if (!WriteText(pTargetFile, "Total size: %u bytes;\r", (unsigned)dwTotalSize))
        return 0;
    if (bFilled && !WriteText(pTargetFile, "Unused space fill value: 0x%02X;\r", (unsigned)bFillValue))
        return 0;
    if (pCrcModel != nullptr && (!WriteText(pTargetFile, "CRC method: %s;\r", pCrcModel->szName) ||
                                 !WriteText(pTargetFile, "CRC ini value: 0x%X;\r", (unsigned)dwCrcIni)))
        return 0;
    return WriteCommentClose(pTargetFile) &&
           WriteText(pTargetFile, "unsigned char %s[%u] = \r{\r", szArrayName, (unsigned)dwTotalSize);
}

/* Fills the block with the next source bytes, then fill bytes once the
   source has ended. Reads no more than the size the source stage measured.
   0 on a read error, with the error number set. */
static int ReadBlock(uint32_t dwBlockBytes, uint32_t *pdwSourceLeft)
{
    uint32_t dwFromSource = 0;
    if (*pdwSourceLeft > 0)
    {
        uint32_t dwWanted = dwBlockBytes < *pdwSourceLeft ? dwBlockBytes : *pdwSourceLeft;
        dwFromSource = (uint32_t)fread(g_bBlockData, 1, dwWanted, pSourceFile);
        if (ferror(pSourceFile))
        {
            if (errno == 0)
                errno = EIO;
            return 0;
        }
        /* A short read ends the source: the rest is fill. */
        *pdwSourceLeft = dwFromSource < dwWanted ? 0 : *pdwSourceLeft - dwFromSource;
    }
    memset(g_bBlockData + dwFromSource, bFillValue, dwBlockBytes - dwFromSource);
    return 1;
}

/* Tracks the "\r-%d%% Ready" report written after each row; the text is
   formatted again only when the percentage changes. */
struct Progress
{
    char szText[PROGRESS_TEXT_SIZE];
    size_t nLength;
    unsigned long long qwNextChange; /* bytes written at which the percentage next grows */
};

static void SetProgress(Progress *pProgress, unsigned long long qwWritten)
{
    unsigned long long qwPercent = qwWritten * 100 / dwDataSize;
    int nLength = snprintf(pProgress->szText, sizeof(pProgress->szText), "\r-%d%% Ready", (int)qwPercent);
    pProgress->nLength = (size_t)nLength;
    pProgress->qwNextChange = ((qwPercent + 1) * dwDataSize + 99) / 100;
}

int MakeArrayText()
{
    if (pCrcModel != nullptr)
    {
        CRC_BuildTable(pCrcModel);
        dwCrcValue = CRC_StartValue(dwCrcIni, pCrcModel);
    }

    uint32_t dwRowsInBlock = BLOCK_BYTES / dwItemsInRow;
    uint32_t dwBlockLimit = dwRowsInBlock * dwItemsInRow;
    uint32_t dwSourceLeft = dwSourceSize;
    unsigned long long qwWritten = 0;
    Progress progress{};
    if (dwDataSize > 0)
        SetProgress(&progress, 0);

    while (qwWritten < dwDataSize)
    {
        uint32_t dwBlockBytes = dwDataSize - (uint32_t)qwWritten;
        if (dwBlockBytes > dwBlockLimit)
            dwBlockBytes = dwBlockLimit;
        if (!ReadBlock(dwBlockBytes, &dwSourceLeft))
            return 0;

        /* Row by row: the row's text, the register over the row, the row's
           progress report. Run a row at a time, the register's chain of
           table look-ups overlaps the formatting of the next row. */
        char *pText = g_chBlockText;
        char *pReport = g_chBlockProgress;
        int bPercentChanged = 0;
        for (uint32_t dwRowStart = 0; dwRowStart < dwBlockBytes; dwRowStart += dwItemsInRow)
        {
            const unsigned char *pRow = g_bBlockData + dwRowStart;
            uint32_t dwRowLength = dwBlockBytes - dwRowStart;
            if (dwRowLength > dwItemsInRow)
                dwRowLength = dwItemsInRow;
            pText += FormatRow(pText, pRow, dwRowLength);
            if (pCrcModel != nullptr)
                dwCrcValue = CRC_Update(dwCrcValue, pRow, dwRowLength, pCrcModel);

            unsigned long long qwDone = qwWritten + dwRowStart + dwRowLength;
            if (qwDone >= progress.qwNextChange)
            {
                SetProgress(&progress, qwDone);
                bPercentChanged = 1;
            }
            /* A whole-buffer move; the report's own length is what counts. */
            memcpy(pReport, progress.szText, PROGRESS_TEXT_SIZE);
            pReport += progress.nLength;
        }

        if (!WriteBytes(pTargetFile, g_chBlockText, (size_t)(pText - g_chBlockText)))
            return 0;
        fwrite(g_chBlockProgress, 1, (size_t)(pReport - g_chBlockProgress), stdout);
        if (bPercentChanged)
            fflush(stdout);
        qwWritten += dwBlockBytes;
    }

    if (pCrcModel != nullptr)
    {
        if (!WriteText(pTargetFile, "\r\r\t/* CRC value */\r\t"))
            return 0;
        for (uint32_t i = 0; i < dwCrcBytes; i++)
            if (!WriteBytes(pTargetFile, HexItemText((dwCrcValue >> (8 * i)) & 0xFF), HEX_ITEM_TEXT))
                return 0;
    }
    if (!WriteText(pTargetFile, "\r};\r\r"))
        return 0;
    printf("\r\n");
    return 1;
}

int MakeEndOfFileText()
{
    return WriteEndOfFileText(pTargetFile);
}
