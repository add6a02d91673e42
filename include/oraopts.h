// The Oracle agent's options module: its banner and usage text, its own
// command-line options and the settings they leave for the back end.  The
// host calls SetOptionArg, ShowOptions, TestServer and DisconnectServer
// (declared in mainserv.h).
#ifndef ZOR_ORAOPTS_H
#define ZOR_ORAOPTS_H

#ifdef __cplusplus
extern "C" {
#endif

// Size of DbmsName and DbmsVersion; longer values are cut to 99 characters.
enum { ORA_OPTION_TEXT = 100 };

// 1: object names are upper case only; 0 (-lowercase): they may hold
// lower-case letters, which the back end keeps and quotes.
extern int NoLower;
// Result of the last -config= file read (0 or -1 to -6, basectrl.h); the
// connect handler reports it as the warning 3005 - Warning.
extern int Warning;
// -dbms= and -version=: the information handler's choice after the base
// configuration's.  Empty when not given.
extern char DbmsName[ORA_OPTION_TEXT];
extern char DbmsVersion[ORA_OPTION_TEXT];
// " version 2.00\n", printed after the program name in the banner.
extern const char *version;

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
