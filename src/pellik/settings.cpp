/*
 * settings.cpp: the table maker's settings, key table and general help page.
 */
#include "pellik/pellik.h"

#include <cstdio>

#include "cmdline/helppage.h"
#include "console/console.h"

namespace pellik
{

char szUnitName[NAME_SIZE];
char szArrayName[NAME_SIZE];
uint32_t dwItemsInRow;
char szFuncName[NAME_SIZE];
char szDataQualifiers[NAME_SIZE];
char szHeaderName[NAME_SIZE];
const CRC_Model *pCrcModel;
int nHelpTopic;

/* Marks of one parse: a CRC type was accepted; -h was read as a key. */
static int bCrcTypeGiven;
static int bHelpKeySeen;

void ResetSettings()
{
    CopyName(szUnitName, "crc.c");
    CopyName(szArrayName, "g_CRC_Table");
    dwItemsInRow = 8;
    CopyName(szFuncName, "CRC_Make");
    szDataQualifiers[0] = '\0';
    szHeaderName[0] = '\0';
    pCrcModel = nullptr;
    ResetTextSettings();
    nHelpTopic = 0;
}

static int HandleHelp(const char *szValue)
{
    NoteHelpRequest();
    nHelpTopic = FindHelpTopic(szValue);
    return 0;
}

static int HandleArrayName(const char *szValue)
{
    return ReadName(szValue, "-an (array name)", szArrayName);
}

static int HandleFuncName(const char *szValue)
{
    return ReadName(szValue, "-fn (function name)", szFuncName);
}

static int HandleItemsInRow(const char *szValue)
{
    return ReadItemsInRow(szValue, 256, &dwItemsInRow);
}

static int HandleDataQualifiers(const char *szValue)
{
    return ReadQualifiers(szValue, "-dq (data qualifiers)", szDataQualifiers);
}

static int HandleHeaderName(const char *szValue)
{
    return ReadHeaderName(szValue, szHeaderName);
}

static int HandleCrcType(const char *szValue)
{
    if (!ReadCrcType(szValue, &pCrcModel))
        return 0;
    bCrcTypeGiven = 1;
    return 1;
}

enum { KEY_HELP = 0 };
const CommandKey g_Keys[] = {
    {"-h", HandleHelp, nullptr},   {"-un", nullptr, szUnitName},
    {"-ir", HandleItemsInRow, nullptr}, {"-an", HandleArrayName, nullptr},
    {"-fn", HandleFuncName, nullptr},  {"-dq", HandleDataQualifiers, nullptr},
    {"-ct", HandleCrcType, nullptr}, {"-cm", HandleConsoleMode, nullptr},
    {"-hn", HandleHeaderName, nullptr}, {"-le", HandleLineEnds, nullptr},
    {"-cs", HandleCStyle, nullptr},
};
const int g_nKeys = sizeof(g_Keys) / sizeof(g_Keys[0]);

static int MissingCrcType()
{
    ConsoleError("Program error: Do not set the type of CRC! See key '-ct'\r\n");
    return 0;
}

/* The table must not be named as the function or one of its parameters:
   a parameter would hide the table inside the function (a unit that
   compiles and computes a wrong CRC, or does not compile), the function's
   name would be defined twice. The name compared is the one -an declares,
   with the whole command line read. */
static int CheckArrayName()
{
    if (!ArrayNameIsFunctionName())
        return 1;
    ConsoleError("Program error: Array name is a name of the function!\r\n");
    return 0;
}

int ParseCommandLine(int argc, char **argv)
{
    bCrcTypeGiven = 0;
    bHelpKeySeen = 0;
    if (argc <= 1)
        return MissingCrcType();

    int nWaitingKey = -1;
    if (!ReadKeyValues(argc, argv, g_Keys, g_nKeys, &nWaitingKey))
        return 0;
    /* A -h that got its value has ended the parse already, so here it can
       only be a last key left without one. */
    bHelpKeySeen = nWaitingKey == KEY_HELP;

    /* With a CRC type a last key without its value is ignored. */
    if (bCrcTypeGiven)
        return CheckArrayName();
    if (bHelpKeySeen)
        return MissingValue("-h");
    return MissingCrcType();
}

/* The page is kept exactly as it has always been, its spelling and its
   list of keys included (the later keys are in the manual page): callers
   and scripts read it. */
void ShowHelp()
{
    printf("\r\nOptions list:\r\n");
    printf("\r\n");
    printf("Mandatory:\r\n\r\n");
    printf("-ct crc_type\tCalculate CRC table of the specified type.\r\n");
    printf("\t\tFor extended help for known CRC algoritms\r\n");
    printf("\t\tuse '-h' key with 'crc' option.\r\n");
    printf("\r\n");
    printf("Optional:\r\n\r\n");
    printf("-un unit_name\tUnit file name. The default file name id 'crc.c'\r\n ");
    printf("\r\n");
    printf("-an array_name\tDeclaration array name in unit file. \r\n");
    printf("\t\tThe default array name is 'g_CRC_Table'\r\n");
    printf("\r\n");
    printf("-ir items_row\tThe number of items in the same row of the array. Default 8.\r\n");
    printf("\r\n");
    printf("-fn func_name\tDeclaration calculation function name. \r\n");
    printf("\t\tThe default name is 'CRC_Make'\r\n");
    printf("\r\n");
    printf("-h option\tShow help page. Options:\r\n");
    printf("\t\t-crc\t\tShow help page for CRC.\r\n");
    printf("\t\tDefault:\tThis help page\r\n");
    printf("\r\n");
}

}  // namespace pellik
