/*
 * arrayheader.cpp: the header (-hn) that declares the converter's array:
 * its sizes, the CRC's start and the declaration, as the C file defines
 * them. Nothing in it depends on the bytes' content, so that it changes
 * only when sizes, names or settings do.
 */
#include "ostrel/ostrel.h"

#include <cstdio>

namespace ostrel
{

/* The CRC lines: the start value used in the normal form -ci takes, and
   the register's start (reflected for reflected models), both cut to the
   model's width. */
static int AppendCrcStart(TextBuffer *pText, const char *szPrefix)
{
    uint32_t dwMask = CRC_WidthMask(pCrcModel);
    uint32_t dwInit = CrcStartUsed() & dwMask;
    return AppendText(pText,
                      "/* The CRC's start value, in normal (unreflected) form, and the\n"
                      "   register's start: reflected for reflected models. */\n"
                      "#define %s_CRC_INIT 0x%X\n"
                      "#define %s_CRC_START 0x%X\n\n",
                      szPrefix, (unsigned)dwInit, szPrefix, (unsigned)(CRC_StartValue(dwInit, pCrcModel) & dwMask)) &&
           (!CrcHighFirst() ||
            AppendText(pText, "/* The CRC's bytes are stored high byte first. */\n#define %s_CRC_HIGH_FIRST 1\n\n", szPrefix)) &&
           (nCrcForm != CRC_FORM_CATALOGUE ||
            AppendText(pText,
                       "/* The CRC is stored in catalogue form (final XOR applied), not as\n"
                       "   the bare register. */\n#define %s_CRC_CATALOGUE 1\n\n",
                       szPrefix));
}

/* The fields' places, where the placement keys apply: the CRC's first
   byte, the range it covers and where that range's length is. */
static int AppendFields(const ConverterRun *pRun, TextBuffer *pText, const char *szPrefix)
{
    const ArrayFields *pFields = &pRun->fields;
    if (!pFields->bPlaced)
        return 1;
    return AppendText(pText, "/* Offsets from the array's first byte. */\n") &&
           (pRun->dwCrcBytes == 0 || AppendText(pText, "#define %s_CRC_OFFSET %u\n", szPrefix, (unsigned)pFields->dwCrcOffset)) &&
           AppendText(pText, "#define %s_CHECK_BEGIN %u\n#define %s_CHECK_END %u\n", szPrefix,
                      (unsigned)pFields->dwCheckBegin, szPrefix, (unsigned)pFields->dwCheckEnd) &&
           (!pFields->bLength ||
            AppendText(pText, "#define %s_LENGTH_OFFSET %u\n", szPrefix, (unsigned)pFields->dwLengthOffset)) &&
           AppendText(pText, "\n");
}

/* What the opening comment says of the array's parts (in a flash file
   the image's): the data area and the CRC after it, or with the placement
   keys where the CRC is, what it covers and where the length is. */
static int AppendArrayParts(const ConverterRun *pRun, TextBuffer *pText, const char *szPrefix, const char *szSafeName)
{
    const ArrayFields *pFields = &pRun->fields;
    const char *szOrder = CrcHighFirst() ? "high" : "low";
    if (!(pRun->pForm->bAddressed ? AppendText(pText, " *\n * The image at %s_BASE_ADDRESS", szPrefix)
                                   : AppendText(pText, " *\n * The array %s", szSafeName)) ||
        !AppendText(pText, ": %s_SIZE bytes, the data area (the source's\n"
                           " * %s_SOURCE_SIZE bytes and any fill",
                    szPrefix, szPrefix))
        return 0;
    if (!pFields->bPlaced)
        return AppendText(pText, ": what the CRC covers) and the\n"
                                 " * CRC after it (%s byte first; %s_CRC_SIZE is 0 without a CRC).\n",
                          szOrder, szPrefix);
    if (!AppendText(pText, ")"))
        return 0;
    if (pRun->dwCrcBytes > 0 &&
        !AppendText(pText, " and the CRC at byte %s_CRC_OFFSET\n"
                           " * (%s_CRC_SIZE bytes, %s byte first) over the bytes from\n"
                           " * %s_CHECK_BEGIN up to %s_CHECK_END, its own bytes left out",
                    szPrefix, szPrefix, szOrder, szPrefix, szPrefix))
        return 0;
    if (pFields->bLength &&
        !AppendText(pText, ";\n * the length of the bytes from %s_CHECK_BEGIN up to %s_CHECK_END at byte\n"
                           " * %s_LENGTH_OFFSET (4 bytes, %s byte first)",
                    szPrefix, szPrefix, szPrefix, LengthHighFirst() ? "high" : "low"))
        return 0;
    return AppendText(pText, ".\n");
}

/* The header's first lines: what it declares and where that is defined.
   The raw image holds no C: the array is defined from it by .incbin,
   #embed or the linker. A flash file defines no array: the header gives
   its sizes and address to the program that checks or loads it. */
static int AppendArrayHeaderStart(const ArrayForm *pForm, TextBuffer *pText)
{
    if (pForm->bText)
        return AppendHeaderStart(pText, szHeaderName, szTargetName, "ostrel");
    char szSafeHeader[COMMENT_TEXT_SIZE], szSafeTarget[COMMENT_TEXT_SIZE];
    CommentText(szHeaderName, szSafeHeader, sizeof(szSafeHeader));
    CommentText(szTargetName, szSafeTarget, sizeof(szSafeTarget));
    if (pForm->bAddressed)
        return AppendText(pText,
                          "/*\n * %s: describes the flash image in %s; ostrel writes\n"
                          " * both. Do not edit.\n",
                          szSafeHeader, szSafeTarget);
    return AppendText(pText,
                      "/*\n * %s: declares the array defined from the raw image in %s\n"
                      " * (by .incbin, #embed or the linker), not written by ostrel, which writes\n"
                      " * the image and this header. Do not edit.\n",
                      szSafeHeader, szSafeTarget);
}

int MakeArrayHeader(void *pContext, TextBuffer *pText)
{
    const ConverterRun *pRun = (const ConverterRun *)pContext;
    char szPrefix[HEADER_PREFIX_SIZE];
    HeaderPrefix(szHeaderName, szPrefix);
    uint32_t dwTotalSize = pRun->dwTotalSize;
    char szSafeName[COMMENT_TEXT_SIZE];
    CommentText(szArrayName, szSafeName, sizeof(szSafeName));
    if (!AppendArrayHeaderStart(pRun->pForm, pText) || !AppendArrayParts(pRun, pText, szPrefix, szSafeName) ||
        !AppendGuardStart(pText, szPrefix) ||
        !AppendText(pText,
                    "#define %s_SIZE %u\n#define %s_DATA_SIZE %u\n#define %s_CRC_SIZE %u\n#define %s_SOURCE_SIZE %u\n\n",
                    szPrefix, (unsigned)dwTotalSize, szPrefix, (unsigned)pRun->dwDataSize, szPrefix, (unsigned)pRun->dwCrcBytes,
                    szPrefix, (unsigned)pRun->dwSourceSize))
        return 0;
    if ((pCrcModel != nullptr && !AppendCrcStart(pText, szPrefix)) || !AppendFields(pRun, pText, szPrefix))
        return 0;
    if (pRun->pForm->bAddressed)
        return AppendText(pText, "/* The address of the image's first byte. */\n#define %s_BASE_ADDRESS 0x%08X\n\n#endif\n",
                          szPrefix, (unsigned)dwBaseAddress);
    /* ISO C has no zero-length array: an empty one is declared without a
       length, which is as good where nothing is read from it. */
    char szLength[HEADER_PREFIX_SIZE + 8] = "";
    if (dwTotalSize > 0)
        snprintf(szLength, sizeof(szLength), "%s_SIZE", szPrefix);
    return AppendDeclarationsStart(pText) &&
           AppendText(pText, "extern %s%sunsigned char %s[%s];\n", szArrayQualifiers, QualifiersGap(szArrayQualifiers),
                      szArrayName, szLength) &&
           AppendHeaderEnd(pText);
}

}  // namespace ostrel
