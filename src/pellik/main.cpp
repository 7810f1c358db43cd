/*
 * main.cpp: the pellik program.
 */
#include "pellik/pellik.h"
#include "platform/platform.h"

int main(int argc, char **argv)
{
    PLAT_ProgramArguments(&argc, &argv);
    return pellik::RunTableMaker(argc, argv);
}
