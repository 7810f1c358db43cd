/*
 * main.cpp: the ostrel program.
 */
#include "ostrel/ostrel.h"
#include "platform/platform.h"

int main(int argc, char **argv)
{
    PLAT_ProgramArguments(&argc, &argv);
    return ostrel::RunConverter(argc, argv);
}
