// The stand-in back end: see fake_backend.h.
#include "fake_backend.h"

#include "qelhandlers.h"

extern "C" {
short QELComponentError = 0;
short QELODBCError = 0;
int QELNativeError = 0;
}

QelBackendPolicy QelPolicy = fake::OraclePolicy();

QelStmtCommon *QelStmtAt(int s) { return fake::Table.Find(s); }
int QelStmtCount() { return fake::Table.size(); }

namespace fake {

QelStmtTable<Slot> Table;
std::vector<std::string> Calls;
int PrepareResult = 1;

QelBackendPolicy OraclePolicy() { return {QEL_ERRORS_REPLACE, "SQL_CURORA", 30, true, 65535}; }
QelBackendPolicy SybasePolicy() { return {QEL_ERRORS_APPEND, "SQL_CURSYB", 30, true, 0}; }
QelBackendPolicy InformixPolicy() { return {QEL_ERRORS_REPLACE, "SQL_CURIFX", 18, false, 0}; }

void Reset(int n) {
  // Every slot in use is released before the new ones are allocated, so statements left by an
  // earlier test do not carry over into the fresh table of n.
  for (Slot &slot : Table) Table.Release(slot);
  for (int i = 0; i < n; i++) {
    int index = Table.Allocate();
    QelStmtTakeSlot(Table[index], index, 100 + index);
  }
  Calls.clear();
  // Putting PrepareResult back to 1 keeps one test's failing prepare from reaching the next test.
  PrepareResult = 1;
}

} // namespace fake

void QelReqFreeStmt(CSHandle, int s, short option) {
  fake::Calls.push_back("QelReqFreeStmt " + std::to_string(s) + " " + std::to_string(option));
}

int QelReqPrepare(CSHandle, int s, char *text, int origin) {
  fake::Calls.push_back("QelReqPrepare " + std::to_string(s) + " " + std::to_string(origin) + " " +
                        text);
  // The handler owns text: it is copied into the call record first, then freed here, so callers
  // must not use it afterwards.
  CSOpaqueFree(text);
  return fake::PrepareResult;
}

int QelReqExecute(CSHandle, int s, int origin) {
  fake::Calls.push_back("QelReqExecute " + std::to_string(s) + " " + std::to_string(origin));
  // Execute always reports success, whatever the statement.
  return 1;
}
