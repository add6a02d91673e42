// Installation check shared by every agent, and the helpers that the
// agents' interactive tests share.
//
// The check finds the agent's entry in /etc/services and its line in
// /etc/inetd.conf, verifies the line (stream tcp nowait, its user, the program
// and the argument zero it starts, directly or through the launcher), and
// applies the line's -D fields and parameter files to the running process
// as inetd would set up the service.  Everything is printed on standard
// output.
#ifndef ZOR_INSTCHECK_H
#define ZOR_INSTCHECK_H

#ifdef __cplusplus
extern "C" {
#endif

// Lines printed on the current screen page: the check and the interactive
// tests add one per line; a listing pauses when it reaches 22.
extern int count;

// Page length of the interactive listings.
enum { QEL_PAGE_LINES = 22 };

// QelControlFiles with the system's own files.
#ifdef __cplusplus
int QelControl(const char *service, int logAs = 0);
#else
int QelControl(const char *service, int logAs);
#endif

// What the check asks of the inetd line's user and -DUSER= fields.
enum {
  QEL_CHECK_FIELDS_ONLY = 0, // any account; every -D field only goes into the environment
  QEL_CHECK_LOG_AS = 1,      // any account; -DUSER=name of a known user switches to it
  QEL_CHECK_AS_ROOT = 2      // root (the agent becomes each client's account)
};

// The check of service (the agent's program name without directory) against
// the given services and inetd files; logAs is one of QEL_CHECK_*.  1 when
// the installation is complete, 0 after printing why not.
int QelControlFiles(const char *service, const char *servicesPath, const char *inetdPath,
                    int logAs);

// The first steps of every interactive test, for the program path:
//  -1  standard input is not a terminal (nothing printed);
//   0  refused ("Must be root to do this\n" unless LOGIN, else LOGNAME,
//      is unset or "root", and the effective user is root) or the
//      installation check failed;
//   1  the test may go on: SIGINT is ignored, count is 4 plus the check's
//      lines.
int QelTestPrologue(const char *path, int logAs);

// Reads one line from standard input into buffer (size >= 1), without its
// newline; the rest of a longer line is read and dropped.  hidden turns the
// terminal's echo off while reading.  The length read, or -1 at end of
// input.
int QelReadLine(char *buffer, int size, int hidden);

// Prints prompt, reads one line with the terminal's echo off (a password)
// and prints the line end the terminal did not show.  As QelReadLine.
int QelReadHidden(const char *prompt, char *buffer, int size);

// The page pause of the interactive listings, before a line is printed:
// when count has reached QEL_PAGE_LINES (atLeast 1: 22 or more, the Oracle
// and Sybase tests; 0: exactly 22, the Informix test), prints "Press enter
// to continue or q to quit: " and reads the answer.  0 when it begins with
// 'q' (the caller ends the listing); else 1, count back to 0 after a
// pause.
int QelPagePause(int atLeast);

// Makes the process the user name of the password file: supplementary
// groups, group id and user id (each call checked, then the real,
// effective and saved ids verified; nothing is done when the process
// already runs as that user), working directory to the home directory
// (the root directory when the home cannot be entered), then, when
// environment is set, HOME and LOGNAME.  1 done; 0 the user is unknown
// (nothing changed); -1 a step failed, *failedStep names it ("initgroups",
// "setgid", "setuid" or "the id check") and errno holds the cause; the
// process may then be half switched and must not go on serving.
int QelSwitchUser(const char *name, int environment, const char **failedStep);
// QelSwitchUser with the environment.
int QelBecomeUser(const char *name, const char **failedStep);

// Puts a NAME=VALUE text into the environment as a copy; a text without
// "=" removes NAME.
void QelPutDefine(const char *text);

#ifdef __cplusplus
}
#endif

#endif
