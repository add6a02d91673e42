// Flushing a send transaction: its buffer becomes one packet and the
// transaction goes on, empty.  The agent holds the packet to write it with
// the rest of its answer (HoldPacket); the buffer's address may change.
#include "csint.h"

int CSFlushSend(CSHandle transac) {
  CSIfTracePrintTrace("CSFlushSend");
  CSTransac *t = CheckTransac(transac, CSSENDKIND);
  if (t == nullptr) return -1;
  HoldPacket(t);
  return cserrno != 0 ? -1 : 0;
}
