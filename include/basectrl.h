// Access control and base configuration, shared by every agent.
//
// One text file (named with -config=) holds an allowed list, a denied list
// and one base section per database; the -u= and -x= options add users to
// the lists.  The options module fills everything at start-up; the connect
// handler applies a database's base section and asks for the access
// decision; the information handler lists the configured databases.
//
// Case modes for user names (each agent passes its own):
//   1  letters a to z are folded to upper case (the Oracle agent)
//   2  letters A to Z are folded to lower case (Sybase, Informix)
//   any other value keeps the name.
// A name that begins with a double quote is never folded.
//
// The file's layout:
//   [ALLOWED]            database,user,product      one trio per line
//   [DENIED]             database,user,product
//   [name]               KEYWORD = value            one base per section
// Section heads match case-blind; "#" lines and blank lines are skipped.
#ifndef ZOR_BASECTRL_H
#define ZOR_BASECTRL_H

#ifdef __cplusplus
#include <deque>
#include <optional>
#include <string>
#include <vector>
#endif

// Results of CtrlReadFile.
enum {
  CTRL_OK = 0,
  CTRL_NOFILENAME = -1, // no file name given
  CTRL_NOFILE = -2,     // the file cannot be opened
  CTRL_NOSECTION = -3,  // a line outside any section; reading stops
  CTRL_BADKEYWORD = -4, // unknown keyword in a base section
  CTRL_BADALLOWED = -5, // syntax error in the allowed list
  CTRL_BADDENIED = -6   // syntax error in the denied list
};

// ROWLIMITMODE codes of a base section (0: not set).  The agent only hands
// the code to the client in the connect answer.
enum {
  ROWLIMIT_NONE = 1,
  ROWLIMIT_ABSOLUTE = 2,
  ROWLIMIT_FIXED = 3,
  ROWLIMIT_VARIABLE = 4,
  ROWLIMIT_EXTENDED = 5
};

#ifdef __cplusplus
extern "C" {
#endif

// Reads the file into the lists and bases (appending to what earlier calls
// read).  Result: 0, or the first failure met in file order (-1 to -6 above);
// reading goes on after -4, -5 and -6 and stops at -3.
int CtrlReadFile(const char *path, int casemode);

// Split users at commas and add one trio ("*", user, "*") per non-empty
// name, folded by casemode.  Nothing is trimmed.  Return users.
const char *CtrlAllowedUsers(const char *users, int casemode);
const char *CtrlDeniedUsers(const char *users, int casemode);

// Applies the first base section whose name equals database exactly: puts
// its DEFINE texts into the environment (they stay owned by the section)
// and stores its settings and its own DBMSNAME and VERSION texts (null when
// not set) in the outputs.  Result 1; without such a section the outputs
// become 0, 0, 0, null, null and the result is 0.
int CtrlSetBaseConfig(const char *database, short *rowlimitmode, long *rowlimitvalue,
                      long *rowlimitmax, const char **dbmsname, const char **version);

// 1 allows, 0 refuses.  Each matching trio scores 8 for a "*" database,
// 4 for a "*" user, 2 for a "*" product, plus 1 (lower is more specific).
// A connection is refused only when a denied trio matches and no allowed
// trio matches at least as specifically: a tie allows, no match allows.
// A quoted user ("...") is decided as the unquoted name in case mode 0, in
// mode 1 when it holds no a-z, in mode 2 when it holds no A-Z.
//
// The user name: callers pass it in the form under which the DBMS will log
// the user on (folded as its logon folds, quotes stripped, blanks as the
// logon treats them), never as the client spelled it, so that no spelling
// of a listed user passes the check and still logs on as that user.  Each
// layer offers a helper that gives that form: OraLogonName
// (oci/include/oralogon.h), SybLogonName (ctlib/include/syblogon.h) and
// IfxLogonName (esql/include/ifxlogon.h).  The listed names were folded by
// the case mode when they were read; a listed name in double quotes names
// the user spelled between them, and matches that logon name too.
int CtrlIsAuthorized(const char *database, const char *user, const char *product, int casemode);

// The names of the configured bases in file order, joined by commas,
// leaving out every name of the comma-separated exclude list (null or empty
// excludes nothing).  A new text the caller releases with free(), or null
// when no name is left.  exclude is not changed.
char *CtrlGetConfigList(const char *exclude);

#ifdef __cplusplus
}

// The lists and bases, process-wide, in the order they were read; they only
// grow.  Deques keep every element where it is, so the environment and the
// callers of CtrlSetBaseConfig may hold pointers into them.
struct CtrlTrio {
  std::string database; // a name or "*"
  std::string user;     // folded by the case mode when read
  std::string product;
};

struct CtrlConfigBase {
  std::string name;                // between the brackets of the head
  std::deque<std::string> defines; // NAME=VALUE texts, in file order
  short rowlimitmode = 0;
  long rowlimitvalue = 0;
  long rowlimitmax = 0;
  std::optional<std::string> dbmsname; // DBMSNAME, unset when not given
  std::optional<std::string> version;  // VERSION
};

extern std::vector<CtrlTrio> allowedtrio;
extern std::vector<CtrlTrio> deniedtrio;
extern std::deque<CtrlConfigBase> config_base;
#endif

#endif
