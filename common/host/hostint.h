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

// Closes the trace stream (stdtrace, stdnerr) when tracing is off: before
// a process gives up root for the session (CSSessionUserSwitching).
void HostCloseIdleTrace(void);

// Formats the text that CannotOpen writes for name, and the descriptor it
// writes it on; call before arming the alarm.
void PrepareCannotOpen(const char *name, int fd);

#endif
