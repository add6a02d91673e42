// Opening a send transaction, and the calls that let a back end write a
// row block straight into the transaction's buffer.
#include "csint.h"

// CSBeginSend makes a send transaction on a connection handle, while CSGetCurPos returns that
// transaction's count and CSGetMemoryProvision grows its buffer, handing the caller the buffer and
// a pointer to the count so rows can be written in place.
CSHandle CSBeginSend(CSHandle connection) {
  CSIfTracePrintTrace("CSBeginSend");
  // A network error stays in cserrno and refuses every new send; any other earlier error is
  // cleared.
  if (cserrno == CSENETWORK) return -1;
  cserrno = 0;
  if (!(connection & CSCONNECTBIT)) {
    CSIfTracePrintTrace("CSBeginSend: Bad handle");
    SetError(CSENOTCONNECT);
    return -1;
  }
  CSHandle transac = NewTransac(connection, CSSENDKIND);
  if (transac == 0) {
    CSIfTracePrintTrace("CSBeginSend: Cannot create new transac");
    SetError(CSEBADHANDLE);
    return -1;
  }
  return transac;
}

int CSGetCurPos(CSHandle transac) {
  CSIfTracePrintTrace("CSGetCurPos");
  CSTransac *t = CheckTransac(transac, CSSENDKIND);
  if (t == nullptr) return -1;
  return t->count;
}

char *CSGetMemoryProvision(CSHandle transac, int size, int **count) {
  CSIfTracePrintTrace("CSGetMemoryProvision");
  CSTransac *t = CheckTransac(transac, CSSENDKIND);
  if (t == nullptr) return nullptr;
  *count = &t->count;
  // On failure the old buffer is put back, so the transaction keeps a valid buffer.
  char *kept = t->buffer;
  _CSGetMemoryProvision_(&t->buffer, &t->count, size);
  if (t->buffer == nullptr) {
    t->buffer = kept;
    SetError(CSENOMEMORY);
    return nullptr;
  }
  // The cursor starts past the CSHEADERSIZE bytes reserved for the packet head that SendPacket
  // fills in.
  t->cursor = t->buffer + CSHEADERSIZE;
  return t->buffer;
}
