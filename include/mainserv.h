// The agent host process: the main program that inetd starts, the server
// and watchdog loops, the host's signal handlers, and the interface between
// the host and the modules that make one agent.
//
// The host is linked into every agent.  It calls, by name, functions that
// the agent's own modules define (link-time selection, no registration):
//
//   options module   SetOptionArg, ShowOptions, TestServer, DisconnectServer
//   dispatcher       PerformServer
//
// A back end calls HookSignals once its DBMS has accepted a logon, and
// CSSessionUserSwitching and CSSessionUserSwitched before and after it
// makes the server another user.
//
// Processes: main runs in the process that inetd started, with the client
// connection on descriptors 0 and 1.  After the handshake it forks: the
// parent is the server (reads requests on 0, answers on 1), the child the
// watchdog ("Big Brother", keeps the second connection alive).  Both are
// single-threaded; each ends with status 1 at the end of a session.  A
// start that fails ends with status 0.
#ifndef ZOR_MAINSERV_H
#define ZOR_MAINSERV_H

#include <sys/types.h>

#include "cslayer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Defined by the agent's options module ----------------------------- */

// Takes one command-line argument that is not a host option.  Returns
// non-zero when the argument is the module's, 0 when it does not know it
// (the host then refuses to start).  arg stays valid and unchanged for the
// whole life of the process, so the module may keep it (putenv).
int SetOptionArg(const char *program, char *arg);
// Writes the agent's banner and usage text with CSPrintError.
void ShowOptions(const char *program);
// Runs the agent's interactive test at a terminal, then returns.
void TestServer(const char *program);
// End-of-session hook of the server process, given CSabort; the host does
// not use the result.
int DisconnectServer(int abort);

/* ---- Defined by the dispatcher ------------------------------------------ */

// Decodes one request held whole in block (length bytes, possibly 0) and
// sends its answer on connection.  The block stays the caller's.
int PerformServer(CSHandle connection, char *block, int length);

/* ---- The host's state ---------------------------------------------------- */
// Written only by the host: main sets them during the start and the
// handshake, and each process sets the four descriptors once more as it
// starts its loop after the fork.  Read by the loops, the signal texts
// (ConnectedAt, ConnectedBy) and the options module (mainARGC, mainARGV,
// mainENVP: main's own arguments, left empty by the earlier host).

extern int CLread;             // reads from the client (0 in the server)
extern int CLwrite;            // writes to the client (1 in the server)
extern int BBread;             // read end of the pipe from the partner process
extern int BBwrite;            // write end of the pipe to the partner process
extern int CSBBPID;            // the watchdog's process id in the server, 0 in it
extern const char *FileToOpen; // -output file being opened
extern char ConnectedAt[20];   // "MM-DD/hh:mm:ss" of the connection
extern char ConnectedBy[161];  // the client's host name or address
extern int mainARGC;
extern char **mainARGV;
extern char **mainENVP;

/* ---- The host's processes ------------------------------------------------ */

// The server loop: runs requests until the session ends, then returns.
void DoServer(void);
// The watchdog loop: pings the client on the second connection until the
// session ends, then returns.
void DoBigBrother(void);
// What ends the request being served before its answer, for a back end's
// DBMS layer to poll while a statement runs: 0 nothing, 1 a cancel request
// (1002) of the request's statement waits on the client connection, 2 the
// session ends (the client closed its connection or stopped, or the
// watchdog ended: the death handler has run then, and the server loop ends
// after the answer). It never reads a byte that the server loop would
// read, so the requests that wait are served afterwards, in order.
int ServerInterruption(void);
// The server process is about to become another user for the session: what
// root opened for it and the session no longer needs is closed first.
// That is the trace stream (the console, or an -output file) when tracing
// is off: once the start is over nothing is written on it.  With tracing
// on it stays, the trace going where the options sent it.  The watchdog
// does the same when it follows the switch.
void CSSessionUserSwitching(void);
// The server process has become another user for the session (a back end
// that logs clients in as system accounts calls it after the switch): the
// watchdog gives up its ids for that user's too, dropping every
// supplementary group.  The watchdog ends the session when it cannot.
// Nothing is sent while the server still runs as root.
void CSSessionUserSwitched(void);
// One keep-alive round of the watchdog (a ping and the wait for a sign of
// life); DoBigBrother runs it each time the keep-alive period has passed.
void DoBBTimer(int sig);
// The -who listing: the sessions that the registry knows for the base
// name of program, one per line on stdtrace.
void ShowClient(const char *program);

/* ---- Signal handlers and the signal log ---------------------------------- */
// Every handler is installed one-shot with SysVSignal and calls only
// async-signal-safe functions: the texts they write are formatted before
// they are installed.

// SIGALRM while an -output file opens: "Cannot open file: '<name>'".
void CannotOpen(int sig);
// SIGALRM of the handshake's time limit: console text, exit status 0.
void CannotContinue(int sig);
// SIGTERM from the handshake on: console line; the process goes on.
void ShowConnection(int sig);
// Signals 1 to 15 after HookSignals: appends to the signal log
// "/tmp/<program>.log", then passes the signal on to the disposition it
// replaced (the default ends the process with status 0).
void ShowSignal(int sig);
// Installs ShowSignal for signals 1 to 15, keeping what each replaced.  A
// later call keeps the dispositions saved by the first.
void HookSignals(void);

// Formats the texts that CannotContinue, ShowConnection and ShowSignal
// write, from CSname, ConnectedAt and ConnectedBy; called again whenever one
// of them changes.
void PrepareSignalTexts(void);

#ifdef __cplusplus
}
#endif

#endif
