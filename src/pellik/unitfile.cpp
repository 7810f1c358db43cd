/*
 * unitfile.cpp: the table maker's unit stage and the C unit it writes.
 */
#include "pellik/pellik.h"

#include <cstdio>

#include "console/console.h"
#include "gentext/gentext.h"
#include "output/outfile.h"

namespace pellik
{

/* How a register width is spelled in C: the type word, the hexadecimal
   digits of a table entry and the name of the start-value parameter. */
struct WidthNaming
{
    unsigned nWidth;
    const char *szType;
    int nDigits;
    const char *szParam;
};

static const WidthNaming g_WidthNamings[] = {
    {8, "char", 2, "bIniValue"},
    {16, "short", 4, "wIniValue"},
    {32, "long", 8, "dwIniValue"},
};

void ResetRunState(TableMakerRun *pRun)
{
    /* No files, no sizes: every member null or 0. */
    *pRun = TableMakerRun{};
}

/* The naming of a register width, or null for a width C has no type for
   here (the 24-bit models). */
static const WidthNaming *FindWidthNaming(unsigned nWidth)
{
    for (const WidthNaming &naming : g_WidthNamings)
        if (naming.nWidth == nWidth)
            return &naming;
    return nullptr;
}

int ArrayNameIsFunctionName()
{
    const WidthNaming *pNaming = FindWidthNaming(pCrcModel->bWidth);
    if (pNaming == nullptr)
        return 0;
    const char *const szNames[] = {szFuncName, pNaming->szParam, "lpData", "nDataLen"};
    return DeclaresOneOf(szArrayName, szNames, sizeof(szNames) / sizeof(szNames[0]));
}

int CreateUnitFile(TableMakerRun *pRun)
{
    const HeaderFile header = {szHeaderName, &pRun->pHeaderFile, nullptr, "unit", MakeUnitHeader,
                               szArrayName, szFuncName};
    ConsoleText("Create unit file...\r\n");
    AnnounceOutput(szUnitName, &header);
    /* An unsupported width is found before the unit is opened, so that an
       existing unit is not truncated for nothing; the console reads as if
       the leading comment had been started. */
    pRun->pNaming = FindWidthNaming(pCrcModel->bWidth);
    if (pRun->pNaming == nullptr)
    {
        ConsoleText("-Make header text...\r\n");
        return FailCheck(szUnitName, "Program internal error! Unknown algoritm width: %d", (int)pCrcModel->bWidth);
    }

    static const FilePart parts[] = {
        {"-Make header text...\r\n", MakeLeadingComment},
        {"-Make array text...\r\n", MakeArrayText},
        {"-Make function text...\r\n", MakeFunctionText},
        {"-Make end of file text...\r\n", MakeEndOfFileText},
    };
    return WriteOutputFile(szUnitName, &pRun->pUnitFile, parts, sizeof(parts) / sizeof(parts[0]), &header, pRun,
                           &pRun->szFailedFile);
}

static const char *TrueFalse(uint8_t bFlag)
{
    return bFlag ? "TRUE" : "FALSE";
}

/* The unit's leading comment, the model's comment and the table's
   opening. */
int MakeLeadingComment(void *pContext)
{
    const TableMakerRun *pRun = (const TableMakerRun *)pContext;
    const CRC_Model *pModel = pCrcModel;
    char szSafeName[COMMENT_TEXT_SIZE];
    CommentText(szArrayName, szSafeName, sizeof(szSafeName));
    return WriteFileBlockStart(pRun->pUnitFile, szUnitName, "pellik") &&
           WriteText(pRun->pUnitFile,
                     "\r"
                     "CRC calculation unit\r"
                     COMMENT_CLOSE
                     "\r"
                     "#include <stdlib.h>\r"
                     "\r"
                     COMMENT_OPEN
                     "Table for fast CRC calculation\r"
                     "Array name: %s;\r"
                     "CRC method: %s;\r"
                     "*Data width: %d;\r"
                     "*Polynominal value: 0x%X;\r"
                     "*Initial value: 0x%X;\r"
                     "*Reverse In: %s;\r"
                     "*Reverse Out: %s;\r"
                     "*Xor out value: 0x%X;\r"
                     COMMENT_CLOSE
                     "const unsigned %s %s[256] = \r",
                     szSafeName, pModel->szName, (int)pModel->bWidth, (unsigned)pModel->dwPoly,
                     (unsigned)pModel->dwInit, TrueFalse(pModel->bRefIn), TrueFalse(pModel->bRefOut),
                     (unsigned)pModel->dwXorOut, pRun->pNaming->szType, szArrayName);
}

int MakeArrayText(void *pContext)
{
    TableMakerRun *pRun = (TableMakerRun *)pContext;
    /* The unit is written from the byte table alone: no faster engine's
       tables are built for it. */
    CRC_PrepareEngine(&pRun->CrcEngine, pCrcModel, CRC_ENGINE_BYTE);
    if (!WriteText(pRun->pUnitFile, "{"))
        return 0;
    for (uint32_t i = 0; i < 256; i++)
    {
        if (i % dwItemsInRow == 0 && !WriteText(pRun->pUnitFile, "\r\t"))
            return 0;
        if (!WriteText(pRun->pUnitFile, "0x%0*X, ", pRun->pNaming->nDigits, (unsigned)pRun->CrcEngine.dwTable[i]))
            return 0;
    }
    return WriteText(pRun->pUnitFile, "\r};\r\r");
}

/* The expression the generated loop assigns to the register: the update
   rule of the model, with the register named szParam. */
static int WriteUpdateExpression(const TableMakerRun *pRun, const char *szParam)
{
    unsigned nShift = pCrcModel->bRefIn ? 0 : pCrcModel->bWidth - 8u;
    /* The 8-bit register shifted by 8 is 0: ISO C text leaves the shift
       out, as compilers for small processors warn about it (SDCC even
       fails). */
    int bShiftOut = pCrcModel->bWidth == 8 && nCStyle == C_STYLE_ISO;
    if (pCrcModel->bRefOut)
        return WriteText(pRun->pUnitFile, "%s[((%s  ^ *lpData++) & 0xFF)]", szArrayName, szParam) &&
               (bShiftOut || WriteText(pRun->pUnitFile, " ^ (%s >> 8)", szParam));
    if (nShift == 0)
        return WriteText(pRun->pUnitFile, "%s[(%s ^ *lpData++) & 0xFF]", szArrayName, szParam) &&
               (bShiftOut || WriteText(pRun->pUnitFile, " ^ (%s << 8)", szParam));
    /* "unsigned long" may be wider than 32 bits: keep the shifted register
       inside the CRC's 32 bits. */
    if (pCrcModel->bWidth == 32)
        return WriteText(pRun->pUnitFile, "%s[((%s >> %d) ^ *lpData++) & 0xFF] ^ ((%s << 8) & 0xFFFFFFFF)", szArrayName,
                         szParam, (int)nShift, szParam);
    return WriteText(pRun->pUnitFile, "%s[((%s >> %d) ^ *lpData++) & 0xFF] ^ (%s << 8)", szArrayName, szParam,
                     (int)nShift, szParam);
}

/* Room for the update function's head: two names and its fixed words. */
enum { FUNCTION_HEAD_SIZE = 4 * NAME_SIZE };

/* The update function's head as the unit defines it and the header
   declares it: "unsigned T NAME(unsigned T P, [-dq ]unsigned char *lpData,
   size_t nDataLen)", written into szHead (nSize bytes); 1 when it fit. */
static int FunctionHead(const TableMakerRun *pRun, char *szHead, size_t nSize)
{
    const WidthNaming *pNaming = pRun->pNaming;
    int nLength = snprintf(szHead, nSize, "unsigned %s %s(unsigned %s %s, %s%sunsigned char *lpData, size_t nDataLen)",
                           pNaming->szType, szFuncName, pNaming->szType, pNaming->szParam, szDataQualifiers,
                           QualifiersGap(szDataQualifiers));
    return nLength >= 0 && (size_t)nLength < nSize;
}

int MakeFunctionText(void *pContext)
{
    const TableMakerRun *pRun = (const TableMakerRun *)pContext;
    const char *szParam = pRun->pNaming->szParam;
    char szHead[FUNCTION_HEAD_SIZE];
    return FunctionHead(pRun, szHead, sizeof(szHead)) &&
           WriteText(pRun->pUnitFile,
                     COMMENT_OPEN
                     "CRC make function\r"
                     "Input:\r"
                     "%s\t - Start value for CRC calculation\r"
                     "lpData\t\t - Pointer to target array\r"
                     "nDataLen\t - Length of array in bytes;\r"
                     "Return:\r"
                     "Calculation value;\r"
                     COMMENT_CLOSE
                     "%s\r"
                     "{\r"
                     "\twhile (nDataLen--)\r"
                     "\t{\r"
                     "\t\t\t%s = ",
                     szParam, szHead, szParam) &&
           WriteUpdateExpression(pRun, szParam) &&
           WriteText(pRun->pUnitFile, ";\r\t};\r\r\treturn %s;\r}%s\r\r", szParam,
                     nCStyle == C_STYLE_ISO ? "" : ";");
}

int MakeEndOfFileText(void *pContext)
{
    const TableMakerRun *pRun = (const TableMakerRun *)pContext;
    return WriteEndOfFileText(pRun->pUnitFile);
}

int MakeUnitHeader(void *pContext, TextBuffer *pText)
{
    const TableMakerRun *pRun = (const TableMakerRun *)pContext;
    const CRC_Model *pModel = pCrcModel;
    char szPrefix[HEADER_PREFIX_SIZE];
    HeaderPrefix(szHeaderName, szPrefix);
    uint32_t dwStart = CRC_StartValue(pModel->dwInit, pModel) & CRC_WidthMask(pModel);
    char szHead[FUNCTION_HEAD_SIZE];
    return FunctionHead(pRun, szHead, sizeof(szHead)) &&
           AppendHeaderStart(pText, szHeaderName, szUnitName, "pellik") &&
           AppendText(pText,
                      " *\n"
                      " * The %s lookup table and update function. The function runs\n"
                      " * the register over the bytes and returns it without the model's\n"
                      " * final XOR: start it from %s_START (the model's start value in the\n"
                      " * register's own form: reflected for reflected models) and XOR the\n"
                      " * result with %s_XOROUT for the model's CRC, %s_CHECK over\n"
                      " * \"123456789\". Its type may be wider than the model: compare the low\n"
                      " * %s_WIDTH bits.\n",
                      pModel->szName, szPrefix, szPrefix, szPrefix, szPrefix) &&
           AppendGuardStart(pText, szPrefix) &&
           AppendText(pText,
                      "#include <stddef.h>\n\n#define %s_WIDTH %d\n#define %s_START 0x%X\n#define %s_XOROUT 0x%X\n"
                      "#define %s_CHECK 0x%X\n\n",
                      szPrefix, (int)pModel->bWidth, szPrefix, (unsigned)dwStart, szPrefix, (unsigned)pModel->dwXorOut,
                      szPrefix, (unsigned)pModel->dwCheck) &&
           AppendDeclarationsStart(pText) &&
           AppendText(pText, "extern const unsigned %s %s[256];\n%s;\n", pRun->pNaming->szType, szArrayName, szHead) &&
           AppendHeaderEnd(pText);
}

}  // namespace pellik
