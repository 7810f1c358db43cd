/*
 * Supplies the shared text pieces and compares a generated file with its expected lines, which end
 * in a bare CR.
 */
#include "texts.h"

#include <algorithm>
#include <cstring>

namespace testutil {

const std::string kCommentOpenLine = "/" + std::string(79, '*');
const std::string kCommentCloseLine = std::string(79, '*') + "/";
// Built from the constants above, which must stay first in this file to be initialised in time.
const std::string kCommentOpen = kCommentOpenLine + "\r";
const std::string kCommentClose = kCommentCloseLine + "\r";
const std::string kAnyLine = "<any line>";

std::string SystemError(int number)
{
    return "\r\nSystem error " + std::to_string(number) + ": " + std::strerror(number) + "\n";
}

uint32_t WidthMask(unsigned width)
{
    // Shifting a 32-bit value by 32 is undefined, hence the separate case; width 16 gives 0xFFFF.
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
}

std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    for (size_t end; (end = text.find('\r', pos)) != std::string::npos; pos = end + 1)
        lines.push_back(text.substr(pos, end - pos));
    // "a\rb" gives "a" and a marked "b", while "a\r" gives just "a", with no empty line after it.
    if (pos < text.size())
        lines.push_back(text.substr(pos) + "<no CR at the end>");
    return lines;
}

std::string JoinLines(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r";
    return text;
}

std::string GeneratedMismatch(const std::string &actual, const std::string &expected)
{
    if (actual.find('\n') != std::string::npos)
        return "line feed in the generated file";
    std::vector<std::string> got = SplitLines(actual), want = SplitLines(expected);
    // Running to the longer length reports missing and extra lines too, as the shorter side reads
    // "<end of file>". Only the first difference is returned, counted from 1.
    for (size_t i = 0; i < std::max(got.size(), want.size()); i++)
    {
        std::string g = i < got.size() ? got[i] : "<end of file>";
        std::string w = i < want.size() ? want[i] : "<end of file>";
        if (w == kAnyLine ? g.empty() || g == "<end of file>" : g != w)
            return "line " + std::to_string(i + 1) + " is \"" + g + "\", expected \"" + w + "\"";
    }
    return "";
}

}  // namespace testutil
