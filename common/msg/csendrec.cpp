// Ending a fully read reception.
#include "csint.h"

int CSEndReceive(CSHandle transac) {
  CSIfTracePrintTrace("CSEndReceive");
  CSTransac *t = CheckTransac(transac, CSRECEIVEKIND);
  if (t == nullptr) return -1;
  // Unread bytes in the current packet refuse the end and leave the transaction registered for
  // further reading.
  if (t->count > 0) {
    SetError(CSEMOREDATA);
    return -1;
  }
  if (!DelTransac(transac)) {
    SetError(CSEBADHANDLE);
    return -1;
  }
  return 0;
}
