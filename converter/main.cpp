/*
 * main.cpp: the ostrel program.
 */
#include "ostrel.h"
#include "platform.h"

int main(int argc, char **argv)
{
    PLAT_ProgramArguments(&argc, &argv);
    return ostrel::RunConverter(argc, argv);
}
