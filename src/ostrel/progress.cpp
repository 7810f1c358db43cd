/*
 * progress.cpp: the progress report after each row of the data area.
 */
#include "ostrel/progress.h"

#include <cstring>

namespace ostrel
{

/*
 * Progress reports. Between two changes of the percentage every row gets the
 * same report, so the report is kept repeated in a buffer and a run of rows
 * is written from it in one go. Where the percentage changes next follows
 * from the row numbers: row n of a block ends at the block's start plus n
 * rows.
 */
enum
{
    REPORT_TEXT_SIZE = 16, /* "\r-100% Ready" and its NUL fit */
    /* Reports in the buffer at most: a block's rows at 16 values a row
       (1024 in the C forms, 4096 in the flash files) in one write. */
    REPORT_RUN = 4096
};
static char g_chReports[REPORT_RUN * REPORT_TEXT_SIZE];
static size_t g_nReportLength;
static uint32_t g_dwReportCopies;            /* reports the buffer holds now */
static unsigned long long g_qwTotal;         /* bytes in the data area */
static unsigned long long g_qwNextChange;    /* bytes done at which the percentage next grows */

static void SetPercent(unsigned long long qwDone)
{
    unsigned long long qwPercent = qwDone * 100 / g_qwTotal;
    int nLength = snprintf(g_chReports, REPORT_TEXT_SIZE, "\r-%d%% Ready", (int)qwPercent);
    g_nReportLength = (size_t)nLength;
    g_dwReportCopies = 1;
    g_qwNextChange = ((qwPercent + 1) * g_qwTotal + 99) / 100;
}

void StartProgress(unsigned long long qwTotal)
{
    g_qwTotal = qwTotal;
    SetPercent(0);
}

/* dwCount copies of the current report, at most REPORT_RUN per write. */
static void WriteReports(FILE *pConsole, uint32_t dwCount)
{
    uint32_t dwWanted = dwCount < (uint32_t)REPORT_RUN ? dwCount : (uint32_t)REPORT_RUN;
    while (g_dwReportCopies < dwWanted)
    {
        uint32_t dwMore = dwWanted - g_dwReportCopies < g_dwReportCopies ? dwWanted - g_dwReportCopies : g_dwReportCopies;
        memcpy(g_chReports + g_dwReportCopies * g_nReportLength, g_chReports, dwMore * g_nReportLength);
        g_dwReportCopies += dwMore;
    }
    for (; dwCount > 0; dwCount -= dwWanted)
    {
        dwWanted = dwCount < (uint32_t)REPORT_RUN ? dwCount : (uint32_t)REPORT_RUN;
        fwrite(g_chReports, g_nReportLength, dwWanted, pConsole);
    }
}

void WriteRowReports(FILE *pConsole, unsigned long long qwDoneBefore, uint32_t dwBytes, uint32_t dwRowBytes)
{
    unsigned long long qwEnd = qwDoneBefore + dwBytes;
    uint32_t dwRows = dwBytes / dwRowBytes + (dwBytes % dwRowBytes != 0);
    int bChanged = 0;
    for (uint32_t dwRow = 0; dwRow < dwRows;)
    {
        unsigned long long qwAfter = qwDoneBefore + (unsigned long long)(dwRow + 1) * dwRowBytes;
        if (qwAfter > qwEnd)
            qwAfter = qwEnd;
        if (qwAfter >= g_qwNextChange)
        {
            SetPercent(qwAfter);
            bChanged = 1;
        }
        /* The rows of the block that end below the next change keep this
           report: this one and those after it up to there. */
        unsigned long long qwRowsBelow = (g_qwNextChange - qwDoneBefore - 1) / dwRowBytes;
        if (qwRowsBelow > dwRows)
            qwRowsBelow = dwRows;
        uint32_t dwSame = qwRowsBelow > dwRow + 1 ? (uint32_t)qwRowsBelow - dwRow : 1;
        WriteReports(pConsole, dwSame);
        dwRow += dwSame;
    }
    if (bChanged)
        fflush(pConsole);
}

}  // namespace ostrel
