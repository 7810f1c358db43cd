/* show.h: what show.c gives main.c. */
#ifndef SHOW_H
#define SHOW_H

/* Prints the greeting that ostrel embedded; returns 1 when it was
   written. */
int ShowGreeting(void);

#endif
