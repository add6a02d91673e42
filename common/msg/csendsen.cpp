// Ending a send transaction: its buffer leaves as one packet and the
// transaction is deleted.  A transaction whose packet could not be sent
// stays registered.
#include "csint.h"

int CSEndSend(CSHandle transac) {
  CSIfTracePrintTrace("CSEndSend");
  CSTransac *t = CheckTransac(transac, CSSENDKIND);
  if (t == nullptr) return -1;
  SendPacket(transac, t->buffer, t->count);
  if (cserrno != 0) return -1;
  if (!DelTransac(transac)) {
    SetError(CSEBADHANDLE);
    return -1;
  }
  return 0;
}
