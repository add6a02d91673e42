// The Oracle agent's options module: its banner and usage text and its
// policy for the shared options scan (qelopts.h): user names folded to
// upper case, -lowercase, and -DUSER=name switching the user.  The host
// calls it while it reads the command line, before the handshake; the
// settings are only read afterwards.
#include "oraopts.h"

#include <iterator>

#include "basectrl.h"
#include "cslayer.h"
#include "mainserv.h"

int NoLower = 1;

namespace {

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

const QelOptionsPolicy OraOptions = {
    "Oracle Server for Halvern ODBC Interface.",
    " Built by the zorodbc project.\n",
    OraUsage,
    std::size(OraUsage),
    1,        // the Oracle agent folds user names to upper case everywhere
    &NoLower, // -lowercase
    true,     // -DUSER=name switches the user
    nullptr,  // no options of its own beyond these
};

} // namespace

void ShowOptions(const char *program) { QelShowOptions(OraOptions, program); }

void TestServer(const char *program) {
  QelPrintBanner(OraOptions, program);
  QelTest(program);
}

int SetOptionArg(const char * /*program*/, char *arg) { return QelSetOptionArg(OraOptions, arg); }

int DisconnectServer(int abort) { return abort; }
