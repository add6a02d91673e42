// The Oracle agent's options module: its banner and usage text, its own
// command-line options and the settings they leave for the back end, over
// the options scan every agent shares (qelopts.h: Warning, DbmsName,
// DbmsVersion, version).  The host calls SetOptionArg, ShowOptions,
// TestServer and DisconnectServer (declared in mainserv.h).
#ifndef ZOR_ORAOPTS_H
#define ZOR_ORAOPTS_H

#include "qelopts.h"

#ifdef __cplusplus
extern "C" {
#endif

// Size of DbmsName and DbmsVersion (qelopts.h).
enum { ORA_OPTION_TEXT = QEL_OPTION_TEXT };

// 1: object names are upper case only; 0 (-lowercase): they may hold
// lower-case letters, which the back end keeps and quotes.
extern int NoLower;

// The Oracle agent's interactive test, run by TestServer after the banner
// for the program path.  The Oracle back end defines it and begins with
// QelTestPrologue(path, 1) (instcheck.h: terminal, root and installation
// checks), going on only when that gives 1.  Until the back end is linked,
// a weak stand-in runs the prologue alone.
void QelTest(const char *path);

#ifdef __cplusplus
}
#endif

#endif
