// The statement table every back end keeps, the part of a statement record
// that the three share, cursor names, and the "no such statement" rule.
//
// A back end's record is a struct that derives from QelStmtCommon and adds
// its own fields (its DBMS handle, its column descriptors):
//
//   struct OraStmtSlot : QelStmtCommon { OraCda Cda; ... };
//   QelStmtTable<OraStmtSlot> OraStmt;
//   QelStmtCommon *QelStmtAt(int s) { return OraStmt.Find(s); }
//   int QelStmtCount() { return OraStmt.size(); }
//
// Statement number s is slot s - 1; 0 is no statement.  The table grows by
// one slot when no slot is free and never shrinks; a released slot is reset
// to its starting values and reused by the next allocation.  A statement
// number outside the table, or one of a free slot, names no statement: the
// handler answers its request's own answer with handle 0 and (3, 56, 0) and
// changes nothing (QelStatementOr).
//
// The shared handlers of this module (statements.cpp) reach the table only
// through QelStmtAt and QelStmtCount (qelbackend.h): cursor names (1033,
// 1034), the statement options (1015, 1022) and column binding (1001).
#ifndef ZOR_QELSTMT_H
#define ZOR_QELSTMT_H

#include <stdint.h>

#include <new>
#include <string>
#include <vector>

#include "qelbackend.h"
#include "qelparams.h"

// What every back end's statement record holds.  Every field starts at its
// value of a free slot.
struct QelStmtCommon {
  signed char InUse = 0;          // 1 while the slot belongs to a client statement
  int32_t ClientHandle = 0;       // the client's handle from request 1000
  signed char ResultsPending = 0; // a result set may still be fetched
  int16_t NbMarkers = 0;          // parameter markers of the prepared text
  int32_t NbSets = 0;             // parameter sets bound
  int32_t CurSet = 0;             // the set to run, from 1; NbSets + 1 when none is left
  int16_t NbCols = 0;             // result columns, 0 for none
  std::vector<QelParam> Params;   // at (set - 1) * NbMarkers + (parameter - 1)
  std::vector<int32_t> SetRows;   // rows processed, per set
  int32_t RowsSent = 0;           // rows sent by the current fetch request
  int32_t MaxColSize = 0;         // statement option 3, 0 no limit
  int32_t MaxResultSize = 0;      // statement option 1, 0 no limit
  int32_t RowsFetched = 0;        // rows fetched from the open result set
  int16_t EscapeScan = 1;         // 0 once the client set the no-scan option
  int16_t Origin = 0;             // the request that prepared the statement
  unsigned char IsDelete = 0;     // the prepared text begins with DELETE
  unsigned char IsUpdate = 0;     // ... with UPDATE
  unsigned char IsInsert = 0;     // ... with INSERT, or is a SELECT ... INTO
  int32_t RowWidth = 0;           // sum over the result columns of their buffer + 1
  std::string CursorName;         // the cursor name
};

// Most statements one session holds at once, in every back end: each
// holds its DBMS handle and buffers, so a client cannot grow the process
// without end.
constexpr int QEL_STATEMENTS_MAX = 2000;

template <class Slot> class QelStmtTable {
public:
  // Whether QEL_STATEMENTS_MAX statements are in use: no slot is free and
  // the table may not grow.
  bool Full() const {
    if (slots_.size() < static_cast<size_t>(QEL_STATEMENTS_MAX)) return false;
    for (const Slot &slot : slots_)
      if (!slot.InUse) return false;
    return true;
  }
  // Statement number s when it names a slot in use, else null.
  Slot *Find(int s) {
    if (s < 1 || s > size()) return nullptr;
    Slot &slot = slots_[static_cast<size_t>(s - 1)];
    return slot.InUse ? &slot : nullptr;
  }
  // The index of the first free slot, reset to its starting values; the
  // table grows by one slot when none is free.  -1 when the table is Full
  // or without memory (the table is as it was).  The slot stays free until
  // the caller sets InUse.
  int Allocate() {
    size_t index = 0;
    while (index < slots_.size() && slots_[index].InUse) index++;
    if (index == slots_.size()) {
      if (index >= static_cast<size_t>(QEL_STATEMENTS_MAX)) return -1;
      try {
        slots_.emplace_back();
      } catch (const std::bad_alloc &) {
        return -1;
      }
    }
    slots_[index] = Slot{};
    return static_cast<int>(index);
  }
  // Back to the starting values: a free slot.
  void Release(Slot &slot) { slot = Slot{}; }

  int size() const { return static_cast<int>(slots_.size()); }
  Slot &operator[](int index) { return slots_[static_cast<size_t>(index)]; }
  typename std::vector<Slot>::iterator begin() { return slots_.begin(); }
  typename std::vector<Slot>::iterator end() { return slots_.end(); }

private:
  std::vector<Slot> slots_;
};

// Sets (3, 56, 0): the statement number names no statement in use.
void QelUnknownStatement();
// Sets the triple of an allocation refused because the table is Full: the
// DBMS's own error number native as a DBMS error (general index, as its
// other errors), or the agent's own resource-limit error (3, S1001, 0) when
// native is 0.
void QelStatementLimit(int native);

// The statement numbered s of table; when it names none, (3, 56, 0) is
// set, answer(0) sends the request's own answer with handle 0, and null is
// returned.
template <class Slot, class Answer>
Slot *QelStatementOr(QelStmtTable<Slot> &table, int s, Answer answer) {
  Slot *slot = table.Find(s);
  if (slot == nullptr) {
    QelUnknownStatement();
    answer(0);
  }
  return slot;
}

// The same through the back end's accessor (qelbackend.h).
template <class Answer> QelStmtCommon *QelStatementOr(int s, Answer answer) {
  QelStmtCommon *slot = QelStmtAt(s);
  if (slot == nullptr) {
    QelUnknownStatement();
    answer(0);
  }
  return slot;
}

// Marks slot index in use for the client's handle: InUse, ClientHandle,
// escape scanning on and the default cursor name (QelDefaultCursorName).
void QelStmtTakeSlot(QelStmtCommon &slot, int index, int clientHandle);

// The default cursor name of slot index: the policy's prefix and the index
// in decimal ("SQL_CURORA0").
std::string QelDefaultCursorName(int index);

// The check of a cursor name for statement s (request 1033), in this
// order: 1 to QelPolicy.cursorNameMax characters, ASCII letters, digits and
// '_' only, no digit first, else QEL_34000; the prefix followed by the
// canonical decimal form of n ("%d" gives the rest back) only for n = s - 1,
// else QEL_34000; no other statement in use with the same name (compared
// with case), else QEL_3C000.  0 when the name may be taken.
short QelCheckCursorName(int s, const std::string &name);

// Request 1012's trace lines (none for QEL_CANCEL_STMT, which traces as a
// cancel) and its answer for client handle h: a cancel answer for
// QEL_CANCEL_STMT, else the free answer.
void QelTraceFreeStmt(short option);
void QelAswFreeOrCancel(CSHandle c, short option, int h);

#endif
