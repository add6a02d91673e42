// What every agent's options module shares: its settings, its banner and
// usage text, and the scan of its own command-line options (-D, -config=,
// -u=, -x=, -dbms=, -version=, and per agent -lowercase), by a policy that
// gives each agent's differences.  The host calls the module's
// SetOptionArg, ShowOptions, TestServer and DisconnectServer (mainserv.h);
// an agent's module defines them over the calls below:
//
//   const QelOptionsPolicy OraOptions = {...};
//   int SetOptionArg(const char *, char *arg) { return QelSetOptionArg(OraOptions, arg); }
//   void ShowOptions(const char *program) { QelShowOptions(OraOptions, program); }
//
// The options are read once at start, before the agent serves a client.
#ifndef ZOR_QELOPTS_H
#define ZOR_QELOPTS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Size of DbmsName and DbmsVersion; longer values are cut to 99 characters.
enum { QEL_OPTION_TEXT = 100 };

// Result of the last -config= file read (0 or -1 to -6, basectrl.h); the
// connect handler reports it as the warning 3005 - Warning.
extern int Warning;
// -dbms= and -version=: the information handler's choice after the base
// configuration's.  Empty when not given.
extern char DbmsName[QEL_OPTION_TEXT];
extern char DbmsVersion[QEL_OPTION_TEXT];
// " version 2.00\n", printed after the program name in the banner.
extern const char *version;

#ifdef __cplusplus
}

// One agent's differences.
struct QelOptionsPolicy {
  const char *banner;       // the banner line, "... Server for Halvern ODBC Interface."
  const char *notice;       // the maker's notice after it, with its line end
  const char *const *usage; // the usage lines after "Usage:\t<program> [options]\n"
  size_t usageLines;
  int caseMode;    // of the access lists: 1 upper case, 2 lower case (basectrl.h)
  int *lowercase;  // set to 0 by -l[owercase]; null: the agent has no such option
  bool defineUser; // -DUSER=name of a known user makes the process that user
  // The agent's own further options, tried after the shared ones: 1 taken,
  // 0 not its option.  Null when it has none.
  int (*ownOption)(const char *arg);
};

// The banner: the banner line and notice, the program name, version.
void QelPrintBanner(const QelOptionsPolicy &policy, const char *program);
// The banner and the usage text (-all).
void QelShowOptions(const QelOptionsPolicy &policy, const char *program);
// One option text, in this order: -D (a define for the environment, a
// warning when empty; -DUSER=name switches the user when the policy says
// so, and a failed switch refuses the option); -l[owercase] (at least two
// characters) when the policy has it; -c[onfig]=file (at least "-c") with
// its six warnings; -u= and -x= exactly; -db[ms]= (at least "-db") and
// -v[ersion]= (at least "-v"), a value in double quotes losing them; then
// the agent's own.  1 taken, 0 not an option of the agent.
int QelSetOptionArg(const QelOptionsPolicy &policy, const char *arg);

#endif

#endif
