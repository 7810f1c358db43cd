// make_dict: writes a libFuzzer dictionary for a program's command-line
// target to standard output: every key of the program's own table, the -h
// topic words, the catalogue's model names, the words of -cm, -cf, -af,
// -co, -le and -cs, the pieces of header names and of array and function
// names, numbers at the keys' limits and the fields' widths in each form
// the command line reads, and the pieces the target builds arguments from.
// Built once per program (FUZZ_OSTREL or FUZZ_PELLIK) and run by the
// build, so a key added to a program is in its dictionary.
#include <cstdint>
#include <cstdio>
#include <string>

#include "numbertext.h"
#include "words.h"

namespace {

// One dictionary line: the text in double quotes, with the quote, the
// backslash and every byte outside printable ASCII as \xNN.
void Entry(const std::string &text)
{
    if (text.empty())
        return;
    putchar('"');
    for (unsigned char c : text)
    {
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\')
            printf("\\x%02X", c);
        else
            putchar(c);
    }
    printf("\"\n");
}

template <size_t N>
void Entries(const char *const (&words)[N])
{
    for (const char *word : words)
        Entry(word);
}

}  // namespace

int main()
{
    for (int k = 0; k < g_nKeys; k++)
        Entry(g_Keys[k].szKey);
    Entries(kHelpWords);
    for (int i = 0; i < CRC_MODEL_COUNT; i++)
        Entry(g_CRC_Models[i].szName);
    // The limits of the keys' numbers, the widths of the fields the
    // offsets of -cp and -lp place (CRCs of 1 to 4 bytes, the length's 4),
    // the S-record's row limits (250 to 252) and the addresses of -ba where
    // the records change: 64 KiB and 16 MiB boundaries, a flash base.
    const uint32_t kLimits[] = {0,       1,       2,           3,           4,           15,          16,
                                250,     251,     252,         253,         254,         255,         256,
                                257,     0xFFFFu, 0x10000u,    0xFFFFFFu,   0x1000000u,  0x08000000u, 0xFFFF0000u,
                                0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFCu, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (int form = 0; form < NUMBER_FORMS; form++)
        for (uint32_t value : kLimits)
            Entry(NumberText(form, value));
    Entries(kPieces);
    Entries(kQualifierPieces);
    Entries(kModeWords);
    Entries(kHeaderPieces);
    Entries(kNamePieces);
    return 0;
}
