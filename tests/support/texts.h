// Texts both tools and both generated formats share, written once for every
// test program (and the fuzz targets): the comment block lines, the report of
// a failed C library call, the register mask of a CRC width.
#ifndef TESTS_SUPPORT_TEXTS_H
#define TESTS_SUPPORT_TEXTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace testutil {

// The comment open and close lines of a generated file, each with its CR.
extern const std::string kCommentOpen;   // a slash, 79 asterisks
extern const std::string kCommentClose;  // 79 asterisks, a slash
// The same lines without their CR, as expected lines are written.
extern const std::string kCommentOpenLine;
extern const std::string kCommentCloseLine;

// A line of an expected generated file that stands for any non-empty line:
// the maker and contact lines are the tools' own wording.
extern const std::string kAnyLine;

// "\r\nSystem error N: <the C library's text for N>\n", as perror() reports a
// failed call on standard error.
std::string SystemError(int number);

// The low width bits set (all 32 for a width of 32 or more).
uint32_t WidthMask(unsigned width);

// The lines of a generated file, each without its CR; a last piece without
// CR is marked "<no CR at the end>".
std::vector<std::string> SplitLines(const std::string &text);

// Expected lines joined, each followed by a CR.
std::string JoinLines(const std::vector<std::string> &lines);

// Why a generated file does not match the expected text line by line
// (kAnyLine matching any non-empty line), or "" when it does. A line feed
// anywhere is a mismatch.
std::string GeneratedMismatch(const std::string &actual, const std::string &expected);

}  // namespace testutil

#endif
