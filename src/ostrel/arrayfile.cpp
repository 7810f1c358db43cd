/*
 * arrayfile.cpp: the converter's source stage (open, measure, lay out) and
 * target stage (the generated C array file).
 */
#include "ostrel/ostrel.h"

#include <cerrno>
#include <cstring>

#include "console/console.h"
#include "gentext/gentext.h"
#include "ostrel/progress.h"
#include "ostrel/rowtext.h"
#include "output/outfile.h"
#include "platform/platform.h"

namespace ostrel
{

void ResetRunState(ConverterRun *pRun)
{
    /* No files, no sizes: every member null or 0. */
    *pRun = ConverterRun{};
}

/* The data area is produced a block of whole rows at a time: the source
   bytes and fill of the block, then the text of its rows. Nothing here
   grows with the file. */
enum { BLOCK_BYTES = 16384, RAW_BLOCK_BYTES = 131072 };
static unsigned char g_bBlockData[RAW_BLOCK_BYTES];
static char g_chBlockText[BLOCK_BYTES * HEX_ITEM_TEXT + BLOCK_BYTES * ROW_START_TEXT];
static_assert(STRING_ITEM_TEXT + STRING_ROW_TEXT <= HEX_ITEM_TEXT + ROW_START_TEXT,
              "a block of one-value rows in the string form fits the text buffer");

int OpenSourceFile(ConverterRun *pRun)
{
    pRun->pForm = ArrayFormOf(nArrayForm);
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
        const char *szExtension = pRun->pForm->szTargetSuffix;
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
static const char g_szStringArrayEnd[] =
    "\r};\r"
    "#if defined(__clang__)\r"
    "#pragma clang diagnostic pop\r"
    "#elif defined(__GNUC__)\r"
    "#pragma GCC diagnostic pop\r"
    "#endif\r"
    "\r";

/* The forms' ways of making the data area's bytes: the rows' text in the
   block's text buffer, or the raw values where they are. */
static const void *MakeListRows(const unsigned char *pData, uint32_t dwBytes, uint32_t dwRowBytes, size_t *pnLength)
{
    *pnLength = FormatRows(g_chBlockText, pData, dwBytes, dwRowBytes);
    return g_chBlockText;
}

static const void *MakeStringRows(const unsigned char *pData, uint32_t dwBytes, uint32_t dwRowBytes, size_t *pnLength)
{
    *pnLength = FormatStringRows(g_chBlockText, pData, dwBytes, dwRowBytes);
    return g_chBlockText;
}

static const void *MakeRawRows(const unsigned char *pData, uint32_t dwBytes, uint32_t, size_t *pnLength)
{
    *pnLength = dwBytes;
    return pData;
}

/* The forms, in the order of ARRAY_FORM_LIST, ARRAY_FORM_STRING and
   ARRAY_FORM_BINARY; the columns are those of ArrayForm: suffix, text,
   before the array, block, rows, before the CRC, after the values. The
   raw image is named for what it holds, the others are C. It has no text
   to make: its blocks are larger, so that it is copied in fewer, longer
   reads and writes. */
static const char g_szCrcComment[] = "\r\r\t/* CRC value */";
static const ArrayForm g_ArrayForms[] = {
    {".c", 1, "", BLOCK_BYTES, MakeListRows, g_szCrcComment, "\r};\r\r"},
    {".c", 1, g_szStringGuardStart, BLOCK_BYTES, MakeStringRows, g_szCrcComment, g_szStringArrayEnd},
    {".bin", 0, "", RAW_BLOCK_BYTES, MakeRawRows, "", ""},
};
static_assert(sizeof(g_ArrayForms) / sizeof(g_ArrayForms[0]) == ARRAY_FORM_BINARY + 1, "a row for every array form");

const ArrayForm *ArrayFormOf(int nForm)
{
    return &g_ArrayForms[nForm];
}

/* Writes one of a form's fixed texts; an empty one is no write at all. */
static int WriteFormText(FILE *pFile, const char *szText)
{
    return szText[0] == '\0' || WriteBytes(pFile, szText, strlen(szText));
}

int CrcHighFirst()
{
    return pCrcModel != nullptr && nCrcOrder == CRC_ORDER_HIGH;
}

/* The file's leading comment, the form's text before the array and the
   array's opening, in the forms that are text. */
int MakeLeadingComment(void *pContext)
{
    const ConverterRun *pRun = (const ConverterRun *)pContext;
    if (!pRun->pForm->bText)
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
    if (!WriteText(pRun->pTargetFile, COMMENT_CLOSE) || !WriteFormText(pRun->pTargetFile, pRun->pForm->szBeforeArray))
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

/* dwBytes values at pData in the target's form, in rows of dwRowBytes. */
static int WriteRows(const ConverterRun *pRun, const unsigned char *pData, uint32_t dwBytes, uint32_t dwRowBytes)
{
    size_t nLength = 0;
    const void *pBytes = pRun->pForm->pMakeRows(pData, dwBytes, dwRowBytes, &nLength);
    return WriteBytes(pRun->pTargetFile, pBytes, nLength);
}

/* The data area: the source bytes and the fill, a block of whole rows at a
   time, each block's text written with one write and the reports of its
   rows in few; the CRC register runs over each block. */
static int WriteDataArea(ConverterRun *pRun)
{
    uint32_t dwRowsInBlock = pRun->pForm->dwBlockLimit / dwItemsInRow;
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
        if (!WriteRows(pRun, g_bBlockData, dwBlockBytes, dwItemsInRow))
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
   first: the register, or in the catalogue form the model's CRC, as a row
   of its own after the form's text before it. */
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
    return WriteFormText(pRun->pTargetFile, pRun->pForm->szBeforeCrc) &&
           WriteRows(pRun, bCrc, pRun->dwCrcBytes, pRun->dwCrcBytes);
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
        !WriteFormText(pRun->pTargetFile, pRun->pForm->szAfterValues))
        return 0;
    ConsoleText("\r\n");
    return 1;
}

int MakeEndOfFileText(void *pContext)
{
    const ConverterRun *pRun = (const ConverterRun *)pContext;
    return !pRun->pForm->bText || WriteEndOfFileText(pRun->pTargetFile);
}

}  // namespace ostrel
