// words.h: the program a command-line fuzz target is built for
// (FUZZ_OSTREL or FUZZ_PELLIK), and the words the targets build arguments
// from, also written into their dictionaries (make_dict.cpp).
#ifndef FUZZ_WORDS_H
#define FUZZ_WORDS_H

#include <cstddef>

// The program whose command line is fuzzed: its settings and key table.
#if defined(FUZZ_OSTREL)
#include "ostrel/ostrel.h"
using namespace ostrel;
#elif defined(FUZZ_PELLIK)
#include "pellik/pellik.h"
using namespace pellik;
#else
#error "build with FUZZ_OSTREL or FUZZ_PELLIK"
#endif

// The -h topics the help pages name ("-h crc"); any other word gives the
// general page.
const char *const kHelpWords[] = {"crc"};

// Pieces that numbers and near-keys are made of.
const char *const kPieces[] = {
    "0", "1", "7", "8", "9", "0x", "0X", "f", "F", "g", "-", "+", " ", "\t", "08", "010", "255", "256", "257",
    "4294967295", "4294967296", "0x100000000", "0xFFFFFFFF", "-1", "crc", "-crc", "CRC", "-s", "--sn", "-H",
};

// Pieces of qualifier values: words a compiler takes before a type, and
// the bytes at the edges of the refused control characters.
const char *const kQualifierPieces[] = {
    "const", "volatile", "static", "register", "__attribute__((section(\".rodata\")))", "PROGMEM", "__far",
    " ", "\t", "\x01", "\x1f", "\x7f", "\x80", "\xff", "~", "\"", "\\", "%s", "%n",
};

// The words of the keys that take one of a few: -cm, -le and -cs (both
// programs), -cf, -af and -co (ostrel), with near misses.
const char *const kModeWords[] = {"full", "quiet", "register", "catalogue", "Quiet", "catalog", "quiet ",
                                  "list", "string", "binary", "ihex", "srec", "low", "high", "List", "bin",
                                  "hex", "Ihex", "s19", "high ", "cr", "lf", "crlf", "classic", "iso",
                                  "CR", "LF", "cr lf", "lfcr", "crlf ", "\r\n", "Classic", "ISO", "c99", "ansi"};

// Pieces of header names (-hn): folders, extensions, bytes a C identifier
// cannot hold and a leading digit.
const char *const kHeaderPieces[] = {"fw", "out/", "./", "/", ".h", ".", "-", "9", "_", "image", "\xc3\xa9", " ", ".hpp"};

// Pieces of array and function names (-an, -fn): the names the table
// maker's function takes, an attribute and a comment in front or after,
// a literal, and bytes around identifiers.
const char *const kNamePieces[] = {
    "lpData", "nDataLen", "bIniValue", "wIniValue", "dwIniValue", "CRC_Make", "g_CRC_Table", "g_chData",
    "__attribute__((unused)) ", "/* ", " */", "// ", "\"", "'", "\\", " ", "9", "0x1F", "$", "\xc3\xa9", "[2]",
};

template <typename T, size_t N>
constexpr size_t CountOf(const T (&)[N])
{
    return N;
}

#endif
