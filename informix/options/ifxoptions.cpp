// The Informix agent's options module: its banner and usage text and its
// policy for the shared options scan (qelopts.h): user names folded to
// lower case, -D only a definition for the environment (the user is logged
// in at connect, not at start), and the options of its own: -h[old],
// -s[electby], -fo[rce]= and -rootlogin.  The host calls it while it reads the command
// line, before the handshake; the settings are only read afterwards.
#include "ifxopts.h"

#include <iterator>
#include <string_view>

#include "basectrl.h"
#include "cslayer.h"
#include "mainserv.h"

int Hold = 0;
int OrderBy = 0;
int ForceSE = 0;
int ForceOL = 0;
int CheckPasswd = 1;
int RootLogin = 0;

namespace {

const char *const IfxUsage[] = {
    "\t-a[ll]\t\tGive information\n",
    "\t-c[onfig]=file\tGive name of config file\n",
    "\t-db[ms]=name\tSet database name for server\n",
    "\t-de[bug]\tTrace debug messages\n",
    "\t-DName=Value\tSet the environment variable \"Name\" to Value\n",
    "\t-f[ile]=file\tRead options from option file\n",
    "\t-h[old]\t\tKeep cursor opened on end transaction\n",
    "\t-i[nter]\tEnter in interactive session for tests\n",
    "\t-o[utput]=file\tRedirect main trace output to a file\n",
    "\t-o[utput]2=file\tRedirect other trace output to a file\n",
    "\t-rootlogin\tAllow logins of accounts with uid 0\n",
    "\t-s[electby]\tSupport order by columns not in the select statement\n",
    "\t-t[imer]=XX\tSet timer to XX seconds\n",
    "\t-u=us1,us2\tList allowed users\n",
    "\t-v[ersion]=XX\tSet database version for server\n",
    "\t-x=us1,us2\tList denied users\n",
};

// Whether text is a prefix of the option's full name.
bool IsPrefix(std::string_view text, std::string_view full) {
  return text.size() <= full.size() && full.substr(0, text.size()) == text;
}

// -h[old], -s[electby] (the whole text a prefix of the name, at least two
// characters), -fo[rce]=OL|SE (the value exactly, in either case; any
// other value leaves both settings off) and -rootlogin (written out whole).
int IfxOwnOption(const char *arg) {
  std::string_view option(arg);
  if (option == "-rootlogin") {
    RootLogin = 1;
    return 1;
  }
  if (option.size() >= 2 && IsPrefix(option, "-hold")) {
    Hold = 1;
    return 1;
  }
  if (option.size() >= 2 && IsPrefix(option, "-selectby")) {
    OrderBy = 1;
    return 1;
  }
  size_t n = option.find('=');
  if (n != std::string_view::npos && n >= 2 && IsPrefix(option.substr(0, n), "-force")) {
    std::string_view value = option.substr(n + 1);
    ForceOL = value == "OL" || value == "ol";
    ForceSE = value == "SE" || value == "se";
    return 1;
  }
  return 0;
}

const QelOptionsPolicy IfxOptions = {
    "Informix Server for Halvern ODBC Interface.",
    " Built by the zorodbc project.\n",
    IfxUsage,
    std::size(IfxUsage),
    2,           // user names folded to lower case
    nullptr,     // no -lowercase
    false,       // -DUSER= only sets USER
    IfxOwnOption // -hold, -selectby, -force=, -rootlogin
};

} // namespace

void ShowOptions(const char *program) { QelShowOptions(IfxOptions, program); }

void TestServer(const char *program) {
  QelPrintBanner(IfxOptions, program);
  QelTest(program);
}

int SetOptionArg(const char * /*program*/, char *arg) { return QelSetOptionArg(IfxOptions, arg); }

// The back end's private directory of BYTE and TEXT files (prepare.cpp).
void IfxRemoveTempDir();

// The session has ended with the server loop: no request of it follows.
int DisconnectServer(int abort) {
  CSSetSessionConnected(0);
  IfxRemoveTempDir();
  return abort;
}
