/*
 * main.cpp: the pellik program.
 */
#include "pellik.h"

int main(int argc, char **argv)
{
    return RunTableMaker(argc, argv);
}
