/*
 * pellik.h: the table maker's program-wide settings, run state and stages.
 * pellik writes a C unit for one catalogued CRC model: a comment block that
 * documents the model, a 256-entry lookup table and a table-driven update
 * function. Its names are in the namespace pellik, so that none meets one
 * of the converter's.
 */
#ifndef TABLEMAKER_PELLIK_H
#define TABLEMAKER_PELLIK_H

#include <cstdint>
#include <cstdio>

#include "cmdline/cmdline.h"
#include "crc/crc.h"
#include "gentext/gentext.h"

namespace pellik
{

/* Settings, from the command line. */
extern char szUnitName[NAME_SIZE];  /* -un */
extern char szArrayName[NAME_SIZE]; /* -an */
extern uint32_t dwItemsInRow;       /* -ir: table entries per row, 1 to 255 */
extern char szFuncName[NAME_SIZE];  /* -fn */
extern char szDataQualifiers[NAME_SIZE]; /* -dq: written before the data parameter's type; empty for none */
extern char szHeaderName[NAME_SIZE];     /* -hn: the header to write beside the unit; empty for none */
extern const CRC_Model *pCrcModel;  /* -ct: the model of the unit */
extern int nHelpTopic;              /* -h: 0 general page, 1 CRC page */

/* How a register width is spelled in C (unitfile.cpp). */
struct WidthNaming;

/* The run's own state: made by RunTableMaker, set by the unit stage and
   read by the parts it writes. */
struct TableMakerRun
{
    FILE *pUnitFile;            /* open from the unit stage to the end of the run */
    FILE *pHeaderFile;          /* the header, with -hn */
    const WidthNaming *pNaming; /* the model's width in C, found before the unit is opened */
    CRC_Engine CrcEngine;       /* its byte table is the unit's table */
    const char *szFailedFile;   /* the file a failed C library call concerns, for the report at
                                   the end of the run; null until a stage notes one */
};

/* Puts the run state back to before the unit stage. */
void ResetRunState(TableMakerRun *pRun);

/* Puts every table maker setting back to its default. */
void ResetSettings();

/* Reads the command line into the settings; 1 when it was accepted and a
   CRC type was given. */
int ParseCommandLine(int argc, char **argv);

/* The table maker's keys with their handlers (cmdline.cpp) and their number:
   read by ParseCommandLine, and by the fuzz targets, which check and fuzz
   every key the program takes. */
extern const CommandKey g_Keys[];
extern const int g_nKeys;

/* The table maker's general help page. */
void ShowHelp();

/* 1 when the name -an declares is a name the unit's function takes for
   the model of -ct: the function's own (-fn) or one of its parameters'
   (the start value of the model's width, lpData, nDataLen). A model whose
   width has no C type here gets no function (the unit stage refuses it):
   0 for every name. */
int ArrayNameIsFunctionName();

/* The unit stage and the four parts of the unit it writes: the leading
   comment (with the table's opening), the table, the function, the end;
   each part is given the run (a TableMakerRun). */
int CreateUnitFile(TableMakerRun *pRun);
int MakeLeadingComment(void *pContext);
int MakeArrayText(void *pContext);
int MakeFunctionText(void *pContext);
int MakeEndOfFileText(void *pContext);

/* The text of the header (-hn) that declares the table and the function,
   from the run pContext (a TableMakerRun). */
int MakeUnitHeader(void *pContext, TextBuffer *pText);

/* One whole run from the banner to the exit status. */
int RunTableMaker(int argc, char **argv);

}  // namespace pellik

#endif
