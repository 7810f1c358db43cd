/*
 * arrayfile.cpp: the converter's source stage (open, measure, lay out) and
 * target stage (the generated C array file).
 */
#include "ostrel/ostrel.h"

#include <cerrno>
#include <cstring>

#include "console/console.h"
#include "gentext/gentext.h"
#include "ostrel/flashrecords.h"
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
enum
{
    BLOCK_BYTES = 16384,
    RAW_BLOCK_BYTES = 131072,
    C_BLOCK_TEXT = BLOCK_BYTES * (HEX_ITEM_TEXT + ROW_START_TEXT),
    FLASH_BLOCK_BYTES = 65536,
    FLASH_BLOCK_TEXT = FLASH_BLOCK_BYTES * FLASH_TEXT_PER_BYTE + FLASH_TEXT_EXTRA,
    /* The text of the rows kept for a CRC at its longest, each line end
       grown to two bytes by -le: twice a flash file's. */
    REWRITE_TEXT = 2 * (REWRITE_BYTES * FLASH_TEXT_PER_BYTE + FLASH_TEXT_EXTRA)
};
static unsigned char g_bBlockData[RAW_BLOCK_BYTES];
static char g_chBlockText[C_BLOCK_TEXT > FLASH_BLOCK_TEXT ? C_BLOCK_TEXT : FLASH_BLOCK_TEXT];
static char g_chRewriteText[REWRITE_TEXT];
static_assert(HEX_ITEM_TEXT + ROW_START_TEXT <= FLASH_TEXT_PER_BYTE,
              "the C rows kept for a CRC fit the rewrite's text");
static_assert(STRING_ITEM_TEXT + STRING_ROW_TEXT <= HEX_ITEM_TEXT + ROW_START_TEXT,
              "a block of one-value rows in the string form fits the text buffer");
static_assert((uint32_t)FLASH_BLOCK_BYTES <= (uint32_t)IHEX_SEGMENT_BYTES, "a block of a flash file crosses one 64 KiB boundary at most");

/* The refusals of a layout whose fields do not fit: reported as the
   source stage's other checks are, the first that applies deciding. */
static int CheckFields(const ConverterRun *pRun)
{
    const ArrayFields *pFields = &pRun->fields;
    unsigned long long qwCrcEnd = (unsigned long long)pFields->dwCrcOffset + pRun->dwCrcBytes;
    unsigned long long qwLengthEnd = (unsigned long long)pFields->dwLengthOffset + LENGTH_BYTES;
    if (pFields->bCrcInside && qwCrcEnd > pRun->dwTotalSize)
        return FailCheck(szSourceName, "-Program error: CRC position is outside the array!\r\n");
    if (pFields->bLength && qwLengthEnd > pRun->dwTotalSize)
        return FailCheck(szSourceName, "-Program error: Length position is outside the array!\r\n");
    if (pFields->bLength && pRun->dwCrcBytes > 0 && pFields->dwLengthOffset < qwCrcEnd &&
        pFields->dwCrcOffset < qwLengthEnd)
        return FailCheck(szSourceName, "-Program error: The CRC and the length overlap!\r\n");
    if (pFields->dwCheckBegin >= pFields->dwCheckEnd || pFields->dwCheckEnd > pRun->dwDataSize)
        return FailCheck(szSourceName, "-Program error: Check range is outside the data!\r\n");
    /* The CRC's bytes within the range: none or all of them. */
    unsigned long long qwFrom = pFields->dwCrcOffset > pFields->dwCheckBegin ? pFields->dwCrcOffset : pFields->dwCheckBegin;
    unsigned long long qwTo = qwCrcEnd < pFields->dwCheckEnd ? qwCrcEnd : pFields->dwCheckEnd;
    if (qwFrom < qwTo && qwTo - qwFrom < pRun->dwCrcBytes)
        return FailCheck(szSourceName, "-Program error: The CRC lies across an end of the check range!\r\n");
    return 1;
}

/* Settles where the CRC and the length go and what the CRC covers, once
   the sizes are known; 0 after a refusal. */
static int SettleFields(ConverterRun *pRun)
{
    ArrayFields *pFields = &pRun->fields;
    pFields->bPlaced = bLengthPositionGiven ||
                       (pCrcModel != nullptr && (bCrcPositionGiven || bCheckBeginGiven || bCheckEndGiven));
    pFields->dwCrcOffset = pFields->bCrcInside ? dwCrcPosition : pRun->dwDataSize;
    pFields->dwCheckBegin = bCheckBeginGiven && pFields->bPlaced ? dwCheckBegin : 0;
    pFields->dwCheckEnd = bCheckEndGiven && pFields->bPlaced ? dwCheckEnd : pRun->dwDataSize;
    pFields->bLength = bLengthPositionGiven;
    pFields->dwLengthOffset = dwLengthPosition;
    if (!pFields->bPlaced)
        return 1;
    if (!CheckFields(pRun))
        return 0;
    /* The rows that hold the CRC, from the first one's start to the last
       one's end (or the array's). */
    pFields->bRewrite = pFields->bCrcInside && pFields->dwCrcOffset < pFields->dwCheckEnd;
    unsigned long long qwFirst = pFields->dwCrcOffset / dwItemsInRow * dwItemsInRow;
    unsigned long long qwEnd = ((unsigned long long)pFields->dwCrcOffset + pRun->dwCrcBytes - 1) / dwItemsInRow *
                                   dwItemsInRow + dwItemsInRow;
    pFields->dwRewriteFirst = (uint32_t)qwFirst;
    pFields->dwRewriteEnd = qwEnd < pRun->dwTotalSize ? (uint32_t)qwEnd : pRun->dwTotalSize;
    return 1;
}

/* A flash file's addresses: the image must end below 4 GiB, and its
   S-records hold the address in as few bytes as its last one needs (an
   empty image's its base), which leaves a row fewer data bytes the more
   they are. 0 after a refusal. */
static int SettleAddresses(ConverterRun *pRun)
{
    if (!pRun->pForm->bAddressed)
        return 1;
    unsigned long long qwLast = (unsigned long long)dwBaseAddress + (pRun->dwTotalSize > 0 ? pRun->dwTotalSize - 1 : 0);
    if (qwLast > 0xFFFFFFFFull)
        return FailCheck(szSourceName, "-Program error: The image does not fit below 4 GiB!\r\n");
    pRun->dwAddressBytes = qwLast <= 0xFFFF ? 2 : qwLast <= 0xFFFFFF ? 3 : 4;
    if (nArrayForm == ARRAY_FORM_SREC && dwItemsInRow > SREC_COUNTED_BYTES - pRun->dwAddressBytes - 1)
        return FailCheck(szSourceName, "-Program error: Too many items in row for an S-record!\r\n");
    return 1;
}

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

    /* With -cp the CRC takes bytes the array has anyway; otherwise it is
       added after the data area. */
    pRun->dwCrcBytes = pCrcModel != nullptr ? pCrcModel->bWidth / 8 : 0;
    pRun->fields.bCrcInside = pCrcModel != nullptr && bCrcPositionGiven;
    uint32_t dwAppended = pRun->fields.bCrcInside ? 0 : pRun->dwCrcBytes;
    if (qwSize + dwAppended > 0xFFFFFFFFull)
        return FailCheck(szSourceName, "-Program error: Source file is too big!\r\n");
    pRun->dwSourceSize = (uint32_t)qwSize;
    ConsoleText("-File size %u bytes\r\n", (unsigned)pRun->dwSourceSize);

    if (dwArraySize == 0)
        pRun->dwDataSize = pRun->dwSourceSize;
    else if (dwArraySize < pRun->dwSourceSize)
        return FailCheck(szSourceName,
                         "-Program error: Specified size (%u bytes) of the array is less than the size of the source!\r\n",
                         (unsigned)dwArraySize);
    else if (dwArraySize - pRun->dwSourceSize < dwAppended)
        return FailCheck(szSourceName, "-Program error: No room for CRC value!\r\n");
    else
        pRun->dwDataSize = dwArraySize - dwAppended;
    pRun->dwTotalSize = pRun->dwDataSize + dwAppended;
    if (!SettleFields(pRun) || !SettleAddresses(pRun))
        return 0;
    /* ISO C has no array of 0 elements; the forms without C define none. */
    if (nCStyle == C_STYLE_ISO && pRun->pForm->bText && pRun->dwTotalSize == 0)
        return FailCheck(szSourceName, "-Program error: An empty array is not ISO C!\r\n");

    if (dwArraySize != 0)
    {
        ConsoleText("-Additional size: %u bytes ", (unsigned)(pRun->dwDataSize - pRun->dwSourceSize));
        ConsoleText("will be filled with the value 0x%02X\r\n", (unsigned)bFillValue);
    }
    ConsoleText("-Array size %u bytes\r\n", (unsigned)pRun->dwTotalSize);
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
static const void *MakeListRows(const ConverterRun *, const unsigned char *pData, uint32_t, uint32_t dwBytes,
                                uint32_t dwRowBytes, size_t *pnLength)
{
    *pnLength = FormatRows(g_chBlockText, pData, dwBytes, dwRowBytes);
    return g_chBlockText;
}

static const void *MakeStringRows(const ConverterRun *, const unsigned char *pData, uint32_t, uint32_t dwBytes,
                                  uint32_t dwRowBytes, size_t *pnLength)
{
    *pnLength = FormatStringRows(g_chBlockText, pData, dwBytes, dwRowBytes);
    return g_chBlockText;
}

static const void *MakeRawRows(const ConverterRun *, const unsigned char *pData, uint32_t, uint32_t dwBytes, uint32_t,
                               size_t *pnLength)
{
    *pnLength = dwBytes;
    return pData;
}

static const void *MakeIntelHexRows(const ConverterRun *, const unsigned char *pData, uint32_t dwStart, uint32_t dwBytes,
                                    uint32_t dwRowBytes, size_t *pnLength)
{
    *pnLength = FormatIntelHexRows(g_chBlockText, pData, dwBaseAddress + dwStart, dwStart == 0, dwBytes, dwRowBytes);
    return g_chBlockText;
}

static const void *MakeSRecordRows(const ConverterRun *pRun, const unsigned char *pData, uint32_t dwStart,
                                   uint32_t dwBytes, uint32_t dwRowBytes, size_t *pnLength)
{
    *pnLength =
        FormatSRecordRows(g_chBlockText, pData, dwBaseAddress + dwStart, pRun->dwAddressBytes, dwBytes, dwRowBytes);
    return g_chBlockText;
}

/* Writes text of the run's form (nLength bytes at pText) with the line
   ends the run asks for. */
static int WriteFormLines(const ConverterRun *pRun, const char *pText, size_t nLength)
{
    return WriteLines(pRun->pTargetFile, pText, nLength, pRun->pForm->nLineEnds);
}

/* Writes one of a form's fixed texts; an empty one is no write at all. */
static int WriteFormText(const ConverterRun *pRun, const char *szText)
{
    return szText[0] == '\0' || WriteFormLines(pRun, szText, strlen(szText));
}

int CrcHighFirst()
{
    return pCrcModel != nullptr && nCrcOrder == CRC_ORDER_HIGH;
}

int LengthHighFirst()
{
    return nCrcOrder == CRC_ORDER_HIGH;
}

/* 1 when the CRC follows the data area, a row of its own. */
static int CrcAppended(const ConverterRun *pRun)
{
    return pCrcModel != nullptr && !pRun->fields.bCrcInside;
}

/* The bytes of that row: all of the CRC's, but a flash file's records
   hold no more than -ir bytes, so that there the CRC takes as many as it
   needs. */
static uint32_t CrcRowBytes(const ConverterRun *pRun)
{
    return pRun->pForm->bAddressed && dwItemsInRow < pRun->dwCrcBytes ? dwItemsInRow : pRun->dwCrcBytes;
}

/* The comment's lines of the fields, where the placement keys apply: the
   CRC's place, the check range and the length's place. */
static int WriteFieldLines(const ConverterRun *pRun)
{
    const ArrayFields *pFields = &pRun->fields;
    if (!pFields->bPlaced)
        return 1;
    return (pRun->dwCrcBytes == 0 || WriteText(pRun->pTargetFile, "CRC position: 0x%X;\r", (unsigned)pFields->dwCrcOffset)) &&
           WriteText(pRun->pTargetFile, "Check begin: 0x%X;\rCheck end: 0x%X;\r", (unsigned)pFields->dwCheckBegin,
                     (unsigned)pFields->dwCheckEnd) &&
           (!pFields->bLength ||
            WriteText(pRun->pTargetFile, "Length position: 0x%X;\r", (unsigned)pFields->dwLengthOffset));
}

/* The C file's leading comment, the form's text before the array and the
   array's opening. */
static int WriteArrayOpening(const ConverterRun *pRun)
{
    uint32_t dwTotalSize = pRun->dwTotalSize;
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
    if ((CrcHighFirst() && !WriteText(pRun->pTargetFile, "CRC order: high byte first;\r")) || !WriteFieldLines(pRun))
        return 0;
    if (!WriteText(pRun->pTargetFile, COMMENT_CLOSE) || !WriteFormText(pRun, pRun->pForm->szBeforeArray))
        return 0;
    return WriteText(pRun->pTargetFile, "%s%sunsigned char %s[%u] = \r{\r", szArrayQualifiers,
                     QualifiersGap(szArrayQualifiers), szArrayName, (unsigned)dwTotalSize);
}

static int WriteCEnd(const ConverterRun *pRun)
{
    return WriteEndOfFileText(pRun->pTargetFile);
}

/* The S-record file's header record: the target's file name without its
   folders, at most 64 bytes of it. */
enum { SREC_NAME_BYTES = 64 };
static int WriteSRecordStart(const ConverterRun *pRun)
{
    const char *szName = PLAT_FileNamePart(szTargetName);
    size_t nName = strlen(szName);
    if (nName > SREC_NAME_BYTES)
        nName = SREC_NAME_BYTES;
    char chText[SREC_RECORD_TEXT + 2 * SREC_NAME_BYTES];
    size_t nLength = FormatSRecord(chText, '0', 0, 2, (const unsigned char *)szName, (uint32_t)nName);
    return WriteFormLines(pRun, chText, nLength);
}

/* The S-record file's end: the count of its data records (S5 in 16 bits,
   S6 in 24, none when it needs more), then the terminator that matches
   the data records (S9 after S1, S8 after S2, S7 after S3) with the
   address 0. */
static int WriteSRecordEnd(const ConverterRun *pRun)
{
    unsigned long long qwRecords = pRun->dwDataSize / dwItemsInRow + (pRun->dwDataSize % dwItemsInRow != 0);
    if (CrcAppended(pRun))
        qwRecords += (pRun->dwCrcBytes + CrcRowBytes(pRun) - 1) / CrcRowBytes(pRun);
    char chText[2 * SREC_RECORD_TEXT];
    size_t nLength = 0;
    if (qwRecords <= 0xFFFFFF)
        nLength = FormatSRecord(chText, qwRecords <= 0xFFFF ? '5' : '6', (uint32_t)qwRecords, qwRecords <= 0xFFFF ? 2 : 3,
                                nullptr, 0);
    nLength += FormatSRecord(chText + nLength, (char)('9' - (pRun->dwAddressBytes - 2)), 0, pRun->dwAddressBytes,
                             nullptr, 0);
    return WriteFormLines(pRun, chText, nLength);
}

/* The forms, in the order of ARRAY_FORM_LIST, ARRAY_FORM_STRING,
   ARRAY_FORM_BINARY, ARRAY_FORM_IHEX and ARRAY_FORM_SREC; the columns are
   those of ArrayForm: suffix, text, line ends, addressed, split rows,
   block, start, before the array, rows, before the CRC, after the values,
   end. The raw image is named for what it holds, the others for their
   kind. It has no text to make: its blocks are larger, so that it is
   copied in fewer, longer reads and writes. The flash files' are larger
   than the C forms' for the same reason, their text being shorter. */
static const char g_szCrcComment[] = "\r\r\t/* CRC value */";
static const ArrayForm g_ArrayForms[] = {
    {".c", 1, LINE_ENDS_CR, 0, 0, BLOCK_BYTES, WriteArrayOpening, "", MakeListRows, g_szCrcComment, "\r};\r\r",
     WriteCEnd},
    {".c", 1, LINE_ENDS_CR, 0, 0, BLOCK_BYTES, WriteArrayOpening, g_szStringGuardStart, MakeStringRows,
     g_szCrcComment, g_szStringArrayEnd, WriteCEnd},
    {".bin", 0, LINE_ENDS_OWN, 0, 0, RAW_BLOCK_BYTES, nullptr, "", MakeRawRows, "", "", nullptr},
    {".hex", 0, LINE_ENDS_CRLF, 1, 1, FLASH_BLOCK_BYTES, nullptr, "", MakeIntelHexRows, "", g_szIntelHexEnd, nullptr},
    {".srec", 0, LINE_ENDS_CRLF, 1, 0, FLASH_BLOCK_BYTES, WriteSRecordStart, "", MakeSRecordRows, "", "",
     WriteSRecordEnd},
};
static_assert(sizeof(g_ArrayForms) / sizeof(g_ArrayForms[0]) == ARRAY_FORM_SREC + 1, "a row for every array form");

const ArrayForm *ArrayFormOf(int nForm)
{
    return &g_ArrayForms[nForm];
}

/* The target's text before the values. A CRC to be written again needs a
   target that can be positioned: asked before anything is written to
   it. */
int MakeLeadingComment(void *pContext)
{
    ConverterRun *pRun = (ConverterRun *)pContext;
    if (pRun->fields.bRewrite && !PLAT_OutputPosition(pRun->pTargetFile, &pRun->fields.qwRewriteAt))
        return 0;
    return pRun->pForm->pWriteStart == nullptr || pRun->pForm->pWriteStart(pRun);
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

/* dwBytes values at pData, the array's bytes from dwStart on, in the
   target's form, in rows of dwRowBytes. */
static int WriteRows(const ConverterRun *pRun, const unsigned char *pData, uint32_t dwStart, uint32_t dwBytes,
                     uint32_t dwRowBytes)
{
    size_t nLength = 0;
    const void *pBytes = pRun->pForm->pMakeRows(pRun, pData, dwStart, dwBytes, dwRowBytes, &nLength);
    return WriteFormLines(pRun, (const char *)pBytes, nLength);
}

/* Puts the dwValueBytes bytes of dwValue stored at dwAt (least
   significant first, or with bHighFirst most significant first) that fall
   into the dwBytes at pBlock, which hold the array's bytes from dwStart
   on. */
static void PlaceValue(unsigned char *pBlock, uint32_t dwStart, uint32_t dwBytes, uint32_t dwAt, uint32_t dwValue,
                       uint32_t dwValueBytes, int bHighFirst)
{
    for (uint32_t i = 0; i < dwValueBytes; i++)
    {
        unsigned long long qwAt = (unsigned long long)dwAt + i;
        if (qwAt < dwStart || qwAt - dwStart >= dwBytes)
            continue;
        uint32_t dwShift = 8 * (bHighFirst ? dwValueBytes - 1 - i : i);
        pBlock[qwAt - dwStart] = (unsigned char)(dwValue >> dwShift);
    }
}

uint32_t CrcStartUsed()
{
    return nCrcForm == CRC_FORM_CATALOGUE && !bCrcIniGiven ? pCrcModel->dwInit : dwCrcIni;
}

/* The CRC as it is stored: the register, or in the catalogue form the
   model's CRC. */
static uint32_t StoredCrc(const ConverterRun *pRun)
{
    return nCrcForm == CRC_FORM_CATALOGUE ? CRC_CatalogueValue(pRun->dwCrcValue, pCrcModel) : pRun->dwCrcValue;
}

/* Runs the CRC register over the array's bytes from qwFrom up to qwTo,
   where the block at pBlock starts at the array's byte dwStart. */
static void UpdateCrcSpan(ConverterRun *pRun, const unsigned char *pBlock, uint32_t dwStart, unsigned long long qwFrom,
                          unsigned long long qwTo)
{
    if (qwFrom < qwTo)
        pRun->dwCrcValue =
            CRC_Update(&pRun->CrcEngine, pRun->dwCrcValue, pBlock + (qwFrom - dwStart), (size_t)(qwTo - qwFrom));
}

/* Runs the CRC register over the block's bytes in the check range, the
   CRC's own bytes left out: those before them, then those after them. */
static void UpdateCrc(ConverterRun *pRun, const unsigned char *pBlock, uint32_t dwStart, uint32_t dwBytes)
{
    const ArrayFields *pFields = &pRun->fields;
    unsigned long long qwFrom = dwStart > pFields->dwCheckBegin ? dwStart : pFields->dwCheckBegin;
    unsigned long long qwTo = (unsigned long long)dwStart + dwBytes;
    if (qwTo > pFields->dwCheckEnd)
        qwTo = pFields->dwCheckEnd;
    unsigned long long qwCrcEnd = (unsigned long long)pFields->dwCrcOffset + pRun->dwCrcBytes;
    UpdateCrcSpan(pRun, pBlock, dwStart, qwFrom, qwTo < pFields->dwCrcOffset ? qwTo : pFields->dwCrcOffset);
    UpdateCrcSpan(pRun, pBlock, dwStart, qwFrom > qwCrcEnd ? qwFrom : qwCrcEnd, qwTo);
}

/* The fields of the block at pBlock (the array's bytes from dwStart on):
   the length, then the CRC register over the block, then the CRC itself
   where it lies in the block and is known (every byte it covers comes
   before it). */
static void FillBlockFields(ConverterRun *pRun, unsigned char *pBlock, uint32_t dwStart, uint32_t dwBytes)
{
    const ArrayFields *pFields = &pRun->fields;
    if (pFields->bLength)
        PlaceValue(pBlock, dwStart, dwBytes, pFields->dwLengthOffset, pFields->dwCheckEnd - pFields->dwCheckBegin,
                   LENGTH_BYTES, LengthHighFirst());
    if (pCrcModel == nullptr)
        return;
    UpdateCrc(pRun, pBlock, dwStart, dwBytes);
    if (pFields->bCrcInside && !pFields->bRewrite)
        PlaceValue(pBlock, dwStart, dwBytes, pFields->dwCrcOffset, StoredCrc(pRun), pRun->dwCrcBytes, CrcHighFirst());
}

/* Writes the block's rows (the array's bytes from dwStart on). Those that
   hold a CRC still to come are kept, and where their text starts, to be
   written again: the block and the rows kept both start and end at rows'
   ends, so that the text of each part is that part of the block's
   text. */
static int WriteBlockRows(ConverterRun *pRun, const unsigned char *pBlock, uint32_t dwStart, uint32_t dwBytes)
{
    ArrayFields *pFields = &pRun->fields;
    uint32_t dwEnd = dwStart + dwBytes;
    if (!pFields->bRewrite || dwEnd <= pFields->dwRewriteFirst || dwStart >= pFields->dwRewriteEnd)
        return WriteRows(pRun, pBlock, dwStart, dwBytes, dwItemsInRow);
    uint32_t dwKeptFrom = dwStart > pFields->dwRewriteFirst ? dwStart : pFields->dwRewriteFirst;
    uint32_t dwKeptTo = dwEnd < pFields->dwRewriteEnd ? dwEnd : pFields->dwRewriteEnd;
    memcpy(pFields->bRewriteRows + (dwKeptFrom - pFields->dwRewriteFirst), pBlock + (dwKeptFrom - dwStart),
           dwKeptTo - dwKeptFrom);
    if (dwKeptFrom > dwStart && !WriteRows(pRun, pBlock, dwStart, dwKeptFrom - dwStart, dwItemsInRow))
        return 0;
    if (dwKeptFrom == pFields->dwRewriteFirst && !PLAT_OutputPosition(pRun->pTargetFile, &pFields->qwRewriteAt))
        return 0;
    return WriteRows(pRun, pBlock + (dwKeptFrom - dwStart), dwKeptFrom, dwKeptTo - dwKeptFrom, dwItemsInRow) &&
           (dwKeptTo == dwEnd ||
            WriteRows(pRun, pBlock + (dwKeptTo - dwStart), dwKeptTo, dwEnd - dwKeptTo, dwItemsInRow));
}

/* The progress reports of the block's rows (the data area's bytes from
   qwDone on, dwBytes of them). Where a row is two lines, split at a
   64 KiB boundary of the addresses, each line gets its report. */
static void ReportRows(const ConverterRun *pRun, unsigned long long qwDone, uint32_t dwBytes)
{
    const unsigned long long qwSpan = IHEX_SEGMENT_BYTES;
    unsigned long long qwEnd = qwDone + dwBytes;
    if (pRun->pForm->bSplitsRows)
    {
        /* The array offsets at the boundaries, from the first at or after
           qwDone on. */
        unsigned long long qwBoundary = (qwSpan - (dwBaseAddress & (qwSpan - 1))) & (qwSpan - 1);
        if (qwBoundary < qwDone)
            qwBoundary += (qwDone - qwBoundary + qwSpan - 1) / qwSpan * qwSpan;
        for (; qwBoundary < qwEnd; qwBoundary += qwSpan)
        {
            unsigned long long qwRowStart = qwBoundary / dwItemsInRow * dwItemsInRow;
            if (qwRowStart == qwBoundary)
                continue;
            unsigned long long qwRowEnd = qwRowStart + dwItemsInRow < qwEnd ? qwRowStart + dwItemsInRow : qwEnd;
            WriteRowReports(stdout, qwDone, (uint32_t)(qwRowStart - qwDone), dwItemsInRow);
            WriteRowReports(stdout, qwRowStart, (uint32_t)(qwBoundary - qwRowStart), (uint32_t)(qwBoundary - qwRowStart));
            WriteRowReports(stdout, qwBoundary, (uint32_t)(qwRowEnd - qwBoundary), (uint32_t)(qwRowEnd - qwBoundary));
            qwDone = qwRowEnd;
        }
    }
    WriteRowReports(stdout, qwDone, (uint32_t)(qwEnd - qwDone), dwItemsInRow);
}

/* The data area: the source bytes and the fill, a block of whole rows at a
   time, each block's text written with one write and the reports of its
   rows in few; the fields are put in and the CRC register runs over each
   block. */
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
        FillBlockFields(pRun, g_bBlockData, (uint32_t)qwWritten, dwBlockBytes);
        if (!WriteBlockRows(pRun, g_bBlockData, (uint32_t)qwWritten, dwBlockBytes))
            return 0;
        if (!ConsoleIsQuiet())
            ReportRows(pRun, qwWritten, dwBlockBytes);
        qwWritten += dwBlockBytes;
    }
    return 1;
}

/* The CRC after the data area, low byte first or with -co high high byte
   first, as a row of its own (or rows, CrcRowBytes) after the form's text
   before it. */
static int WriteCrcValue(ConverterRun *pRun)
{
    unsigned char bCrc[4];
    PlaceValue(bCrc, 0, pRun->dwCrcBytes, 0, StoredCrc(pRun), pRun->dwCrcBytes, CrcHighFirst());
    return WriteFormText(pRun, pRun->pForm->szBeforeCrc) &&
           WriteRows(pRun, bCrc, pRun->dwDataSize, pRun->dwCrcBytes, CrcRowBytes(pRun));
}

/* Writes the rows kept for the CRC again, now with the CRC in them. */
static int RewriteCrcRows(ConverterRun *pRun)
{
    ArrayFields *pFields = &pRun->fields;
    uint32_t dwKept = pFields->dwRewriteEnd - pFields->dwRewriteFirst;
    PlaceValue(pFields->bRewriteRows, pFields->dwRewriteFirst, dwKept, pFields->dwCrcOffset, StoredCrc(pRun),
               pRun->dwCrcBytes, CrcHighFirst());
    size_t nLength = 0;
    const void *pBytes =
        pRun->pForm->pMakeRows(pRun, pFields->bRewriteRows, pFields->dwRewriteFirst, dwKept, dwItemsInRow, &nLength);
    nLength = ConvertLines((const char *)pBytes, nLength, pRun->pForm->nLineEnds, g_chRewriteText);
    return PLAT_RewriteOutput(pRun->pTargetFile, pFields->qwRewriteAt, g_chRewriteText, nLength);
}

int MakeArrayText(void *pContext)
{
    ConverterRun *pRun = (ConverterRun *)pContext;
    if (pCrcModel != nullptr)
    {
        CRC_PrepareEngine(&pRun->CrcEngine, pCrcModel, CRC_NO_ENGINE_LIMIT);
        pRun->dwCrcValue = CRC_StartValue(CrcStartUsed(), pCrcModel);
    }
    if (!WriteDataArea(pRun) || !CheckSourceEnd(pRun) || (pRun->fields.bRewrite && !RewriteCrcRows(pRun)) ||
        (CrcAppended(pRun) && !WriteCrcValue(pRun)) || !WriteFormText(pRun, pRun->pForm->szAfterValues))
        return 0;
    ConsoleText("\r\n");
    return 1;
}

int MakeEndOfFileText(void *pContext)
{
    const ConverterRun *pRun = (const ConverterRun *)pContext;
    return pRun->pForm->pWriteEnd == nullptr || pRun->pForm->pWriteEnd(pRun);
}

}  // namespace ostrel
