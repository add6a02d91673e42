// A test agent: the host process with a minimal options module and an echo
// dispatcher.  Test code only.
//
//   options   -T... arguments are the module's; every other is refused
//   requests  each request is answered with its own bytes; the request
//             "hook" first calls HookSignals, as a back end does after a
//             logon; "connect" marks the session connected, as a back
//             end's connect handler does after a successful connect (longer
//             requests are taken from then on), "disconnect" marks it not
//             connected; a request with the code of a statement's call
//             (1003, then the statement's Int4) is answered with one byte:
//             what ServerInterruption sees waiting behind it
#include <string.h>

#include "cslayer.h"
#include "mainserv.h"

int SetOptionArg(const char *, char *arg) { return strncmp(arg, "-T", 2) == 0; }

void ShowOptions(const char *program) {
  CSPrintError("Test agent for the host process.\n");
  CSPrintError(program);
  CSPrintError(" version 0\n");
}

void TestServer(const char *program) {
  CSPrintError("Interactive test of ");
  CSPrintError(program);
  CSPrintError("\n");
}

int DisconnectServer(int abort) { return abort; }

int PerformServer(CSHandle connection, char *block, int length) {
  if (length == 4 && memcmp(block, "hook", 4) == 0) HookSignals();
  if (length == 7 && memcmp(block, "connect", 7) == 0) CSSetSessionConnected(1);
  if (length == 10 && memcmp(block, "disconnect", 10) == 0) CSSetSessionConnected(0);
  CSHandle answer = CSBeginSend(connection);
  if (answer == -1) return -1;
  if (length == 6 && memcmp(block, "\x03\xeb", 2) == 0)
    CSSendByte(answer, ServerInterruption());
  else
    CSSendOpaque(answer, block, length);
  return CSEndSend(answer);
}
