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
  if (ReceiveInto(connection, transac) != 0) return -1;
  return transac;
}
