// A test agent for the shared row-block builder (rowblock.h): the host, a
// minimal options module, and a dispatcher that answers request 1010 for
// statement s with a row block of one Int4 column built under a policy:
//
//   1  the Sybase policy: rows 1 to 3, then a failure with two errors
//   2  the Sybase policy: a failure before the first row
//   3  the Oracle policy: rows 1 to 3, then a failure with one error
//   4  the Sybase policy in row mode: rows 1 to 1000, then the end of data
//   5  the Oracle policy in row mode: rows 1 to 1000, then more rows may follow
//
// Statements 90 to 94 get an answer 2024 of fixed bytes instead, for the
// client's decoding (see Answer2024).  Every other request is answered by
// the 14 zero bytes.  Test code only.
#include <string.h>

#include <string>

#include "cslayer.h"
#include "mainserv.h"
#include "qelproto.h"
#include "rowblock.h"

// The error globals live with a dispatcher; this agent is its own.
short QELComponentError = 0;
short QELODBCError = 0;
int QELNativeError = 0;

int SetOptionArg(const char *, char *) { return 0; }
void ShowOptions(const char *) {}
void TestServer(const char *) {}
int DisconnectServer(int abort) { return abort; }

namespace {

const RowBlockPolicy Sybase = {2043, 1024, true, CSIsDataReceived, CSAbortSend, true, 1000};
const RowBlockPolicy Oracle = {2 * 1460 - CSHEADERSIZE, 1460, false, nullptr, DelTransac, false, 0};

// Writes rows first..last of one Int4 value; false when the answer is gone.
bool Rows(RowBlock &b, int first, int last) {
  for (int v = first; v <= last; v++) {
    const int64_t size = AswValueSize(QEL_W_INT4, 0);
    if (AswRowBlockFull(b, size) && AswRowBlockTurn(b) < 0) return false;
    if (!AswRowBlockEnsure(b, size)) return false;
    char *p = AswRowBlockAt(b);
    AswPutByte(p, ASW_VALUE_PRESENT);
    AswPutInt4(p, static_cast<uint32_t>(v));
    AswRowBlockWrote(b, static_cast<int>(size), 1);
  }
  return true;
}

void Answer(CSHandle c, int s) {
  const RowBlockPolicy &policy = s == 3 || s == 5 ? Oracle : Sybase;
  const bool rowMode = s >= 4;
  RowBlockLimits limits;
  if (!AswRowBlockLimits(policy, rowMode ? 1000 : 0, 32768, 2043, 5, limits)) return;
  RowBlock b;
  if (AswRowBlockBegin(b, policy, c, 1000 + s, limits) != 1) return;
  const ErrorTriple errors[] = {{4, 56, 102}, {4, 31, 0}};
  switch (s) {
  case 1:
    if (Rows(b, 1, 3)) AswRowBlockFail(b, errors, 2);
    break;
  case 2: AswRowBlockFail(b, errors, 2); break;
  case 3:
    if (Rows(b, 1, 3)) AswRowBlockFail(b, errors, 1);
    break;
  case 4:
    if (Rows(b, 1, 1000)) AswRowBlockEnd(b, 0, nullptr);
    break;
  default:
    if (Rows(b, 1, 1000)) AswRowBlockEnd(b, 1, nullptr);
    break;
  }
}

std::string Int2(int v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string Int4(int v) { return Int2(v >> 16) + Int2(v); }

// 90: whole (handle 90, one error, result set 1, set 1 with one row count
// of 7, two column formats); 91: cut two bytes short; 92: a byte too many;
// 93: claims 30000 formats; 94: claims two errors and carries one.
void Answer2024(CSHandle c, int s) {
  const std::string head = Int2(2024) + Int4(s);
  const std::string error = Int2(4) + Int2(56) + Int4(942);
  const std::string counts = Int2(1) + Int4(1) + Int4(1) + Int4(7);
  const std::string formats = Int2(QEL_W_INT4) + Int2(QEL_SQL_INTEGER) + Int4(10) + Int2(0) +
                              Int2(QEL_W_SHORTCHAR) + Int2(QEL_SQL_VARCHAR) + Int4(20) + Int2(0);
  std::string bytes = head + Int2(1) + error + counts + Int2(2) + formats;
  if (s == 91) bytes.resize(bytes.size() - 2);
  if (s == 92) bytes += '\0';
  if (s == 93) bytes = head + Int2(1) + error + counts + Int2(30000) + formats;
  if (s == 94) bytes = head + Int2(2) + error + counts + Int2(2) + formats;
  CSHandle t = CSBeginSend(c);
  if (t < 0) return;
  CSSendOpaque(t, bytes.data(), static_cast<int>(bytes.size()));
  CSEndSend(t);
}

} // namespace

int PerformServer(CSHandle connection, char *block, int length) {
  CSCursor cur;
  CSCursorInit(&cur, block, length);
  short code = 0;
  int s = 0;
  if (CSCursorINT2(&cur, &code) == 0 && code == QEL_REQ_FETCHLINE && CSCursorINT4(&cur, &s) == 0) {
    if (s >= 90)
      Answer2024(connection, s);
    else
      Answer(connection, s);
    return 0;
  }
  return AswSendUnknown(connection);
}
