// Fuzz target: request bodies through the dispatcher into the Oracle back
// end, connected to a scratch database.  An input is a sequence of
// requests, each a 2-byte big-endian length and that many bytes of body
// (what follows a packet head on the wire).  Before the requests the
// session is logged on as SCOTT, as after a connect request; after them it
// is disconnected and the database put back.  Answers go to /dev/null, so
// that the senders run as in the agent.  A request the dispatcher finds cut
// short ends the input, as it ends the session in the agent.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend.h"
#include "cslayer.h"
#include "mainserv.h"
#include "qelhandlers.h"
#include "qelproto.h"
#include "scratch_db.h"

static constexpr int kMaxRequests = 64;
// A logon checks a password hash, slow by design (a fraction of a second
// for an unknown user): a few connect requests per input, not 64.
static constexpr int kMaxConnects = 2;
static CSHandle Connection = 0;
static int SavedColBlock, SavedRowBlock, SavedDataSize, SavedBlckSize;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGALRM, SIG_IGN);
  scratch::Create();
  int out = open("/dev/null", O_WRONLY);
  int in = open("/dev/null", O_RDONLY);
  Connection = NewConnect();
  if (out < 0 || in < 0 || Connection == 0 || AssignConnection(Connection, in, out, -1, -1) == 0)
    abort();
  SavedColBlock = MaxColBlock;
  SavedRowBlock = MaxRowBlock;
  SavedDataSize = MaxDataSize;
  SavedBlckSize = MaxBlckSize;
  return 0;
}

static void Connect() {
  char database[] = "test", user[] = "scott", password[] = "tiger", server[] = "",
       product[] = "fuzz";
  QelReqConnect(Connection, 250, database, user, password, server, product);
  if (!QelLoggedOn()) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  cserrno = 0;
  CSabort = 0;
  setenv("ORACLE_SID", "test", 1);
  Connect();
  size_t at = 0;
  int connects = 0;
  for (int n = 0; n < kMaxRequests && size - at >= 2; n++) {
    size_t length = static_cast<size_t>(data[at]) << 8 | data[at + 1];
    at += 2;
    if (length > size - at) length = size - at;
    // The body in a block of its own, so that a read past it is seen.
    std::vector<char> block(data + at, data + at + length);
    at += length;
    if (length >= 2 && static_cast<unsigned char>(block[0]) << 8 == (QEL_REQ_CONNECT & 0xff00) &&
        static_cast<unsigned char>(block[1]) == (QEL_REQ_CONNECT & 0xff) &&
        ++connects > kMaxConnects)
      continue;
    if (PerformServer(Connection, block.data(), static_cast<int>(length)) != 0 || CSabort) break;
  }
  // End the session as the agent does when its client goes.
  if (QelLoggedOn()) QelReqDisconnect(0);
  for (int s = 1; s <= QelStmtCount(); s++)
    if (QelSlot(s) != nullptr) QelReqFreeStmt(0, s, QEL_DROP);
  MaxColBlock = SavedColBlock;
  MaxRowBlock = SavedRowBlock;
  MaxDataSize = SavedDataSize;
  MaxBlckSize = SavedBlckSize;
  cserrno = 0;
  CSabort = 0;
  scratch::Restore();
  return 0;
}
