// The Sybase back end's errors: the two Client-Library message callbacks,
// the messages they keep for the error-text request (1007), and the
// helpers that run the agent's own statements without their errors
// reaching the client.
//
// Client-Library reports every condition through the callbacks, called
// inside the call that met it.  A callback keeps the message (its number
// reduced to the low byte, which names the condition's class) and appends
// the triples the message stands for to the pending list of the shared
// error store (append mode), setting QelErrorIsSet for an error.  The next
// answer sends the whole list; the kept messages stay until request 1007
// (or a routine that discards its own errors) takes them out, the oldest
// of a number first, at most SybMessagesKept of them.
#include <cstring>
#include <string>

#include "backend.h"
#include "sybtest.h"
#include "qelhandlers.h"

std::deque<StoredMessage> message;
int QelSkipContextMsg = 1;
int QelTextOrImage = QEL_TOI_IDLE;

namespace {

constexpr int MsgInfoRows = 124;  // row-count information: never kept
constexpr int MsgContext = 69;    // "Changed database context to ..."
constexpr int MsgTextImage = 222; // text or image values in a prepared statement
constexpr int MsgDiscarded = 252; // a syntax error whose text is not kept
constexpr int MsgSyntax = 102;    // "Incorrect syntax near ..."

const char NotFound[] = "Message not found";
const char NotNative[] = "Not a native error";

// A message text from a library structure: at most its field and
// SybMessageTextMax characters, up to its terminator.
std::string BoundedText(const char *text, size_t field) {
  size_t n = strnlen(text, field);
  if (n > SybMessageTextMax) n = SybMessageTextMax;
  return std::string(text, n);
}

uint64_t LastSerial = 0; // of the message kept last

void Keep(int32_t severity, int32_t number, std::string text) {
  message.push_front(StoredMessage{severity, number, std::move(text), ++LastSerial});
  while (message.size() > SybMessagesKept) message.pop_back();
}

void Record(const SybMessageClass &cls) {
  for (const ErrorTriple &t : cls.triples) QelSetError(t.component, t.odbcIndex, t.native);
  if (cls.error) QelErrorIsSet = 1;
}

} // namespace

SybMessageClass SybClassifyServer(int n, int severity) {
  SybMessageClass cls;
  auto add = [&](short component, short odbcIndex, int native) {
    cls.triples.push_back(ErrorTriple{component, odbcIndex, native});
    if (component == QEL_DBMS_ERROR) cls.error = true;
  };
  int kept = severity;
  if (severity > 10) {
    switch (n) {
    case 23: add(QEL_DBMS_ERROR, QEL_22012, 0); break;
    case 38:
    case 117:
    case 121:
    case 208:
      add(QEL_DBMS_ERROR, QEL_S1000, n);
      add(QEL_DBMS_ERROR, QEL_S0002, 0);
      break;
    case MsgSyntax:
      add(QEL_DBMS_ERROR, QEL_S1000, n);
      add(QEL_DBMS_ERROR, QEL_37000, 0);
      break;
    case 105:
    case 107: add(QEL_DBMS_WARNING, QEL_01000, n); break;
    case 143:
      add(QEL_DBMS_ERROR, QEL_S1000, QEL_NO_DATABASE);
      add(QEL_DBMS_ERROR, QEL_S1000, n);
      add(QEL_DBMS_ERROR, QEL_08001, 0);
      break;
    case 154:
      add(QEL_DBMS_ERROR, QEL_S1000, n);
      add(QEL_DBMS_ERROR, QEL_S0001, 0);
      break;
    case 162:
      add(QEL_DBMS_ERROR, QEL_S1000, n);
      add(QEL_DBMS_ERROR, QEL_28000, 0);
      break;
    case 207:
      add(QEL_DBMS_ERROR, QEL_S1000, n);
      add(QEL_DBMS_ERROR, QEL_S0022, 0);
      break;
    case 233:
      add(QEL_DBMS_ERROR, QEL_S1000, n);
      add(QEL_DBMS_ERROR, QEL_23000, 0);
      break;
    case 247:
      add(QEL_DBMS_ERROR, QEL_S1000, n);
      add(QEL_DBMS_ERROR, QEL_22003, 0);
      break;
    case MsgDiscarded:
      add(QEL_DBMS_ERROR, QEL_37000, 0);
      cls.keep = false;
      kept = 0;
      break;
    default: add(QEL_DBMS_ERROR, QEL_S1000, n); break;
    }
  }
  if (kept == 10) {
    add(QEL_DBMS_WARNING, QEL_01000, n);
  } else if (kept == 15 && n != MsgSyntax) {
    add(QEL_DBMS_ERROR, QEL_37000, 0);
  }
  return cls;
}

SybMessageClass SybClassifyClient(int n, int severity) {
  SybMessageClass cls;
  if (n == 51 || n == 132 || n == 135) severity = 0;
  if (severity == 0) {
    cls.triples.push_back(ErrorTriple{QEL_DBMS_WARNING, QEL_01000, n});
  } else {
    cls.triples.push_back(ErrorTriple{QEL_DBMS_ERROR, QEL_S1000, n});
    cls.error = true;
  }
  return cls;
}

CS_RETCODE QelStoreErrorC(CS_CONTEXT *, CS_CONNECTION *, CS_CLIENTMSG *msg) {
  if (msg == nullptr) return CS_SUCCEED;
  const int n = msg->msgnumber & 0xff;
  SybMessageClass cls = SybClassifyClient(n, msg->severity);
  const int32_t severity = (n == 51 || n == 132 || n == 135) ? 0 : msg->severity;
  Keep(severity, n, BoundedText(msg->msgstring, sizeof msg->msgstring));
  Record(cls);
  if (msg->osnumber != 0) {
    // The operating system's part keeps its number whole.
    Keep(msg->severity, msg->osnumber, BoundedText(msg->osstring, sizeof msg->osstring));
    QelSetError(QEL_DBMS_ERROR, QEL_S1000, msg->osnumber);
    QelErrorIsSet = 1;
  }
  return CS_SUCCEED;
}

CS_RETCODE QelStoreErrorS(CS_CONTEXT *, CS_CONNECTION *, CS_SERVERMSG *msg) {
  if (msg == nullptr) return CS_SUCCEED;
  const int n = msg->msgnumber & 0xff;
  if (n == MsgInfoRows) return CS_SUCCEED;
  if (QelSkipContextMsg == 1 && n == MsgContext) {
    QelSkipContextMsg = 0;
    return CS_SUCCEED;
  }
  if (n == MsgTextImage && QelTextOrImage != QEL_TOI_IDLE) {
    QelTextOrImage = QelTextOrImage == -1 ? 2 : 1;
    if (QelTextOrImage == 1) return CS_SUCCEED;
  }
  std::string text = BoundedText(msg->text, sizeof msg->text);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  SybMessageClass cls = SybClassifyServer(n, msg->severity);
  if (cls.keep) Keep(msg->severity, n, std::move(text));
  Record(cls);
  return CS_SUCCEED;
}

bool QelGetError(int number, std::string *text, StoredMessage *taken, uint64_t since) {
  // The newest message stands first: the last match is the oldest.
  for (auto it = message.rbegin(); it != message.rend(); ++it) {
    if (it->number != number || it->serial <= since) continue;
    if (text != nullptr) *text = it->text;
    if (taken != nullptr) *taken = std::move(*it);
    message.erase(std::next(it).base());
    return true;
  }
  if (text != nullptr) *text = NotFound;
  return false;
}

void QelFreeError(std::vector<ErrorTriple> &list, bool drop, uint64_t since) {
  if (drop)
    for (const ErrorTriple &t : list)
      if (t.component == QEL_DBMS_ERROR || t.component == QEL_DBMS_WARNING)
        QelGetError(t.native, nullptr, nullptr, since);
  list.clear();
}

SybErrorMark SybErrorsAside() { return SybErrorMark{QelTakeErrors(), LastSerial}; }

void SybDropErrors(SybErrorMark mark) {
  std::vector<ErrorTriple> recorded = QelTakeErrors();
  QelFreeError(recorded, true, mark.since);
  QelErrorIsSet = 0;
  QelRestoreErrors(std::move(mark.saved));
}

void SybKeepErrors(SybErrorMark mark) {
  std::vector<ErrorTriple> recorded = QelTakeErrors();
  QelRestoreErrors(std::move(mark.saved));
  for (const ErrorTriple &t : recorded) QelSetError(t.component, t.odbcIndex, t.native);
}

bool SybCallFailed(CS_RETCODE rc) {
  if (rc == CS_SUCCEED && !QelErrorIsSet) return false;
  if (!QelHasError()) {
    QelSetError(QEL_DBMS_ERROR, QEL_S1001, 0);
    QelErrorIsSet = 1;
  }
  return true;
}

// Request 1007: the text of a native number that an earlier answer carried
// with the index 56 or 1, taken out of the kept messages ("Message not
// found" once they are used up); any other triple is no native error.  A
// statement number above 0 must name a statement in use.
void QelReqError(CSHandle c, int s, short component, short odbcIndex, int native) {
  (void)component; // the text depends on the index and the number only
  CSIfTracePrintTrace("QelReqError()\n");
  int handle = 0;
  if (s > 0) {
    SybStmtSlot *slot = QelStatementOr(SybStmt, s, [&](int h) { QelAswError(c, h, NotNative); });
    if (slot == nullptr) return;
    handle = slot->ClientHandle;
  }
  if ((odbcIndex != QEL_S1000 && odbcIndex != QEL_01000) || native == 0) {
    QelAswError(c, handle, NotNative);
    return;
  }
  std::string text;
  QelGetError(native, &text);
  QelAswError(c, handle, text.c_str());
}
