/* semihost.h: the two semihosting calls the firmware uses. */
#ifndef SEMIHOST_H
#define SEMIHOST_H

/* Writes a NUL-terminated text on the host's console. */
void Semihost_Write(const char *szText);

/* Ends the run: the emulator exits with 0 when bSuccess, 1 otherwise. */
void Semihost_Exit(int bSuccess);

#endif
