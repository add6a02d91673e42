// Internals shared by the modules of the host process.
#ifndef ZOR_HOSTINT_H
#define ZOR_HOSTINT_H

#include <stddef.h>

#include "mainserv.h"
#include "sysvsig.h"

// The system console: the trace and error stream of a service-mode start
// and the target of the console messages of the signal handlers.  A build
// for tests points it at a file.
#ifndef ZOR_CONSOLE_PATH
#define ZOR_CONSOLE_PATH "/dev/console"
#endif

// Opens the console for writing without making it the controlling
// terminal; -1 when it cannot be opened.  Safe inside a signal handler.
int HostOpenConsole(void);

// Reads exactly n bytes from fd.  An interrupted read is retried unless
// CSabort was set meanwhile; a failure or an end of file calls death(13).
// 0 on success, -1 once CSabort is set.
int HostReadField(int fd, void *bytes, size_t n, SysVHandler death);
// Writes the n bytes whole, with the same rules as HostReadField.
int HostWriteField(int fd, const void *bytes, size_t n, SysVHandler death);

// A keep-alive period as the client or the options set it: 0 stays 0
// (pings off) when zeroKeeps, any other value is held within 10 to 60.
short HostHoldTimer(long seconds, int zeroKeeps);

// Formats the text that CannotOpen writes for name, and the descriptor it
// writes it on; call before arming the alarm.
void PrepareCannotOpen(const char *name, int fd);

#endif
