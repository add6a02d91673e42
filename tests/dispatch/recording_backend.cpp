/*
 * Supplies every Qel handler that the dispatcher calls, each as a recorder: it writes its name,
 * the connection handle and its arguments as one line of text and appends that line to
 * RecordedCalls. When RecordingAnswers is nonzero, the same line is also sent back to the client
 * as a reply, after a 16-bit answer code. The dispatch tests leave RecordingAnswers at 0 and read
 * RecordedCalls directly, while the test agent sets it to 1 during static initialization, so a
 * socket client gets the text back instead. The Arg overloads format each argument by its type.
 * The handlers that return int always return 1.
 */
#include "recording_backend.h"

#include <cstdio>
#include <string>

#include "cslayer.h"
#include "qelhandlers.h"

// The list grows by one line per handler call and is never cleared here, so callers clear it
// between requests.
std::vector<std::string> RecordedCalls;
int RecordingAnswers = 0;

namespace {

// Pairing the cursor with its byte count makes Arg print the trailing bytes as hex instead of
// reading the char pointer as a NUL-terminated text.
struct Rest {
  char *cursor;
  int rest;
};

// short arguments are promoted to int, so they also take this overload.
std::string Arg(int v) { return std::to_string(v); }
// Inner quotes are not doubled, so the text 'TABLE' prints as ''TABLE''.
std::string Arg(char *text) { return text ? "'" + std::string(text) + "'" : "null"; }
std::string Arg(Rest r) {
  std::string out = "rest=" + std::to_string(r.rest) + ":";
  char hex[3];
  for (int i = 0; i < r.rest; i++) {
    // The unsigned char cast keeps bytes at 0x80 and above to two digits, so 0xAB prints as "AB";
    // the three-byte buffer holds the two digits and the NUL.
    snprintf(hex, sizeof hex, "%02X", (unsigned char)r.cursor[i]);
    out += hex;
  }
  return out;
}

// The fold expression appends ",Arg(x)" for each argument from left to right; for example,
// connection 257 with arguments 3, 2 and Rest{"\xAB\xCD", 2} gives
// "QelReqBindCol(257,3,2,rest=2:ABCD)".
template <typename... Args> void Record(CSHandle c, int answer, const char *name, Args... args) {
  std::string line = std::string(name) + "(" + std::to_string(c);
  ((line += "," + Arg(args)), ...);
  line += ")";
  RecordedCalls.push_back(line);
  if (RecordingAnswers) {
    // The reply is built between CSBeginSend and CSEndSend: first the answer code as Int2, then
    // the recorded line as a NUL-terminated text.
    CSHandle t = CSBeginSend(c);
    CSSendInt2(t, answer);
    CSSendNTS(t, line.c_str());
    CSEndSend(t);
  }
}

} // namespace

void QelReqAllocStmt(CSHandle c, int h) { Record(c, 2000, "QelReqAllocStmt", h); }
void QelReqBindCol(CSHandle c, int s, short col, char *cur, int rest) {
  Record(c, 2001, "QelReqBindCol", s, col, Rest{cur, rest});
}
void QelReqCancel(CSHandle c, int s) { Record(c, 2002, "QelReqCancel", s); }
void QelReqColumns(CSHandle c, int s, char *q, char *o, char *t, char *col) {
  Record(c, 2024, "QelReqColumns", s, q, o, t, col);
}
void QelReqConnect(CSHandle c, short v, char *db, char *u, char *p, char *srv, char *prod) {
  Record(c, 2004, "QelReqConnect", v, db, u, p, srv, prod);
}
void QelReqDescribeCol(CSHandle c, int s) { Record(c, 2005, "QelReqDescribeCol", s); }
void QelReqDisconnect(CSHandle c) { Record(c, 2006, "QelReqDisconnect"); }
void QelReqError(CSHandle c, int s, short comp, short idx, int native) {
  Record(c, 2007, "QelReqError", s, comp, idx, native);
}
int QelReqExecute(CSHandle c, int s, int origin) {
  Record(c, 2008, "QelReqExecute", s, origin);
  return 1;
}
void QelReqFetchCol(CSHandle c, int s, short col, int max) {
  Record(c, 2009, "QelReqFetchCol", s, col, max);
}
void QelReqFetchLine(CSHandle c, int s) { Record(c, 2010, "QelReqFetchLine", s); }
void QelReqGetInfo(CSHandle c, short type) { Record(c, 2011, "QelReqGetInfo", type); }
void QelReqGetTypeInfo(CSHandle c, int s, short type) {
  // Several catalog handlers answer 2024, so the answer code is not always the request code plus
  // 1000; GetTypeInfo, for instance, comes in as 1012.
  Record(c, 2024, "QelReqGetTypeInfo", s, type);
}
int QelReqBindParam(CSHandle c, int s, int nv, int ns, char *cur, int rest, int origin) {
  Record(c, 2013, "QelReqBindParam", s, nv, ns, Rest{cur, rest}, origin);
  return 1;
}
int QelReqPrepare(CSHandle c, int s, char *text, int origin) {
  Record(c, 2014, "QelReqPrepare", s, text, origin);
  // The text is overwritten only after Record has copied it, so the record keeps the text as it
  // was received; an empty or null text is left alone.
  if (text && *text) text[0] = '#'; // handlers may change their texts in place
  return 1;
}
void QelSetMaxResultSize(CSHandle c, int s, int v) { Record(c, 2015, "QelSetMaxResultSize", s, v); }
void QelSetNoScan(CSHandle c, int s, int v) { Record(c, 2015, "QelSetNoScan", s, v); }
void QelSetMaxColSize(CSHandle c, int s, int v) { Record(c, 2015, "QelSetMaxColSize", s, v); }
void QelReqSpecialColumns(CSHandle c, int s, short kind, char *q, char *o, char *t, short scope,
                          short nullable) {
  Record(c, 2024, "QelReqSpecialColumns", s, kind, q, o, t, scope, nullable);
}
void QelReqStatistic(CSHandle c, int s, char *q, char *o, char *t, short unique, short acc) {
  Record(c, 2024, "QelReqStatistic", s, q, o, t, unique, acc);
}
void QelReqTables(CSHandle c, int s, char *q, char *o, char *t, char *types) {
  Record(c, 2024, "QelReqTables", s, q, o, t, types);
}
void QelCommit(CSHandle c) { Record(c, 2019, "QelCommit"); }
void QelRollback(CSHandle c) { Record(c, 2019, "QelRollback"); }
// Any transaction option other than 0 or 1 ends up here.
void QelUnknownReqTransact(CSHandle c) { Record(c, 2019, "QelUnknownReqTransact"); }
void QelReqFreeStmt(CSHandle c, int s, short option) {
  Record(c, 2020, "QelReqFreeStmt", s, option);
}
void QelSetAccessMode(CSHandle c, int v) { Record(c, 2021, "QelSetAccessMode", v); }
void QelSetAutocommit(CSHandle c, int v) { Record(c, 2021, "QelSetAutocommit", v); }
void QelSetTxnIsolation(CSHandle c, int v) { Record(c, 2021, "QelSetTxnIsolation", v); }
void QelSetCurrentQualifier(CSHandle c, char *q) { Record(c, 2021, "QelSetCurrentQualifier", q); }
void QelSetMaxColBlock(CSHandle c, int v) { Record(c, 2021, "QelSetMaxColBlock", v); }
void QelSetMaxRowBlock(CSHandle c, int v) { Record(c, 2021, "QelSetMaxRowBlock", v); }
void QelGetMaxResultSize(CSHandle c, int s) { Record(c, 2022, "QelGetMaxResultSize", s); }
void QelGetNoScan(CSHandle c, int s) { Record(c, 2022, "QelGetNoScan", s); }
void QelGetMaxColSize(CSHandle c, int s) { Record(c, 2022, "QelGetMaxColSize", s); }
void QelGetAccessMode(CSHandle c) { Record(c, 2023, "QelGetAccessMode"); }
void QelGetAutocommit(CSHandle c) { Record(c, 2023, "QelGetAutocommit"); }
void QelGetTxnIsolation(CSHandle c) { Record(c, 2023, "QelGetTxnIsolation"); }
void QelGetCurrentQualifier(CSHandle c) { Record(c, 2023, "QelGetCurrentQualifier"); }
void QelGetMaxColBlock(CSHandle c) { Record(c, 2023, "QelGetMaxColBlock"); }
void QelGetMaxRowBlock(CSHandle c) { Record(c, 2023, "QelGetMaxRowBlock"); }
int QelReqExecDirect(CSHandle c, int s, char *text, int nv, int ns, char *cur, int rest,
                     int origin) {
  Record(c, 2024, "QelReqExecDirect", s, text, nv, ns, Rest{cur, rest}, origin);
  return 1;
}
void QelReqForeignKeys(CSHandle c, int s, char *pq, char *po, char *pt, char *fq, char *fo,
                       char *ft) {
  Record(c, 2024, "QelReqForeignKeys", s, pq, po, pt, fq, fo, ft);
}
void QelReqPrimaryKeys(CSHandle c, int s, char *q, char *o, char *t) {
  Record(c, 2024, "QelReqPrimaryKeys", s, q, o, t);
}
void QelReqNativeSql(CSHandle c, char *text) { Record(c, 2029, "QelReqNativeSql", text); }
void QelReqProcedures(CSHandle c, int s, char *q, char *o, char *p) {
  Record(c, 2024, "QelReqProcedures", s, q, o, p);
}
void QelReqProcedureColumns(CSHandle c, int s, char *q, char *o, char *p, char *col) {
  Record(c, 2024, "QelReqProcedureColumns", s, q, o, p, col);
}
void QelReqMoreResults(CSHandle c, int s) { Record(c, 2032, "QelReqMoreResults", s); }
void QelReqSetCursorName(CSHandle c, int s, char *name) {
  Record(c, 2033, "QelReqSetCursorName", s, name);
}
void QelReqGetCursorName(CSHandle c, int s) { Record(c, 2034, "QelReqGetCursorName", s); }
void QelReqCapability(CSHandle c) { Record(c, 2035, "QelReqCapability"); }
// The answer code 0 is the code the agent test expects for an unknown request code.
void QelUnknownCode(CSHandle c) { Record(c, 0, "QelUnknownCode"); }
