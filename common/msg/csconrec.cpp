// Continuing a reception with the next packet of the connection once the
// current one is fully read.
#include "csint.h"

int CSContinueReceive(CSHandle transac) {
  CSIfTracePrintTrace("CSContinueReceive");
  CSTransac *t = CheckTransac(transac, CSRECEIVEKIND);
  if (t == nullptr) return -1;
  if (t->count > 0) {
    SetError(CSEMOREDATA);
    return -1;
  }
  if (!RenewTransac(transac)) {
    SetError(CSEBADHANDLE);
    return -1;
  }
  return ReceiveInto(t->connection, transac);
}
