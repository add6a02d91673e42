// Noticing, without waiting, that the partner has sent something.
#include "csint.h"

// Gives 1 when bytes already wait in the connection's buffer, otherwise the readiness of the
// client read descriptor; a recorded network error stays and gives -1, a bad handle 0.
int CSIsDataReceived(CSHandle connection) {
  CSIfTracePrintTrace("CSDataReceived");
  if (cserrno == CSENETWORK) return -1;
  cserrno = 0;
  if (!(connection & CSCONNECTBIT)) {
    CSIfTracePrintTrace("CSDataReceived: Bad handle");
    SetError(CSENOTCONNECT);
    return 0;
  }
  int clientRead, clientWrite, watchdogRead, watchdogWrite;
  if (!GetSockets(connection, &clientRead, &clientWrite, &watchdogRead, &watchdogWrite)) {
    SetError(CSEBADHANDLE);
    return 0;
  }
  return BufferedBytes(connection) > 0 ? 1 : IsReadableSocket(clientRead);
}
