// Flushing a send transaction: its buffer leaves as one packet and the
// transaction goes on, empty, in the same block.
#include "csint.h"

int CSFlushSend(CSHandle transac) {
  CSIfTracePrintTrace("CSFlushSend");
  CSTransac *t = CheckTransac(transac, CSSENDKIND);
  if (t == nullptr) return -1;
  SendPacket(transac, t->buffer, t->count);
  if (cserrno != 0) return -1;
  if (!RenewTransac(transac)) {
    SetError(CSEBADHANDLE);
    return -1;
  }
  return 0;
}
