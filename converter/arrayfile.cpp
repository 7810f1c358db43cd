/*
 * arrayfile.cpp: the converter's source stage (open, measure, lay out) and
 * target stage (the generated C array file).
 */
#include "ostrel.h"

#include <cerrno>
#include <cstring>

#include "console.h"
#include "gentext.h"
#include "outfile.h"
#include "platform.h"
#include "progress.h"
#include "rowtext.h"

namespace ostrel
{

void ResetRunState(ConverterRun *pRun)
{
    /* No files, no sizes: every member null or 0. */
    *pRun = ConverterRun{};
}

/* The data area is produced a block of whole rows at a time: the source
   bytes and fill of the block, then the text of its rows. Nothing here
   grows with the file. The raw image has no text to make: its blocks are
   larger, so that it is copied in fewer, longer reads and writes. */
enum { BLOCK_BYTES = 16384, RAW_BLOCK_BYTES = 131072 };
static unsigned char g_bBlockData[RAW_BLOCK_BYTES];
static char g_chBlockText[BLOCK_BYTES * HEX_ITEM_TEXT + BLOCK_BYTES * ROW_START_TEXT];
static_assert(STRING_ITEM_TEXT + STRING_ROW_TEXT <= HEX_ITEM_TEXT + ROW_START_TEXT,
              "a block of one-value rows in the string form fits the text buffer");

int OpenSourceFile(ConverterRun *pRun)
{
    ConsoleText("\r\nOpen source file...\r\n");
    if (szSourceName[0] == '\0')
        return FailCheck(nullptr, " -Program error: Missing source file name!\r\n");
    ConsoleText("-File name: %s\r\n", szSourceName);

    unsigned long long qwSize = 0;
    if (!PLAT_OpenSource(szSourceName, &pRun->pSourceFile) || !PLAT_MeasureSource(pRun->pSourceFile, &qwSize))
    {
        pRun->szFailedFile = szSourceName;
        return 0;
    }

    pRun->dwCrcBytes = pCrcModel != nullptr ? pCrcModel->bWidth / 8 : 0;
    if (qwSize + pRun->dwCrcBytes > 0xFFFFFFFFull)
        return FailCheck(szSourceName, "-Program error: Source file is too big!\r\n");
    pRun->dwSourceSize = (uint32_t)qwSize;
    ConsoleText("-File size %u bytes\r\n", (unsigned)pRun->dwSourceSize);

    if (dwArraySize == 0)
    {
        pRun->dwDataSize = pRun->dwSourceSize;
        ConsoleText("-Array size %u bytes\r\n", (unsigned)(pRun->dwSourceSize + pRun->dwCrcBytes));
        return 1;
    }
    if (dwArraySize < pRun->dwSourceSize)
        return FailCheck(szSourceName,
                         "-Program error: Specified size (%u bytes) of the array is less than the size of the source!\r\n",
                         (unsigned)dwArraySize);
    if (dwArraySize - pRun->dwSourceSize < pRun->dwCrcBytes)
        return FailCheck(szSourceName, "-Program error: No room for CRC value!\r\n");
    pRun->dwDataSize = dwArraySize - pRun->dwCrcBytes;
    ConsoleText("-Additional size: %u bytes ", (unsigned)(pRun->dwDataSize - pRun->dwSourceSize));
    ConsoleText("will be filled with the value 0x%02X\r\n", (unsigned)bFillValue);
    ConsoleText("-Array size %u bytes\r\n", (unsigned)dwArraySize);
    return 1;
}

/* 1 when szText holds szWord as a word of its own (not inside a longer
   identifier). */
static int HasWord(const char *szText, const char *szWord)
{
    size_t nWord = strlen(szWord);
    for (const char *p = strstr(szText, szWord); p != nullptr; p = strstr(p + 1, szWord))
    {
        int bStart = p == szText || !IsIdentifierChar(p[-1]);
        if (bStart && !IsIdentifierChar(p[nWord]))
            return 1;
    }
    return 0;
}

int CreateTargetFile(ConverterRun *pRun)
{
    ConsoleText("\r\nCreate target file...\r\n");
    if (szTargetName[0] == '\0')
    {
        ConsoleText("-Warning: Missing target file name! Create as source name...\r\n");
        /* The raw image is named for what it holds, the others are C. */
        const char *szExtension = nArrayForm == ARRAY_FORM_BINARY ? ".bin" : ".c";
        CopyName(szTargetName, szSourceName);
        size_t nLength = strlen(szTargetName);
        if (nLength + strlen(szExtension) >= NAME_SIZE)
            return FailCheck(szSourceName, "-Program error: File name very big!\r\n");
        memcpy(szTargetName + nLength, szExtension, strlen(szExtension) + 1);
    }
    const HeaderFile header = {szHeaderName, &pRun->pHeaderFile, pRun->pSourceFile, "target",
                               MakeArrayHeader, szArrayName, nullptr};
    AnnounceOutput(szTargetName, &header);
    if (PLAT_IsSameFile(pRun->pSourceFile, szTargetName))
        return FailCheck(szTargetName, "-Program error: Target file is the same as the source file!\r\n");
    if (szHeaderName[0] != '\0' && HasWord(szArrayQualifiers, "static"))
        return FailCheck(szHeaderName, "-Program error: A static array cannot be declared in a header!\r\n");

    static const FilePart parts[] = {
        {"-Make header text...\r\n", MakeLeadingComment},
        {"-Make array text...\r\n", MakeArrayText},
        {"-Make end of file text...\r\n", MakeEndOfFileText},
    };
    return WriteOutputFile(szTargetName, &pRun->pTargetFile, parts, sizeof(parts) / sizeof(parts[0]), &header, pRun,
                           &pRun->szFailedFile);
}

/* The string form's guard lines around the array. Its literals are longer
   than the 4095 characters ISO C promises (-Woverlength-strings, from
   -Wpedantic), and they fill the array exactly, leaving no room for a NUL
   (-Wunterminated-string-initialization, under -Wextra in GCC 15 and clang
   21). Each compiler is told only of warnings it knows: clang asks
   __has_warning, GCC by its version (clang, which defines __GNUC__ as 4,
   takes the first branch). */
static const char g_szStringGuardStart[] =
    "#if defined(__clang__)\r"
    "#pragma clang diagnostic push\r"
    "#pragma clang diagnostic ignored \"-Woverlength-strings\"\r"
    "#if __has_warning(\"-Wunterminated-string-initialization\")\r"
    "#pragma clang diagnostic ignored \"-Wunterminated-string-initialization\"\r"
    "#endif\r"
    "#elif defined(__GNUC__)\r"
    "#pragma GCC diagnostic push\r"
    "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\r"
    "#if __GNUC__ >= 15\r"
    "#pragma GCC diagnostic ignored \"-Wunterminated-string-initialization\"\r"
    "#endif\r"
    "#endif\r";
static const char g_szStringGuardEnd[] =
    "#if defined(__clang__)\r"
    "#pragma clang diagnostic pop\r"
    "#elif defined(__GNUC__)\r"
    "#pragma GCC diagnostic pop\r"
    "#endif\r";

int CrcHighFirst()
{
    return pCrcModel != nullptr && nCrcOrder == CRC_ORDER_HIGH;
}

/* The file's leading comment and the array's opening. The raw image has
   no leading comment, no closing lines and no end block. */
int MakeLeadingComment(void *pContext)
{
    const ConverterRun *pRun = (const ConverterRun *)pContext;
    if (nArrayForm == ARRAY_FORM_BINARY)
        return 1;
    uint32_t dwTotalSize = pRun->dwDataSize + pRun->dwCrcBytes;
    int bFilled = pRun->dwSourceSize < pRun->dwDataSize;
    char szSafeName[COMMENT_TEXT_SIZE], szSafeQualifiers[COMMENT_TEXT_SIZE];
    CommentText(szArrayName, szSafeName, sizeof(szSafeName));
    CommentText(szArrayQualifiers, szSafeQualifiers, sizeof(szSafeQualifiers));

    if (!WriteFileBlockStart(pRun->pTargetFile, szTargetName, "ostrel") ||
        !WriteText(pRun->pTargetFile, COMMENT_CLOSE "\r" COMMENT_OPEN "Array name: %s;\r", szSafeName))
        return 0;
    if (szArrayQualifiers[0] != '\0' &&
        !WriteText(pRun->pTargetFile, "Array qualifiers: %s;\r", szSafeQualifiers))
        return 0;
    if (bFilled && !WriteText(pRun->pTargetFile, "Usable size: %u bytes;\r", (unsigned)pRun->dwSourceSize))
        return 0;
    if (!WriteText(pRun->pTargetFile, "Total size: %u bytes;\r", (unsigned)dwTotalSize))
        return 0;
    if (bFilled && !WriteText(pRun->pTargetFile, "Unused space fill value: 0x%02X;\r", (unsigned)bFillValue))
        return 0;
    if (pCrcModel != nullptr &&
        !WriteText(pRun->pTargetFile, "CRC method: %s;\rCRC ini value: 0x%X;\r", pCrcModel->szName, (unsigned)CrcStartUsed()))
        return 0;
    if (pCrcModel != nullptr && nCrcForm == CRC_FORM_CATALOGUE && !WriteText(pRun->pTargetFile, "CRC form: catalogue;\r"))
        return 0;
    if (CrcHighFirst() && !WriteText(pRun->pTargetFile, "CRC order: high byte first;\r"))
        return 0;
    if (!WriteText(pRun->pTargetFile, COMMENT_CLOSE) ||
        (nArrayForm == ARRAY_FORM_STRING && !WriteText(pRun->pTargetFile, "%s", g_szStringGuardStart)))
        return 0;
    return WriteText(pRun->pTargetFile, "%s%sunsigned char %s[%u] = \r{\r", szArrayQualifiers,
                     QualifiersGap(szArrayQualifiers), szArrayName, (unsigned)dwTotalSize);
}

/* A failure of the source while the target is written: the quiet console
   names the source, not the file being written. bChanged: the source
   changed under the run (shrunk or grown), a check of our own; otherwise
   a read failed with the error number set, and the source is noted for
   the run's report. Returns 0. */
static int SourceFails(ConverterRun *pRun, int bChanged)
{
    if (bChanged)
        return FailCheck(szSourceName, "\r\n-Program error: Source file changed while it was read!\r\n");
    if (errno == 0)
        errno = EIO;
    pRun->szFailedFile = szSourceName;
    return 0;
}

/* Fills the block with the next source bytes, then fill bytes once the
   source has ended. Reads no more than the size the source stage measured.
   0 on a read error, with the error number set, and when the source ends
   before the measured size (it shrank, or reported a size it does not
   have): fill after a cut-off source, and a CRC over it, would pass for
   the whole source. */
static int ReadBlock(ConverterRun *pRun, uint32_t dwBlockBytes, uint32_t *pdwSourceLeft)
{
    uint32_t dwFromSource = 0;
    if (*pdwSourceLeft > 0)
    {
        uint32_t dwWanted = dwBlockBytes < *pdwSourceLeft ? dwBlockBytes : *pdwSourceLeft;
        dwFromSource = (uint32_t)fread(g_bBlockData, 1, dwWanted, pRun->pSourceFile);
        if (ferror(pRun->pSourceFile))
            return SourceFails(pRun, 0);
        if (dwFromSource < dwWanted)
            return SourceFails(pRun, 1);
        *pdwSourceLeft -= dwFromSource;
    }
    memset(g_bBlockData + dwFromSource, bFillValue, dwBlockBytes - dwFromSource);
    return 1;
}

/* After the measured bytes the source must end there: one more byte means
   it grew meanwhile or holds more than it reported (a /proc file or
   /dev/zero reports 0 bytes), and an array of the measured bytes would
   pass for the whole source. A source that is no regular file is asked
   without waiting, so that it never holds the run up. */
static int CheckSourceEnd(ConverterRun *pRun)
{
    int bEnded = 0;
    if (!PLAT_SourceEnded(pRun->pSourceFile, &bEnded))
        return SourceFails(pRun, 0);
    return bEnded ? 1 : SourceFails(pRun, 1);
}

/* One block of the data area in the target's form: its rows' text, or in
   the raw image the bytes themselves. */
static int WriteBlock(const ConverterRun *pRun, uint32_t dwBlockBytes)
{
    if (nArrayForm == ARRAY_FORM_BINARY)
        return WriteBytes(pRun->pTargetFile, g_bBlockData, dwBlockBytes);
    size_t nTextLength = nArrayForm == ARRAY_FORM_STRING
                             ? FormatStringRows(g_chBlockText, g_bBlockData, dwBlockBytes, dwItemsInRow)
                             : FormatRows(g_chBlockText, g_bBlockData, dwBlockBytes, dwItemsInRow);
    return WriteBytes(pRun->pTargetFile, g_chBlockText, nTextLength);
}

/* The data area: the source bytes and the fill, a block of whole rows at a
   time, each block's text written with one write and the reports of its
   rows in few; the CRC register runs over each block. */
static int WriteDataArea(ConverterRun *pRun)
{
    uint32_t dwRowsInBlock = (nArrayForm == ARRAY_FORM_BINARY ? RAW_BLOCK_BYTES : BLOCK_BYTES) / dwItemsInRow;
    uint32_t dwBlockLimit = dwRowsInBlock * dwItemsInRow;
    uint32_t dwSourceLeft = pRun->dwSourceSize;
    unsigned long long qwWritten = 0;
    if (pRun->dwDataSize > 0)
        StartProgress(pRun->dwDataSize);

    while (qwWritten < pRun->dwDataSize)
    {
        uint32_t dwBlockBytes = pRun->dwDataSize - (uint32_t)qwWritten;
        if (dwBlockBytes > dwBlockLimit)
            dwBlockBytes = dwBlockLimit;
        if (!ReadBlock(pRun, dwBlockBytes, &dwSourceLeft))
            return 0;

        if (pCrcModel != nullptr)
            pRun->dwCrcValue = CRC_Update(&pRun->CrcEngine, pRun->dwCrcValue, g_bBlockData, dwBlockBytes);
        if (!WriteBlock(pRun, dwBlockBytes))
            return 0;
        if (!ConsoleIsQuiet())
            WriteRowReports(stdout, qwWritten, dwBlockBytes, dwItemsInRow);
        qwWritten += dwBlockBytes;
    }
    return 1;
}

uint32_t CrcStartUsed()
{
    return nCrcForm == CRC_FORM_CATALOGUE && !bCrcIniGiven ? pCrcModel->dwInit : dwCrcIni;
}

/* The CRC after the data area, low byte first or with -co high high byte
   first: the register, or in the catalogue form the model's CRC. In the
   text forms it is a row of its own after its comment line. */
static int WriteCrcValue(ConverterRun *pRun)
{
    if (nCrcForm == CRC_FORM_CATALOGUE)
        pRun->dwCrcValue = CRC_CatalogueValue(pRun->dwCrcValue, pCrcModel);
    unsigned char bCrc[4];
    for (uint32_t i = 0; i < pRun->dwCrcBytes; i++)
    {
        uint32_t dwByte = CrcHighFirst() ? pRun->dwCrcBytes - 1 - i : i;
        bCrc[i] = (unsigned char)(pRun->dwCrcValue >> (8 * dwByte));
    }
    if (nArrayForm == ARRAY_FORM_BINARY)
        return WriteBytes(pRun->pTargetFile, bCrc, pRun->dwCrcBytes);
    char chRow[STRING_ROW_TEXT + HEX_ITEM_TEXT * 4];
    size_t nLength = nArrayForm == ARRAY_FORM_STRING ? FormatStringRow(chRow, bCrc, pRun->dwCrcBytes)
                                                     : FormatRow(chRow, bCrc, pRun->dwCrcBytes);
    return WriteText(pRun->pTargetFile, "\r\r\t/* CRC value */") && WriteBytes(pRun->pTargetFile, chRow, nLength);
}

/* What follows the values: "};" and an empty line, in the string form with
   the guard's end between them; nothing in the raw image. */
static int WriteArrayEnd(const ConverterRun *pRun)
{
    if (nArrayForm == ARRAY_FORM_BINARY)
        return 1;
    if (nArrayForm == ARRAY_FORM_STRING)
        return WriteText(pRun->pTargetFile, "\r};\r%s\r", g_szStringGuardEnd);
    return WriteText(pRun->pTargetFile, "\r};\r\r");
}

int MakeArrayText(void *pContext)
{
    ConverterRun *pRun = (ConverterRun *)pContext;
    if (pCrcModel != nullptr)
    {
        CRC_PrepareEngine(&pRun->CrcEngine, pCrcModel, CRC_NO_ENGINE_LIMIT);
        pRun->dwCrcValue = CRC_StartValue(CrcStartUsed(), pCrcModel);
    }
    if (!WriteDataArea(pRun) || !CheckSourceEnd(pRun) || (pCrcModel != nullptr && !WriteCrcValue(pRun)) ||
        !WriteArrayEnd(pRun))
        return 0;
    ConsoleText("\r\n");
    return 1;
}

int MakeEndOfFileText(void *pContext)
{
    const ConverterRun *pRun = (const ConverterRun *)pContext;
    return nArrayForm == ARRAY_FORM_BINARY || WriteEndOfFileText(pRun->pTargetFile);
}

}  // namespace ostrel
