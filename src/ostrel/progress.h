/*
 * progress.h: the converter's progress reports on the console, one
 * "\r-%d%% Ready" after each row of the data area, the percentage of the
 * area done after that row.
 */
#ifndef CONVERTER_PROGRESS_H
#define CONVERTER_PROGRESS_H

#include <cstdint>
#include <cstdio>

namespace ostrel
{

/* Starts the progress reports of a data area of qwTotal bytes (not 0). */
void StartProgress(unsigned long long qwTotal);

/* Writes on pConsole the reports of the rows of dwRowBytes values that
   carry the data area from qwDoneBefore to qwDoneBefore + dwBytes bytes
   (the last row of the area may be shorter): for each row, the
   percentage of the area done after it. The reports are identical between
   changes of the percentage and go out a run at a time; the console is
   flushed when the percentage changed. */
void WriteRowReports(FILE *pConsole, unsigned long long qwDoneBefore, uint32_t dwBytes, uint32_t dwRowBytes);

}  // namespace ostrel

#endif
