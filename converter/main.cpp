/*
 * main.cpp: the ostrel program.
 */
#include "ostrel.h"

int main(int argc, char **argv)
{
    return RunConverter(argc, argv);
}
