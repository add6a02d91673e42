// A stand-in back end for the tests of the shared back-end modules
// (common/backend): its policy (changed per test), a statement table of
// bare shared records, and the back-end handlers the shared modules call
// (free-statement, prepare, execute), which record their calls.
#ifndef ZOR_TESTS_FAKE_BACKEND_H
#define ZOR_TESTS_FAKE_BACKEND_H

#include <string>
#include <vector>

#include "qelbackend.h"
#include "qelstmt.h"

namespace fake {

struct Slot : QelStmtCommon {};

extern QelStmtTable<Slot> Table;
// The calls the shared modules made of the back end's own handlers, as
// "QelReqFreeStmt s option", "QelReqPrepare s origin text",
// "QelReqExecute s origin".
extern std::vector<std::string> Calls;
// What QelReqPrepare returns (1: go on to execute).
extern int PrepareResult;

// The Oracle agent's policy, and the others'.
QelBackendPolicy OraclePolicy();
QelBackendPolicy SybasePolicy();
QelBackendPolicy InformixPolicy();

// A fresh table of n statements in use (numbers 1..n), default names.
void Reset(int n);

} // namespace fake

#endif
