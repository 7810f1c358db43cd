/*
 * headernames.cpp: the names a header declares against the macros it
 * defines.
 */
#include "console.h"
#include "outfile.h"

/* The header's text for the check, made by the same writer as the header
   itself; a header is a few KiB at the most. */
static char g_chNamesText[32768];

int CheckHeaderNames(const HeaderFile *pHeader)
{
    TextBuffer text = {g_chNamesText, sizeof(g_chNamesText), 0};
    /* A text too long to make is reported where the header is written. */
    if (!pHeader->pfnMakeText(&text))
        return 1;
    if (HeaderDefines(&text, pHeader->szArrayName))
        return FailCheck("-Program error: Array name is a macro name of the header!\r\n");
    if (pHeader->szFunctionName != nullptr && HeaderDefines(&text, pHeader->szFunctionName))
        return FailCheck("-Program error: Function name is a macro name of the header!\r\n");
    return 1;
}
