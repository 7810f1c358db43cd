/*
 * catalogue_rows.cpp: prints the CRC library's catalogue as the rows of
 * cmake/OstrelCatalogue.cmake hold it, one model a line: its name, width,
 * start value (lowercase hexadecimal after 0x, as the CRC help page prints
 * it) and 1 or 0 for reflected input, blank-separated. The test
 * cmake_catalogue compares them with that file (catalogue_test.cmake).
 */
#include <cstdio>

#include "crc/crc.h"

int main()
{
    for (int i = 0; i < CRC_MODEL_COUNT; i++)
    {
        const CRC_Model *pModel = &g_CRC_Models[i];
        printf("%s %u 0x%x %u\n", pModel->szName, (unsigned)pModel->bWidth, (unsigned)pModel->dwInit,
               (unsigned)pModel->bRefIn);
    }
    return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
}
