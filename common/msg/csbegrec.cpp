// Opening a reception: a receive transaction holding the next packet of
// the connection.
#include "csint.h"

CSHandle CSBeginReceive(CSHandle connection) {
  CSIfTracePrintTrace("CSBeginReceive");
  if (CheckConnect(connection) != 0) return -1;
  CSHandle transac = NewTransac(connection, CSRECEIVEKIND);
  if (transac == 0) {
    SetError(CSEBADHANDLE);
    return -1;
  }
  char *block = nullptr;
  int length = 0;
  ReceivePacket(connection, &block, &length);
  if (cserrno != 0) {
    CSOpaqueFree(block);
    DelTransac(transac);
    return -1;
  }
  if (!SetData(transac, block, length)) {
    CSOpaqueFree(block);
    SetError(CSEBADHANDLE);
    DelTransac(transac);
    return -1;
  }
  return transac;
}
