/*
 * cmdline.h: the command-line pieces both tools share: the 32-bit number
 * reader, the key/value parse loop driven by a key table, and the value
 * checks whose messages the two tools have in common.
 */
#ifndef CMDLINE_CMDLINE_H
#define CMDLINE_CMDLINE_H

#include <cstdint>

#include "crc/crc.h"
#include "gentext/gentext.h"

/*
 * Reads szText as the C library's strtoul does with automatic base, but for
 * an unsigned 32-bit result: leading white space, an optional sign (a minus
 * negates modulo 2^32), 0x/0X for hexadecimal, a leading 0 for octal.
 * Returns 1 with *pdwValue set when the whole text is one number that fits
 * in 32 bits (the empty text reads as 0); returns 0 when anything is left
 * over or the magnitude needs more than 32 bits.
 */
int ReadNumber(const char *szText, uint32_t *pdwValue);

/* One entry of a program's key table: the key as typed, and either the name
   setting its value is copied into or the handler of its value, which
   returns 1 to go on and 0 to end the parse. */
struct CommandKey
{
    const char *szKey;
    int (*pfnHandleValue)(const char *szValue);
    char *szName;
};

/*
 * Reads argv[1..argc-1] as key/value pairs against the table. An argument
 * in key position must match a key exactly; the next argument is that key's
 * value whatever it looks like; a value of 256 characters or more is
 * refused. Returns 1 when every argument was read, with *pnWaitingKey the
 * table index of a last key left without its value, or -1; returns 0 at the
 * first refusal (after its message) or when a handler returned 0.
 */
int ReadKeyValues(int argc, char **argv, const CommandKey *pKeys, int nKeys, int *pnWaitingKey);

/* Copies a value the parse loop accepted into a name setting. */
void CopyName(char *szName, const char *szValue);

/* Refuses a key's value: "Program error: argument for key <szKey> is
   invalid! <szValue>", where szKey names the key and its meaning ("-fv
   (fill value)"). Returns 0. */
int RefuseValue(const char *szKey, const char *szValue);

/* A name value (-an, -fn): any text but the empty one, which would leave
   the generated declaration without its name, copied into szName; refused
   as invalid, naming szKey ("-an (array name)"), when empty. */
int ReadName(const char *szValue, const char *szKey, char *szName);

/* A value that is one of a few words: *pnChoice is the index of the word
   in szWords (ended by a null entry) that it equals; refused as invalid,
   naming szKey, when it equals none. */
int ReadChoice(const char *szValue, const char *const *szWords, const char *szKey, int *pnChoice);

/* The items-in-row value: refused as invalid when it is no number, 0, out of
   range or above dwInvalidAbove, then as very big when it is 256 or more. */
int ReadItemsInRow(const char *szValue, uint32_t dwInvalidAbove, uint32_t *pdwItemsInRow);

/* A qualifiers value (-aq, -dq): any text a compiler takes before a type,
   copied into szQualifiers; refused as invalid, naming szKey ("-aq (array
   qualifiers)"), when it holds a control character (below 0x20, or 0x7F). */
int ReadQualifiers(const char *szValue, const char *szKey, char *szQualifiers);

/* The blank that follows a qualifiers setting in generated code: "" when
   the setting is empty (not given), " " otherwise. */
const char *QualifiersGap(const char *szQualifiers);

/* The console mode the command line asks for: the value of the last -cm
   in a key position (argv[1], argv[3], ...) whose value is "full" or
   "quiet", anywhere on the command line; CONSOLE_FULL when there is none.
   Read before anything is printed, so that the mode holds from the run's
   first byte, also when the parse refuses an argument before the -cm. */
int ScanConsoleMode(int argc, char **argv);

/* The -cm value, handled by the parse loop: "full" or "quiet" (the mode
   itself was taken by ScanConsoleMode), refused otherwise. */
int HandleConsoleMode(const char *szValue);

/* The -le and -cs values both tools take, into the generated text's
   settings: "cr", "lf" or "crlf"; "classic" or "iso"; refused otherwise. */
int HandleLineEnds(const char *szValue);
int HandleCStyle(const char *szValue);

/* A last key left without its value: no message in full mode, "Program
   error: Missing value for key <key>!" in quiet mode, where every refusal
   must say why. Returns 0. */
int MissingValue(const char *szKey);

/* The -hn value, copied into szHeaderName: empty (no header), or a file
   name that leaves a header prefix (HeaderPrefix); refused otherwise. */
int ReadHeaderName(const char *szValue, char *szHeaderName);

/* The CRC type value: a catalogue name, refused when it is not found. */
int ReadCrcType(const char *szValue, const CRC_Model **ppModel);

#endif
