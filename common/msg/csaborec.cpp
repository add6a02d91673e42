// Dropping a reception whatever is left unread.
#include "csint.h"

int CSAbortReceive(CSHandle transac) {
  CSIfTracePrintTrace("CSAbortReceive");
  if (CheckTransac(transac, CSRECEIVEKIND) == nullptr) return -1;
  if (!DelTransac(transac)) {
    SetError(CSEBADHANDLE);
    return -1;
  }
  return 0;
}
