// The Informix agent's options module: its banner and usage text, its own
// command-line options and the settings they leave for the back end, over
// the options scan every agent shares (qelopts.h: Warning, DbmsName,
// DbmsVersion, version).  The host calls SetOptionArg, ShowOptions,
// TestServer and DisconnectServer (declared in mainserv.h).
//
// The settings are written while the options are read, before the agent
// serves a client, and only read afterwards.
#ifndef ZOR_IFXOPTS_H
#define ZOR_IFXOPTS_H

#include "qelopts.h"

#ifdef __cplusplus
extern "C" {
#endif

// -h[old]: cursors are declared WITH HOLD and stay open across COMMIT WORK
// and ROLLBACK WORK (0).
extern int Hold;
// -s[electby]: ORDER BY columns missing from the select list are added to
// it at preparation (0).
extern int OrderBy;
// -fo[rce]=SE or -fo[rce]=OL: the engine is taken as Informix SE, or as
// Informix OnLine, whatever it reports (0, 0; never both 1).
extern int ForceSE;
extern int ForceOL;
// The login of the connecting user checks the password (1; no option
// changes it).
extern int CheckPasswd;
// -rootlogin: a login of an account whose uid is 0 is allowed (0: refused
// as a failed login).
extern int RootLogin;

// The Informix agent's interactive test, run by TestServer after the
// banner for the program path.
void QelTest(const char *path);

#ifdef __cplusplus
}
#endif

#endif
