// numbertext.h: a 32-bit value written in one of the forms the command
// lines read, for the fuzz targets.
#ifndef FUZZ_NUMBERTEXT_H
#define FUZZ_NUMBERTEXT_H

#include <cstdint>
#include <cstdio>
#include <string>

enum { NUMBER_FORMS = 6 };

// form: 0 decimal, 1 0x hexadecimal, 2 octal, 3 negative (counted down from
// 2^32), 4 a leading blank, 5 a plus sign.
inline std::string NumberText(int form, uint32_t value)
{
    char text[32];
    switch (form)
    {
    case 0: snprintf(text, sizeof(text), "%u", (unsigned)value); break;
    case 1: snprintf(text, sizeof(text), "0x%X", (unsigned)value); break;
    case 2: snprintf(text, sizeof(text), "0%o", (unsigned)value); break;
    case 3: snprintf(text, sizeof(text), "-%u", (unsigned)(0u - value)); break;
    case 4: snprintf(text, sizeof(text), " %u", (unsigned)value); break;
    default: snprintf(text, sizeof(text), "+%u", (unsigned)value); break;
    }
    return text;
}

#endif
