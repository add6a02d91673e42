// The Sybase agent's options module: its banner and usage text over the
// options scan every agent shares (qelopts.h: Warning, DbmsName,
// DbmsVersion, version).  The host calls SetOptionArg, ShowOptions,
// TestServer and DisconnectServer (declared in mainserv.h).
#ifndef ZOR_SYBOPTS_H
#define ZOR_SYBOPTS_H

#include "qelopts.h"

#ifdef __cplusplus
extern "C" {
#endif

// The Sybase agent's interactive test, run by TestServer after the banner
// for the program path.  The Sybase back end defines it.
void QelTest(const char *path);

#ifdef __cplusplus
}
#endif

#endif
