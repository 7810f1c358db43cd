/*
 * show.c: prints the greeting that ostrel wrote into greeting.c in string
 * form; greeting.h gives its size.
 */
#include <stdio.h>

#include "greeting.h"
#include "show.h"

int ShowGreeting(void)
{
    return fwrite(greeting, 1, GREETING_SIZE, stdout) == GREETING_SIZE;
}
