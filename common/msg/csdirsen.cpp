// Sending a ready payload as one packet outside any transaction; the bytes
// stay the caller's.
#include "csint.h"

int CSDirectSend(CSHandle connection, const void *bytes, int length) {
  CSIfTracePrintTrace("CSDirectSend");
  if (CheckConnect(connection) != 0) return -1;
  SendPacket(connection, static_cast<char *>(const_cast<void *>(bytes)), length);
  return cserrno != 0 ? -1 : 0;
}
