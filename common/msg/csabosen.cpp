// Dropping a send transaction without sending it.
#include "csint.h"

int CSAbortSend(CSHandle transac) {
  CSIfTracePrintTrace("CSAbortSend");
  if (CheckTransac(transac, CSSENDKIND) == nullptr) return -1;
  if (!DelTransac(transac)) {
    SetError(CSEBADHANDLE);
    return -1;
  }
  return 0;
}
