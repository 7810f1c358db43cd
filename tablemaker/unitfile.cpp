/*
 * unitfile.cpp: the table maker's unit stage and the C unit it writes.
 */
#include "pellik.h"

#include "gentext.h"
#include "runend.h"

FILE *pUnitFile;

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

/* The naming of a register width, or null for a width C has no type for
   here (the 24-bit models). */
static const WidthNaming *FindWidthNaming(unsigned nWidth)
{
    for (const WidthNaming &naming : g_WidthNamings)
        if (naming.nWidth == nWidth)
            return &naming;
    return nullptr;
}

/* The naming of the selected model's width; 0 after the internal-error
   message when there is none. */
static int GetWidthNaming(const WidthNaming **ppNaming)
{
    *ppNaming = FindWidthNaming(pCrcModel->bWidth);
    if (*ppNaming != nullptr)
        return 1;
    return FailCheck("Program internal error! Unknown algoritm width: %d", (int)pCrcModel->bWidth);
}

int CreateUnitFile()
{
    const WidthNaming *pNaming = nullptr;

    printf("Create unit file...\r\n");
    printf("-File name: %s\r\n", szUnitName);
    /* An unsupported width is found before the unit is opened, so that an
       existing unit is not truncated for nothing. */
    if (FindWidthNaming(pCrcModel->bWidth) == nullptr)
    {
        printf("-Make header text...\r\n");
        return GetWidthNaming(&pNaming);
    }
    pUnitFile = fopen(szUnitName, "w");
    if (pUnitFile == nullptr)
        return 0;

    static const FilePart parts[] = {
        {"-Make header text...\r\n", MakeHeaderText},
        {"-Make array text...\r\n", MakeArrayText},
        {"-Make function text...\r\n", MakeFunctionText},
        {"-Make end of file text...\r\n", MakeEndOfFileText},
    };
    return WriteFileParts(pUnitFile, parts, sizeof(parts) / sizeof(parts[0]));
}

static const char *TrueFalse(uint8_t bFlag)
{
    return bFlag ? "TRUE" : "FALSE";
}

int MakeHeaderText()
{
    const CRC_Model *pModel = pCrcModel;
    const WidthNaming *pNaming = nullptr;

    if (!WriteFileBlockStart(pUnitFile, szUnitName, "pellik") || !WriteText(pUnitFile, "\r") ||
        !WriteText(pUnitFile, "CRC calculation unit\r") || !WriteCommentClose(pUnitFile) ||
        !WriteText(pUnitFile, "\r") || !WriteText(pUnitFile, "#include <stdlib.h>\r\r") ||
        !WriteCommentOpen(pUnitFile) ||
        !WriteText(pUnitFile, "Table for fast CRC calculation\rArray name: %s;\r", szArrayName) ||
        !WriteText(pUnitFile, "CRC method: %s;\r", pModel->szName) ||
        !WriteText(pUnitFile, "*Data width: %d;\r", (int)pModel->bWidth) ||
        !WriteText(pUnitFile, "*Polynominal value: 0x%X;\r", (unsigned)pModel->dwPoly) ||
        !WriteText(pUnitFile, "*Initial value: 0x%X;\r", (unsigned)pModel->dwInit) ||
        !WriteText(pUnitFile, "*Reverse In: %s;\r", TrueFalse(pModel->bRefIn)) ||
        !WriteText(pUnitFile, "*Reverse Out: %s;\r", TrueFalse(pModel->bRefOut)) ||
        !WriteText(pUnitFile, "*Xor out value: 0x%X;\r", (unsigned)pModel->dwXorOut) ||
        !WriteCommentClose(pUnitFile) || !WriteText(pUnitFile, "const unsigned "))
        return 0;
    if (!GetWidthNaming(&pNaming))
        return 0;
    return WriteText(pUnitFile, "%s ", pNaming->szType) && WriteText(pUnitFile, "%s[256] = \r", szArrayName);
}

int MakeArrayText()
{
    const WidthNaming *pNaming = nullptr;

    CRC_BuildTable(pCrcModel);
    if (!WriteText(pUnitFile, "{") || !GetWidthNaming(&pNaming))
        return 0;
    for (uint32_t i = 0; i < 256; i++)
    {
        if (i % dwItemsInRow == 0 && !WriteText(pUnitFile, "\r\t"))
            return 0;
        if (!WriteText(pUnitFile, "0x%0*X, ", pNaming->nDigits, (unsigned)g_dwCrcTable[i]))
            return 0;
    }
    return WriteText(pUnitFile, "\r};\r\r");
}

/* The expression the generated loop assigns to the register: the update
   rule of the model, with the register named szParam. */
static int WriteUpdateExpression(const char *szParam)
{
    unsigned nShift = pCrcModel->bRefIn ? 0 : pCrcModel->bWidth - 8u;
    if (pCrcModel->bRefOut)
        return WriteText(pUnitFile, "%s[((%s  ^ *lpData++) & 0xFF)] ^ (%s >> 8)", szArrayName, szParam, szParam);
    if (nShift == 0)
        return WriteText(pUnitFile, "%s[(%s ^ *lpData++) & 0xFF] ^ (%s << 8)", szArrayName, szParam, szParam);
    /* "unsigned long" may be wider than 32 bits: keep the shifted register
       inside the CRC's 32 bits. */
    if (pCrcModel->bWidth == 32)
        return WriteText(pUnitFile, "%s[((%s >> %d) ^ *lpData++) & 0xFF] ^ ((%s << 8) & 0xFFFFFFFF)", szArrayName,
                         szParam, (int)nShift, szParam);
    return WriteText(pUnitFile, "%s[((%s >> %d) ^ *lpData++) & 0xFF] ^ (%s << 8)", szArrayName, szParam,
                     (int)nShift, szParam);
}

int MakeFunctionText()
{
    const WidthNaming *pNaming = nullptr;
    if (!GetWidthNaming(&pNaming))
        return 0;
    const char *szType = pNaming->szType;
    const char *szParam = pNaming->szParam;

    return WriteCommentOpen(pUnitFile) && WriteText(pUnitFile, "CRC make function\rInput:\r") &&
           WriteText(pUnitFile, "%s\t - Start value for CRC calculation\r", szParam) &&
           WriteText(pUnitFile, "lpData\t\t - Pointer to target array\rnDataLen\t - Length of array in "
                                "bytes;\rReturn:\rCalculation value;\r") &&
           WriteCommentClose(pUnitFile) &&
           WriteText(pUnitFile, "unsigned %s %s(unsigned %s %s, unsigned char *lpData, size_t nDataLen)\r{\r",
                     szType, szFuncName, szType, szParam) &&
           WriteText(pUnitFile, "\twhile (nDataLen--)\r\t{\r\t") && WriteText(pUnitFile, "\t\t%s = ", szParam) &&
           WriteUpdateExpression(szParam) &&
           WriteText(pUnitFile, ";\r\t};\r\r\treturn %s;\r};\r\r", szParam);
}

int MakeEndOfFileText()
{
    return WriteEndOfFileText(pUnitFile);
}
