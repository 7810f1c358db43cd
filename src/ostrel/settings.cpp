/*
 * settings.cpp: the converter's settings, key table and general help page.
 */
#include "ostrel/ostrel.h"

#include <cstdio>
#include <cstring>

#include "cmdline/helppage.h"
#include "console/console.h"

namespace ostrel
{

// The settings are shared globals. ResetSettings gives each one its starting value,
// ParseCommandLine overwrites those whose keys are given, and WarnCrcStart and the converter's
// stages read them afterwards.
char szSourceName[NAME_SIZE];
char szTargetName[NAME_SIZE];
char szArrayName[NAME_SIZE];
char szArrayQualifiers[NAME_SIZE];
uint32_t dwItemsInRow;
// 0 means that no size was asked for; HandleArraySize refuses a typed 0, so the two cases can't be
// confused.
uint32_t dwArraySize;
uint8_t bFillValue;
// Null until -ct selects a model, which is how WarnCrcStart knows that no CRC was asked for.
const CRC_Model *pCrcModel;
uint32_t dwCrcIni;
// Tells a typed "-ci 0" from no -ci at all, since dwCrcIni is 0 in both cases; the flags of the
// positions below serve the same purpose.
int bCrcIniGiven;
int nCrcForm;
char szHeaderName[NAME_SIZE];
int nArrayForm;
int nCrcOrder;
uint32_t dwCrcPosition;
int bCrcPositionGiven;
uint32_t dwCheckBegin;
int bCheckBeginGiven;
uint32_t dwCheckEnd;
int bCheckEndGiven;
uint32_t dwLengthPosition;
int bLengthPositionGiven;
uint32_t dwBaseAddress;
int nHelpTopic;

// Has to run before ParseCommandLine, as it would wipe what the keys stored. A new setting needs
// its line here, and its flag too if it has one.
void ResetSettings()
{
    szSourceName[0] = '\0';
    szTargetName[0] = '\0';
    CopyName(szArrayName, "g_chData");
    szArrayQualifiers[0] = '\0';
    // With 16 values a list row takes 2 + 6 * 16 = 98 characters, and a string row 4 + 4 * 16 =
    // 68.
    dwItemsInRow = 16;
    dwArraySize = 0;
    bFillValue = 0;
    pCrcModel = nullptr;
    dwCrcIni = 0;
    bCrcIniGiven = 0;
    nCrcForm = CRC_FORM_REGISTER;
    szHeaderName[0] = '\0';
    nArrayForm = ARRAY_FORM_LIST;
    nCrcOrder = CRC_ORDER_LOW;
    dwCrcPosition = 0;
    bCrcPositionGiven = 0;
    dwCheckBegin = 0;
    bCheckBeginGiven = 0;
    dwCheckEnd = 0;
    bCheckEndGiven = 0;
    dwLengthPosition = 0;
    bLengthPositionGiven = 0;
    dwBaseAddress = 0;
    ResetTextSettings();
    nHelpTopic = 0;
}

// Returns 0, as the other handlers do for a refused value, although asking for help is no error;
// the request and its topic are therefore noted before the return.
static int HandleHelp(const char *szValue)
{
    ConsoleText("HELP!\r\n");
    NoteHelpRequest();
    nHelpTopic = FindHelpTopic(szValue);
    return 0;
}

static int HandleItemsInRow(const char *szValue)
{
    // UINT32_MAX is the largest value the setting can hold, so the limit passed here adds no bound
    // on the row length beyond the type's own.
    return ReadItemsInRow(szValue, UINT32_MAX, &dwItemsInRow);
}

static int HandleArrayName(const char *szValue)
{
    return ReadName(szValue, "-an (array name)", szArrayName);
}

static int HandleArrayQualifiers(const char *szValue)
{
    return ReadQualifiers(szValue, "-aq (array qualifiers)", szArrayQualifiers);
}

static int HandleArraySize(const char *szValue)
{
    if (!ReadNumber(szValue, &dwArraySize) || dwArraySize == 0)
        return RefuseValue("-p (page size)", szValue);
    return 1;
}

static int HandleFillValue(const char *szValue)
{
    uint32_t dwValue = 0;
    // The number is read into 32 bits and checked before it is narrowed: 256 is refused here,
    // where a direct cast would turn it into 0.
    if (!ReadNumber(szValue, &dwValue) || dwValue > 255)
        return RefuseValue("-fv (fill value)", szValue);
    bFillValue = (uint8_t)dwValue;
    return 1;
}

static int HandleCrcType(const char *szValue)
{
    return ReadCrcType(szValue, &pCrcModel);
}

/* A number key's value, read with automatic base into *pdwValue, the key
   noted as given where pbGiven is not null; refused naming szKey and its
   meaning. */
static int ReadNumberKey(const char *szValue, const char *szKey, uint32_t *pdwValue, int *pbGiven)
{
    if (!ReadNumber(szValue, pdwValue))
        return RefuseValue(szKey, szValue);
    // Reached only after a successful read, so a refused value leaves the flag at 0.
    if (pbGiven != nullptr)
        *pbGiven = 1;
    return 1;
}

static int HandleCrcIni(const char *szValue)
{
    // The width is not checked here because -ct may come later on the command line; WarnCrcStart
    // compares the two once all keys are read.
    return ReadNumberKey(szValue, "-ci (CRC ini value)", &dwCrcIni, &bCrcIniGiven);
}

static int HandleCrcPosition(const char *szValue)
{
    return ReadNumberKey(szValue, "-cp (CRC position)", &dwCrcPosition, &bCrcPositionGiven);
}

static int HandleCheckBegin(const char *szValue)
{
    return ReadNumberKey(szValue, "-cb (check begin)", &dwCheckBegin, &bCheckBeginGiven);
}

static int HandleCheckEnd(const char *szValue)
{
    return ReadNumberKey(szValue, "-ce (check end)", &dwCheckEnd, &bCheckEndGiven);
}

static int HandleLengthPosition(const char *szValue)
{
    return ReadNumberKey(szValue, "-lp (length position)", &dwLengthPosition, &bLengthPositionGiven);
}

static int HandleBaseAddress(const char *szValue)
{
    // No flag is kept, so "-ba 0" and no -ba mean the same.
    return ReadNumberKey(szValue, "-ba (base address)", &dwBaseAddress, nullptr);
}

static int HandleCrcForm(const char *szValue)
{
    // ReadChoice gets only the words and the int to fill, so the result can depend only on a
    // word's place: keep the order in step with the CRC_FORM_ constants. The same holds for the
    // two lists below.
    static const char *const szForms[] = {"register", "catalogue", nullptr};
    return ReadChoice(szValue, szForms, "-cf (CRC form)", &nCrcForm);
}

static int HandleArrayForm(const char *szValue)
{
    static const char *const szForms[] = {"list", "string", "binary", "ihex", "srec", nullptr};
    return ReadChoice(szValue, szForms, "-af (array form)", &nArrayForm);
}

static int HandleCrcOrder(const char *szValue)
{
    static const char *const szOrders[] = {"low", "high", nullptr};
    return ReadChoice(szValue, szOrders, "-co (CRC order)", &nCrcOrder);
}

static int HandleHeaderName(const char *szValue)
{
    return ReadHeaderName(szValue, szHeaderName);
}

// A row has either a handler or, as for -sn and -tn, a null handler and the name buffer that takes
// the value. A new key needs its row here; g_nKeys follows by itself.
const CommandKey g_Keys[] = {
    {"-h", HandleHelp, nullptr}, {"-sn", nullptr, szSourceName}, {"-tn", nullptr, szTargetName},
    {"-ir", HandleItemsInRow, nullptr}, {"-an", HandleArrayName, nullptr}, {"-aq", HandleArrayQualifiers, nullptr},
    {"-as", HandleArraySize, nullptr}, {"-fv", HandleFillValue, nullptr}, {"-ct", HandleCrcType, nullptr},
    {"-ci", HandleCrcIni, nullptr}, {"-cm", HandleConsoleMode, nullptr}, {"-hn", HandleHeaderName, nullptr},
    {"-cf", HandleCrcForm, nullptr}, {"-af", HandleArrayForm, nullptr}, {"-co", HandleCrcOrder, nullptr},
    {"-cp", HandleCrcPosition, nullptr}, {"-cb", HandleCheckBegin, nullptr}, {"-ce", HandleCheckEnd, nullptr},
    {"-lp", HandleLengthPosition, nullptr}, {"-ba", HandleBaseAddress, nullptr}, {"-le", HandleLineEnds, nullptr},
    {"-cs", HandleCStyle, nullptr},
};
const int g_nKeys = sizeof(g_Keys) / sizeof(g_Keys[0]);

int ParseCommandLine(int argc, char **argv)
{
    // An index into g_Keys of a key still waiting for its value, or -1 for none. The test below is
    // "< 0" because 0 is a real row, that of -h; a command line ending in "-sn" leaves 1, and
    // MissingValue's answer becomes the result.
    int nWaitingKey = -1;
    if (!ReadKeyValues(argc, argv, g_Keys, g_nKeys, &nWaitingKey))
        return 0;
    return nWaitingKey < 0 || MissingValue(g_Keys[nWaitingKey].szKey);
}

// Only warns and changes no setting. It needs the finished parse, since both checks combine
// several keys.
void WarnCrcStart()
{
    if (pCrcModel == nullptr)
        return;
    uint32_t dwMask = CRC_WidthMask(pCrcModel);
    // Silent where the catalogue start is 0, as starting from 0 then makes no difference. This
    // warning needs -ci absent and the next needs it present, so at most one appears.
    if (!bCrcIniGiven && nCrcForm == CRC_FORM_REGISTER && pCrcModel->dwInit != 0)
        ConsoleWarning("the CRC starts from 0, not from the catalogue start 0x%X of %s (give -ci, or -cf catalogue)",
                       (unsigned)pCrcModel->dwInit, pCrcModel->szName);
    // For a 16-bit model the mask is 0xFFFF: -ci 0x12345 has bit 0x10000 outside it, so the
    // warning names 0x2345 as the value used.
    if (bCrcIniGiven && (dwCrcIni & ~dwMask) != 0)
        ConsoleWarning("-ci 0x%X is wider than the %u bits of %s; 0x%X is used", (unsigned)dwCrcIni,
                       (unsigned)pCrcModel->bWidth, pCrcModel->szName, (unsigned)(dwCrcIni & dwMask));
}

/* The page is kept exactly as it has always been, its spelling and its
   list of keys included (the later keys are in the manual page): callers
   and scripts read it. */
void ShowHelp()
{
    // Each string is a printf format without arguments, so a percent sign added to the page has to
    // be doubled.
    printf("\r\nOptions list:\r\n");
    printf("\r\n");
    printf("Mandatory:\r\n\r\n");
    printf("-sn file_name\tSource file name.\r\n");
    printf("\r\n");
    printf("Optional:\r\n\r\n");
    printf("-tn file_name\tTarget file name. If this option is not specified, the name\r\n ");
    printf("\t\twill be same as the source file name with *.c extension.\r\n");
    printf("\r\n");
    printf("-an array_name\tDeclaration array name in target file. \r\n");
    // The defaults on this page (this name, 16 for -ir, zeros for -as) are plain text repeated
    // from ResetSettings; a change there does not reach them.
    printf("\t\tThe default array name is 'g_chData'\r\n");
    printf("\r\n");
    printf("-ir items_row\tThe number of items in the same row of the array. Default 16.\r\n");
    printf("\r\n");
    printf("-as array_size\tThis option aligns the array to the specified size.\r\n");
    printf("\t\tSpecified size can not be smaller than the source file size.\r\n");
    printf("\t\tAn empty area is filled with zeros, if not specified\r\n");
    printf("\t\tthe '-fv' option.\r\n");
    printf("\r\n");
    printf("-fv fill_value\tThis option is valid if use '-as' option and used to fill\r\n");
    printf("\t\tunused space when generating a paging array.\r\n");
    printf("\t\tExample: '-fv 0xff' or '-f 125'\r\n");
    printf("\r\n");
    printf("-ct crc_type\tcalculate CRC of the specified type.\r\n");
    printf("\t\tIt puts the calculated value in the end of the array.\r\n");
    printf("\t\tIf the option '-ci' not set an initial value for the\r\n");
    printf("\t\tcalculation is deafult value of specified type\r\n");
    printf("\t\tFor extended help for known CRC algoritms\r\n");
    printf("\t\tuse '-h' key with 'crc' option.\r\n");
    printf("\r\n");
    printf("-ci crc_ini\tThe initial value for the calculation of a given CRC.\r\n");
    printf("\t\tThis option only works if you specify the key -ct.\r\n");
    printf("\t\tExample: '-ci 0x00aa' or '-ci 32768'\r\n");
    printf("\r\n");
    printf("-h option\tShow help page. Options:\r\n");
    printf("\t\t-crc\t\tShow help page for CRC.\r\n");
    printf("\t\tDefault:\tThis help page\r\n");
    printf("\r\n");
}

}  // namespace ostrel
