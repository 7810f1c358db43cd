/*
 * helppage.cpp: the help-topic lookup, the CRC help page and the choice of
 * the page a run shows.
 */
#include "cmdline/helppage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "crc/crc.h"

/* Help-topic words: index 0 is the empty word, index 1 is "crc". */
enum { HELP_TOPIC_COUNT = 2 };
static const char *const g_szHelpTopics[HELP_TOPIC_COUNT] = {"", "crc"};

int FindHelpTopic(const char *szWord)
{
    if (szWord == nullptr)
        return HELP_TOPIC_GENERAL;
    for (int i = 1; i < HELP_TOPIC_COUNT; i++)
        if (strcmp(g_szHelpTopics[i], szWord) == 0)
            return i;
    return HELP_TOPIC_GENERAL;
}

/* Prints one piece of a help row, then the tabs that bring the next piece to
   its column: nStops - length / 8 of them, when that is positive. */
static void PrintHelpPiece(const char *szPiece, int nStops)
{
    fputs(szPiece, stdout);
    for (int n = nStops - (int)(strlen(szPiece) / 8); n > 0; n--)
        fputc('\t', stdout);
}

/* The page is kept exactly as it has always been, its spelling and its
   layout included: callers and scripts read it. */
void ShowCrcHelp()
{
    char szPiece[32];

    printf("\r\nKnown algorithms for CRC calculate:");
    printf("\r\nSee page https://en.wikipedia.org/wiki/Cyclic_redundancy_check");
    printf("\r\nfor more info.\r\n");
    printf("\r\nThe following table shows the parameters:");
    printf("\r\nN:\tThe name of the algorithm that should be included as a parameter\r\n\tfor the key -ct.");
    printf("\r\nP:\tThe polynominal value.");
    printf("\r\nI:\tThe default starting value at the start of calculation.");
    printf("\r\nX:\tThe number, which develops on the module 2 derived result\r\n\tof the calculation.");
    printf("\r\n");
    printf("\r\n");
    for (int i = 0; i < CRC_MODEL_COUNT; i++)
    {
        const CRC_Model *pModel = &g_CRC_Models[i];
        /* A catalogue name has at most 27 characters, so the piece always fits. */
        snprintf(szPiece, sizeof(szPiece), "N: %.27s ", pModel->szName);
        PrintHelpPiece(szPiece, 3);
        snprintf(szPiece, sizeof(szPiece), "P: 0x%x ", (unsigned)pModel->dwPoly);
        PrintHelpPiece(szPiece, 2);
        snprintf(szPiece, sizeof(szPiece), "I: 0x%x ", (unsigned)pModel->dwInit);
        PrintHelpPiece(szPiece, 2);
        printf("X: 0x%x\r\n", (unsigned)pModel->dwXorOut);
    }
    printf("\r\n");
}

void ShowHelpPage(int nHelpTopic, void (*pfnShowGeneralHelp)())
{
    if (ConsoleShowsHelp())
    {
        if (nHelpTopic == HELP_TOPIC_CRC)
            ShowCrcHelp();
        else
            pfnShowGeneralHelp();
    }
    errno = 0;
}
