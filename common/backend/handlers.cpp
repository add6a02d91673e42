// The handlers every agent has and answers alike: cancel (1002), the list
// of served functions (1035) and an unknown request code.  Column binding
// (1001) lives with the statement table (statements.cpp).
#include "answers.h"
#include "qelbackend.h"
#include "qelhandlers.h"
#include "qelsenders.h"

// Cancel closes the statement's result set as the close option of request
// 1020 does, through the back end's own QelReqFreeStmt, which answers 2002
// for the cancel option.
void QelReqCancel(CSHandle c, int s) {
  CSIfTracePrintTrace("QelReqCancel() ==> QelReqFreeStmt()");
  QelReqFreeStmt(c, s, QEL_CANCEL_STMT);
}

// 14 zero bytes; the error store is left as it is.
void QelUnknownCode(CSHandle c) {
  if (QelPolicy.traceUnknownCode) CSIfTracePrintTrace("QelUnknownCode()\n");
  AswSendUnknown(c);
}

// No trace line, the error store untouched.
void QelReqCapability(CSHandle c) {
  unsigned char map[ASW_CAPABILITY_MAP_SIZE];
  AswCapabilityMap(map);
  QelAswCapability(c, map);
}
