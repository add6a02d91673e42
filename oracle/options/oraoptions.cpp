// The Oracle agent's options module: banner and usage text, the agent's
// own command-line options (-D, -lowercase, -config=, -u=, -x=, -dbms=,
// -version=), the interactive test's entry and the end-of-session hook.
// The host calls it while it reads the command line, before the handshake;
// the settings are only read afterwards.
#include "oraopts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "basectrl.h"
#include "cslayer.h"
#include "instcheck.h"
#include "mainserv.h"

int NoLower = 1;
int Warning = 0;
char DbmsName[ORA_OPTION_TEXT] = "";
char DbmsVersion[ORA_OPTION_TEXT] = "";
const char *version = " version 2.00\n";

namespace {

// The Oracle agent folds user names to upper case everywhere.
constexpr int OraCaseMode = 1;

const char OraBanner[] = "Oracle Server for Halvern ODBC Interface.";
const char OraNotice[] = " Built by the zorodbc project.\n";

const char *const OraUsage[] = {
    "\t-a[ll]\t\tGive information\n",
    "\t-c[onfig]=file\tGive name of config file\n",
    "\t-db[ms]=name\tSet database name for server\n",
    "\t-de[bug]\tTrace debug messages\n",
    "\t-DName=Value\tSet the environment variable \"Name\" to Value\n",
    "\t-f[ile]=file\tRead options from option file\n",
    "\t-i[nter]\tEnter in interactive session for tests\n",
    "\t-l[owercase]\tObject names include lower case letters\n",
    "\t-o[utput]=file\tRedirect main trace output to a file\n",
    "\t-o[utput]2=file\tRedirect other trace output to a file\n",
    "\t-t[imer]=XX\tSet timer to XX seconds\n",
    "\t-u=us1,us2\tList allowed users\n",
    "\t-v[ersion]=XX\tSet database version for server\n",
    "\t-x=us1,us2\tList denied users\n",
};

// Warnings for the results -1 to -6 of CtrlReadFile.
const char *const OraConfigWarnings[] = {
    "Warning : config file name missing\n",
    "Warning : config file not found\n",
    "Warning : section not found\n",
    "Warning : bad keyword in base declaration\n",
    "Warning : syntax error in allowed list\n",
    "Warning : syntax error in denied list\n",
};

void OraBannerLines(const char *program) {
  CSPrintError(OraBanner);
  CSPrintError(OraNotice);
  CSPrintError(program);
  CSPrintError(version);
}

// Whether text is a prefix of the option's full name.
bool OraIsPrefix(std::string_view text, std::string_view full) {
  return text.size() <= full.size() && full.substr(0, text.size()) == text;
}

// A -dbms= or -version= value: an opening double quote is skipped together
// with a closing one; the value is cut to what the setting holds.
void OraSetText(char (&setting)[ORA_OPTION_TEXT], std::string_view value) {
  if (!value.empty() && value.front() == '"') {
    value.remove_prefix(1);
    if (!value.empty() && value.back() == '"') value.remove_suffix(1);
  }
  size_t n = std::min(value.size(), sizeof setting - 1);
  memcpy(setting, value.data(), n);
  setting[n] = '\0';
}

// -D options: a definition for the environment; -DUSER=name of a known
// user makes the process that user.  0 when the switch failed: the agent
// must not start as root in place of the user it was told to be.
int OraDefine(const char *define) {
  if (*define == '\0') {
    CSPrintError("Warning : A define is empty\n");
    return 1;
  }
  if (strncmp(define, "USER=", 5) == 0) {
    const char *step = "";
    int switched = QelBecomeUser(define + 5, &step);
    if (switched < 0) {
      std::string text = std::string("Error : cannot log as ") + (define + 5) + ", " + step +
                         " failed: " + strerror(errno) + "\n";
      CSPrintError(text.c_str());
      return 0;
    }
    if (switched > 0) return 1;
  }
  QelPutDefine(define);
  return 1;
}

} // namespace

void ShowOptions(const char *program) {
  OraBannerLines(program);
  CSPrintError("Usage:\t");
  CSPrintError(program);
  CSPrintError(" [options]\n");
  for (const char *line : OraUsage) CSPrintError(line);
}

void TestServer(const char *program) {
  OraBannerLines(program);
  QelTest(program);
}

int SetOptionArg(const char * /*program*/, char *arg) {
  std::string_view option(arg);
  if (option.substr(0, 2) == "-D") return OraDefine(arg + 2);
  if (option.size() >= 2 && OraIsPrefix(option, "-lowercase")) {
    NoLower = 0;
    return 1;
  }
  size_t n = option.find('=');
  if (n == std::string_view::npos) return 0;
  std::string_view name = option.substr(0, n);
  const char *value = arg + n + 1;
  if (n >= 2 && OraIsPrefix(name, "-config")) {
    Warning = CtrlReadFile(value, OraCaseMode);
    if (Warning < 0 && Warning >= CTRL_BADDENIED) CSPrintError(OraConfigWarnings[-Warning - 1]);
    return 1;
  }
  if (name == "-u") {
    CtrlAllowedUsers(value, OraCaseMode);
    return 1;
  }
  if (name == "-x") {
    CtrlDeniedUsers(value, OraCaseMode);
    return 1;
  }
  if (n >= 3 && OraIsPrefix(name, "-dbms")) {
    OraSetText(DbmsName, value);
    return 1;
  }
  if (n >= 2 && OraIsPrefix(name, "-version")) {
    OraSetText(DbmsVersion, value);
    return 1;
  }
  return 0;
}

int DisconnectServer(int abort) { return abort; }
