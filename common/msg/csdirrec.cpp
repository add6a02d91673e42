// Reading one packet outside any transaction.
#include "csint.h"

char *CSDirectReceive(CSHandle connection, char **block, int *length) {
  CSIfTracePrintTrace("CSDirectReceive");
  if (CheckConnect(connection) != 0) return nullptr;
  ReceivePacket(connection, block, length);
  return cserrno == 0 ? *block : nullptr;
}
