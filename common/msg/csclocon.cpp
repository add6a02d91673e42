// Closing a connection from the client side: the agent is told that the
// session ends, both sockets are closed and the connection is deleted.
#include <sys/socket.h>
#include <unistd.h>

#include "csint.h"

int DoDisconnection(CSHandle connection) {
  CSIfTracePrintTrace("DoDisconnection");
  int clientRead, clientWrite, watchdogRead, watchdogWrite;
  if (!GetSockets(connection, &clientRead, &clientWrite, &watchdogRead, &watchdogWrite) ||
      clientWrite < 0) {
    SetError(CSEDISCONNECT);
    return CSEDISCONNECT;
  }
  // The end unit lets the agent end the session at once; when the
  // connection is already broken there is nobody left to tell.
  const char stop = CSSTOP;
  (void)send(clientWrite, &stop, 1, MSG_NOSIGNAL);
  int failed = 0;
  int descriptors[] = {clientRead, clientWrite, watchdogRead, watchdogWrite};
  for (int i = 0; i < 4; ++i) {
    bool seen = false;
    for (int j = 0; j < i; ++j) seen = seen || descriptors[j] == descriptors[i];
    if (!seen && descriptors[i] >= 0 && close(descriptors[i]) != 0) failed = 1;
  }
  AssignConnection(connection, -1, -1, -1, -1);
  if (failed) {
    SetError(CSEDISCONNECT);
    return CSEDISCONNECT;
  }
  return 0;
}

int CSCloseConnection(CSHandle connection) {
  CSIfTracePrintTrace("CSCloseConnection");
  // After a network error the sockets are still closed, with the 10 kept.
  if (cserrno != CSENETWORK) cserrno = 0;
  if (!(connection & CSCONNECTBIT)) {
    SetError(CSENOTCONNECT);
    return -1;
  }
  DoDisconnection(connection);
  if (cserrno != 0) return -1;
  if (!DelConnect(connection)) {
    SetError(CSEBADHANDLE);
    return -1;
  }
  return 0;
}
