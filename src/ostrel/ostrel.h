/*
 * ostrel.h: the converter's program-wide settings, run state and stages.
 * ostrel reads any file as bytes and writes a C source file declaring one
 * unsigned char array that holds them, optionally padded to a requested
 * size and followed by a CRC of the data. Its names are in the namespace
 * ostrel, so that none meets one of the table maker's.
 */
#ifndef CONVERTER_OSTREL_H
#define CONVERTER_OSTREL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "cmdline/cmdline.h"
#include "crc/crc.h"
#include "gentext/gentext.h"

namespace ostrel
{

/* The forms of the appended CRC: the bare register after the data area,
   or the CRC as the catalogue defines the model (final XOR applied). */
enum { CRC_FORM_REGISTER = 0, CRC_FORM_CATALOGUE = 1 };

/* The forms of the target: the C array with its values as a list of
   numbers, the same array with its values as string literals (far cheaper
   to compile), the array's raw bytes with no C around them, or those bytes
   as a flash file at their address, in Intel HEX or Motorola S-records. */
enum { ARRAY_FORM_LIST = 0, ARRAY_FORM_STRING = 1, ARRAY_FORM_BINARY = 2, ARRAY_FORM_IHEX = 3, ARRAY_FORM_SREC = 4 };

/* The order of the appended CRC's bytes: least significant first (the
   default) or most significant first. */
enum { CRC_ORDER_LOW = 0, CRC_ORDER_HIGH = 1 };

/* Settings, from the command line. */
extern char szSourceName[NAME_SIZE];  /* -sn */
extern char szTargetName[NAME_SIZE];  /* -tn; derived from the source name when empty */
extern char szArrayName[NAME_SIZE];   /* -an */
extern char szArrayQualifiers[NAME_SIZE]; /* -aq: written before the array's type; empty for none */
extern uint32_t dwItemsInRow;         /* -ir: values per row, 1 to 255 */
extern uint32_t dwArraySize;          /* -as: requested array length, 0 for none */
extern uint8_t bFillValue;            /* -fv: value of the added bytes */
extern const CRC_Model *pCrcModel;    /* -ct: the model of the appended CRC, or null */
extern uint32_t dwCrcIni;             /* -ci: the CRC start value, normal form */
extern int bCrcIniGiven;              /* -ci was given (the catalogue form starts from dwInit without it) */
extern int nCrcForm;                  /* -cf: CRC_FORM_REGISTER or CRC_FORM_CATALOGUE */
extern char szHeaderName[NAME_SIZE];  /* -hn: the header to write beside the C file; empty for none */
extern int nArrayForm;                /* -af: ARRAY_FORM_LIST, ... */
extern int nCrcOrder;                 /* -co: CRC_ORDER_LOW or CRC_ORDER_HIGH */
extern uint32_t dwCrcPosition;        /* -cp: where in the array the CRC's bytes are stored */
extern int bCrcPositionGiven;         /* -cp was given (without it the CRC follows the data area) */
extern uint32_t dwCheckBegin;         /* -cb: the first byte the CRC covers */
extern int bCheckBeginGiven;
extern uint32_t dwCheckEnd;           /* -ce: the byte after the last one the CRC covers */
extern int bCheckEndGiven;
extern uint32_t dwLengthPosition;     /* -lp: where the check range's length is stored */
extern int bLengthPositionGiven;
extern uint32_t dwBaseAddress;        /* -ba: the address of the image's first byte in a flash file */
extern int nHelpTopic;                /* -h: 0 general page, 1 CRC page */

struct ConverterRun;

/* One array form: what it writes around the values of the target, as a
   row of its operations. The target stage takes its form's row once and
   writes every form by the same steps: pWriteStart (in C the leading
   comment, szBeforeArray and the array's opening), each block of the data
   area by pMakeRows, the CRC (szBeforeCrc, then its bytes by pMakeRows as
   one row), szAfterValues, pWriteEnd. pMakeRows is called once a block,
   so that each value goes through the row text's fast paths. */
struct ArrayForm
{
    const char *szTargetSuffix; /* appended to the source name when -tn is not given */
    int bText;                  /* 1 for C text; 0 for the bytes alone, whose header declares an array
                                   defined elsewhere, or for a flash file */
    int nLineEnds;              /* the line ends its text is made with (LINE_ENDS_CR in C, LINE_ENDS_CRLF
                                   in a flash file), which -le replaces; LINE_ENDS_OWN for the bytes alone */
    int bAddressed;             /* a flash file: its records give each byte's address from -ba on */
    int bSplitsRows;            /* a row across a 64 KiB boundary of the addresses is two lines */
    uint32_t dwBlockLimit;      /* the most bytes of the data area made and written at once */
    int (*pWriteStart)(const ConverterRun *pRun); /* the text before the values, or null */
    const char *szBeforeArray;  /* in C after the leading comment, before the array's opening */
    /* The target's bytes for the dwBytes values at pData, the array's
       bytes from dwStart on, in rows of dwRowBytes (the last row takes
       what is left): their text, or the values themselves. Sets
       *pnLength to their number; valid until the next call. */
    const void *(*pMakeRows)(const ConverterRun *pRun, const unsigned char *pData, uint32_t dwStart, uint32_t dwBytes,
                             uint32_t dwRowBytes, size_t *pnLength);
    const char *szBeforeCrc;    /* before the CRC's bytes */
    const char *szAfterValues;  /* after the values and the CRC */
    int (*pWriteEnd)(const ConverterRun *pRun); /* the text after them, or null */
};

/* The row of the array form nForm (ARRAY_FORM_LIST, ...). */
const ArrayForm *ArrayFormOf(int nForm);

/* Where the array's fields are and what the CRC covers, settled by the
   source stage. Without the placement keys the CRC follows the data area
   and covers all of it. */
enum { LENGTH_BYTES = 4, REWRITE_BYTES = 1024 };
struct ArrayFields
{
    int bPlaced;            /* the placement keys apply: the comment and the header give the fields */
    int bCrcInside;         /* the CRC is stored at -cp, within the data area, not after it */
    uint32_t dwCrcOffset;   /* the CRC's first byte: -cp, or where the data area ends */
    uint32_t dwCheckBegin;  /* the CRC covers the bytes from here... */
    uint32_t dwCheckEnd;    /* ...up to here, not included, its own bytes left out */
    int bLength;            /* -lp: the check range's length is stored */
    uint32_t dwLengthOffset;
    /* A CRC stored before the end of its check range is known only after
       the bytes that follow it: the rows that hold it are kept as they are
       written and written again, with the CRC, once the data area is
       done. */
    int bRewrite;
    uint32_t dwRewriteFirst;        /* the first byte of those rows */
    uint32_t dwRewriteEnd;          /* the byte after them */
    unsigned long long qwRewriteAt; /* where their text starts in the target */
    unsigned char bRewriteRows[REWRITE_BYTES];
};
static_assert(REWRITE_BYTES >= 2 * 255 + 4, "the rows that hold a CRC at their widest fit the buffer");

/* The run's own state: made by RunConverter, set by the source stage and
   read by the target stage and the parts it writes. */
struct ConverterRun
{
    const ArrayForm *pForm; /* the row of -af, taken by the source stage */
    FILE *pSourceFile;
    FILE *pTargetFile;
    FILE *pHeaderFile;     /* the header, with -hn */
    uint32_t dwSourceSize; /* bytes in the source */
    uint32_t dwCrcBytes;   /* the CRC's bytes, 0 without a model */
    uint32_t dwDataSize;   /* source bytes plus fill bytes; with -cp the whole array */
    uint32_t dwTotalSize;  /* the array's length: the data area and a CRC after it */
    uint32_t dwCrcValue;   /* the CRC register */
    uint32_t dwAddressBytes; /* a flash file's address bytes: 2, 3 or 4 (S1, S2 or S3 records) */
    ArrayFields fields;    /* where the CRC and the length are, and what the CRC covers */
    CRC_Engine CrcEngine;  /* prepared from pCrcModel when the array text starts */
    const char *szFailedFile; /* the file a failed C library call concerns, for the report at the
                                 end of the run; null until a stage notes one */
};

/* Puts the run state back to before the stages: no files, no sizes. */
void ResetRunState(ConverterRun *pRun);

/* The converter's keys with their handlers (cmdline.cpp) and their number:
   read by ParseCommandLine, and by the fuzz targets, which check and fuzz
   every key the program takes. */
extern const CommandKey g_Keys[];
extern const int g_nKeys;

/* Puts every converter setting back to its default. */
void ResetSettings();

/* Reads the command line into the settings; 1 when it was accepted. */
int ParseCommandLine(int argc, char **argv);

/* The quiet console's warnings about the CRC's start value, which the
   full console does not give: a model whose catalogue start is not 0
   started from 0 (no -ci, register form), and a -ci wider than the
   model, which is cut to its width. */
void WarnCrcStart();

/* The converter's general help page. */
void ShowHelp();

/* The source stage: opens and measures the source and settles the layout. */
int OpenSourceFile(ConverterRun *pRun);

/* The target stage and the three parts of the file it writes: the
   leading comment (with the array's opening), the values, the end; each
   part is given the run (a ConverterRun). */
int CreateTargetFile(ConverterRun *pRun);
int MakeLeadingComment(void *pContext);
int MakeArrayText(void *pContext);
int MakeEndOfFileText(void *pContext);

/* The start value the CRC register runs from, in normal form: -ci, or in
   the catalogue form without -ci the model's own. */
uint32_t CrcStartUsed();

/* 1 when the CRC's bytes go most significant first: -co high with a CRC
   model (without one the key changes nothing). */
int CrcHighFirst();

/* 1 when the length field's bytes go most significant first: -co high,
   with or without a CRC model. */
int LengthHighFirst();

/* The text of the header (-hn) that declares the array, from the run
   pContext (a ConverterRun). */
int MakeArrayHeader(void *pContext, TextBuffer *pText);

/* One whole run from the banner to the exit status. */
int RunConverter(int argc, char **argv);

}  // namespace ostrel

#endif
