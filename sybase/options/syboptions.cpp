// The Sybase agent's options module: its banner and usage text and its
// policy for the shared options scan (qelopts.h): user names folded to lower
// case, no -lowercase, and every -D definition only put into the
// environment (-DUSER=name changes no user).  The host calls it while it
// reads the command line, before the handshake.
#include "sybopts.h"

#include <iterator>

#include "mainserv.h"

namespace {

const char *const SybUsage[] = {
    "\t-a[ll]\t\tGive information\n",
    "\t-c[onfig]=file\tGive name of config file\n",
    "\t-db[ms]=name\tSet database name for server\n",
    "\t-de[bug]\tTrace debug messages\n",
    "\t-DName=Value\tSet the environment variable \"Name\" to Value\n",
    "\t-f[ile]=file\tRead options from option file\n",
    "\t-i[nter]\tEnter in interactive session for tests\n",
    "\t-o[utput]=file\tRedirect main trace output to a file\n",
    "\t-o[utput]2=file\tRedirect other trace output to a file\n",
    "\t-t[imer]=XX\tSet timer to XX seconds\n",
    "\t-u=us1,us2\tList allowed users\n",
    "\t-v[ersion]=XX\tSet database version for server\n",
    "\t-x=us1,us2\tList denied users\n",
};

const QelOptionsPolicy SybOptions = {
    "Sybase Server for Halvern ODBC Interface.",
    " Built by the zorodbc project.\n",
    SybUsage,
    std::size(SybUsage),
    2,       // user names folded to lower case everywhere
    nullptr, // no -lowercase
    false,   // -DUSER=name only sets USER
    nullptr, // no options of its own beyond these
};

} // namespace

void ShowOptions(const char *program) { QelShowOptions(SybOptions, program); }

void TestServer(const char *program) {
  QelPrintBanner(SybOptions, program);
  QelTest(program);
}

int SetOptionArg(const char * /*program*/, char *arg) { return QelSetOptionArg(SybOptions, arg); }

int DisconnectServer(int abort) { return abort; }
