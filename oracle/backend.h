// The Oracle back end's shared state and the calls its modules make of each
// other: the session globals, the statement table (one slot per client
// statement, each owning one cursor of the Oracle client layer), the column
// descriptors, and the answer senders.  The request handlers themselves are
// declared in qelhandlers.h, where the dispatcher finds them.
//
// The protocol rules the three back ends share (the error store, the plain
// answer senders, the statement table with cursor names and statement
// options, the block-size options, ...) live in common/backend; this back
// end gives them its policy and its statement table (statements.cpp).
//
// Modules (one file each in oracle/):
//   answers.cpp     the senders whose bodies come from the statement records
//   errors.cpp      request 1007's texts
//   session.cpp     connect, disconnect, transactions, connection options
//   statements.cpp  the statement table, allocate, free, freedefreturn
//   prepare.cpp     prepare, native SQL, result description, DescribeCol
//   params.cpp      parameter records (1013) and their conversion (Store*)
//   execute.cpp     execute, execute direct, more results
//   fetch.cpp       row blocks (1010) and long-value pieces (1009)
//   catalog.cpp     the catalog requests
//   catrows.cpp     the rewriting of catalog rows during fetch
//   info.cpp        driver information (1011)
//   interactive.cpp the interactive test (QelTest)
//
// Everything here is process-wide: an agent process is single-threaded and
// serves one client.
#ifndef ZOR_ORACLE_BACKEND_H
#define ZOR_ORACLE_BACKEND_H

#include <stdint.h>

#include <deque>
#include <string>
#include <vector>

#include "cslayer.h"
#include "oci7.h"
#include "qelblocks.h"
#include "qelahead.h"
#include "qelerrors.h"
#include "qelparams.h"
#include "qelproto.h"
#include "qelsenders.h"
#include "qelstmt.h"

// ---------------------------------------------------------------------------
// Session (session.cpp)

extern OraLda lda;                 // the session's logon area
extern uint8_t hda[256];           // the session's host area, used at logon
extern std::string CurQualif;      // database name of the session
extern std::string CurUser;        // user name of the session, as logged on
extern const char *CurDbmsName;    // base configuration's DBMS name, or null
extern const char *CurDbmsVersion; // base configuration's DBMS version, or null
extern int AutoCommit;             // 1 by default

// 1 while a logon is open on lda.
bool QelLoggedOn();

// ---------------------------------------------------------------------------
// Statement table (statements.cpp)

// One result column.  Every field starts at zero.
struct OraColDesc : QelColumnCore {
  int32_t DbSize = 0; // internal size from the describe step
  int16_t Precision = 0;
  int16_t Scale = 0;
  std::vector<unsigned char> Buffer; // RowsPerFetch x BufSize bytes
  int32_t ExtType = 0;               // external type used to define the column
  std::vector<uint16_t> Lengths;     // returned length per row
  std::vector<int16_t> Indicators;   // indicator per row (-1 NULL)
  std::vector<uint16_t> RetCodes;    // column return code per row
};

// Rows fetched from a cursor ahead of the client's next request 1010
// (fetch.cpp): arrays shaped like the column buffers, in cursor order, and
// how the cursor's result went on after the last row held.
struct OraAheadColumn {
  std::vector<unsigned char> Buffer;
  std::vector<uint16_t> Lengths;
  std::vector<int16_t> Indicators;
  std::vector<uint16_t> RetCodes;
};
// A value of the cursor's current row as a long-value read (oflng) gave
// it: its bytes whole, or the call's return code and cursor code.
struct OraAheadValue {
  int Rc = 0;
  uint16_t Code = 0;
  std::string Bytes;
};
struct OraAheadArray {
  std::vector<OraAheadColumn> Columns;
  int Rows = 0;  // rows the cursor put in it
  int Taken = 0; // rows of it already served
  // The current row's values after the array's fetch: what request 1009
  // reads once the array is served, while the cursor is further on.
  std::vector<OraAheadValue> Current;
};
struct OraReadAhead {
  std::deque<OraAheadArray> Arrays;
  std::vector<OraAheadArray> Spare; // arrays served, kept for reuse
  int64_t Rows = 0;                 // rows held and not yet served
  uint32_t Layer = 0;               // the cursor's row count before the first row held
  // After the rows held: 0 the result may go on; otherwise the cursor's
  // call stopped and returned Rc, with its code and row count.
  int Rc = 0;
  uint32_t Code = 0;
  uint32_t Rpc = 0;
  bool Stop = false; // a row held may be the one a long-value read means
  // The current row as request 1009 must see it, while the cursor is past
  // it (HasCurrent).
  bool HasCurrent = false;
  std::vector<OraAheadValue> Current;
};

// One client statement: the shared part (qelstmt.h, with the parameter
// entries) and the Oracle cursor with its column descriptors.
struct OraStmtSlot : QelStmtCommon {
  OraCda Cda = {};
  std::vector<OraColDesc> ColDescs;
  int32_t ForUpdate = 0;
  int32_t HasLong = 0;
  int32_t RowsPerFetch = 0;
  std::string SqlText;     // kept while a deferred parse needs it
  bool HasSqlText = false; // SqlText holds a text (the Part's non-null)
  bool CursorOpen = false; // Cda was opened with oopen
  OraReadAhead Ahead;      // rows read ahead of the next request 1010
};

// The statement table: slot s - 1 for statement number s.  Grows by one
// slot, never shrinks; a dropped slot is free for the next allocation.
extern QelStmtTable<OraStmtSlot> OraStmt;

// The slot of statement number s when 1 <= s <= OraStmt.size() and the slot is in
// use; null otherwise.
OraStmtSlot *QelSlot(int s);

// Releases a slot's column descriptors and their buffers.
void freedefreturn(OraStmtSlot &slot);

// Releases everything a slot holds (parameters and their bindings, column
// descriptors, SqlText) and marks it free, as a drop does.  The caller has
// closed the cursor first (or is giving it up).
void QelReleaseSlot(OraStmtSlot &slot);

// ---------------------------------------------------------------------------
// Parameters (params.cpp)

// Converts one value to the SQL type and binds it to marker `position` of
// statement s's cursor.  0: bound (the triple may hold a warning);
// non-zero: refused or the bind failed (the triple says why).
int StoreData(int s, int16_t wireType, int16_t sqlType, int16_t position, const void *value,
              int32_t length, int32_t precision, int16_t scale, int16_t dataFlag);

// ---------------------------------------------------------------------------
// Fetching (fetch.cpp)

// ofen on the cursor; on end of data after some rows, success with the
// rows fetched by this call in *rows.
int ofen2(OraCda *cursor, int *rows, int fetchedBefore);

// Reading ahead (qelahead.h): fetch.cpp defines QelDropReadAhead, which
// close, cancel, drop, execute and prepare call.

// ---------------------------------------------------------------------------
// Catalog rows (catrows.cpp)

// Rewrites row `row` of the slot's fetch buffers in place for the catalog
// origins 1003, 1016 and 1031; any other origin is left alone.
void QelCatalogRow(OraStmtSlot &slot, int row);

// ---------------------------------------------------------------------------
// Answer senders (answers.cpp) whose bodies come from the statement: one
// answer each, the error store as it stands.  The others are the shared
// ones (qelsenders.h).

void QelAswDescribeCol(CSHandle c, int handle, short columns, const OraStmtSlot &stmt);
void QelAswExecute(CSHandle c, int handle, int set, int count, const int32_t *rowCounts);
void QelAswPrepare(CSHandle c, int handle, short resultSet, short markers, short columns,
                   const OraStmtSlot &stmt);
void QelAswExecDirect(CSHandle c, int handle, short resultSet, int set, int count,
                      const int32_t *rowCounts, const OraStmtSlot &stmt);

// ---------------------------------------------------------------------------
// Catalog statements (catalog.cpp)
//
// The texts the catalog handlers run, built from the request's arguments as
// the dispatcher decoded them (null reads as empty), by NoLower and
// CurQualif.  The builders of the single-table requests look the table up on
// private cursors of lda.  false: the qualifier names no database link the
// session may use, and nothing was built.
bool QelTablesText(const char *qualifier, const char *owner, const char *table, const char *types,
                   std::string &text);
bool QelColumnsText(const char *qualifier, const char *owner, const char *table, const char *column,
                    std::string &text);
std::string QelTypeInfoText(int sqlType);
bool QelProceduresText(const char *qualifier, const char *owner, const char *procedure,
                       std::string &text);
bool QelProcedureColumnsText(const char *qualifier, const char *owner, const char *procedure,
                             const char *column, std::string &text);
bool QelSpecialColumnsText(short kind, const char *qualifier, const char *owner, const char *table,
                           short nullable, std::string &text);
bool QelStatisticText(const char *qualifier, const char *owner, const char *table, short unique,
                      short accuracy, std::string &text);
bool QelPrimaryKeysText(const char *qualifier, const char *owner, const char *table,
                        std::string &text);
bool QelForeignKeysText(const char *pkQualifier, const char *pkOwner, const char *pkTable,
                        const char *fkQualifier, const char *fkOwner, const char *fkTable,
                        std::string &text);

// The object number (decimal text) of the table or view `table`, of owner
// `owner` when not empty, through the checked link `link` when not empty;
// synonyms are followed (at most 16 steps).  Empty when there is none.
std::string QelGetObjNum(const std::string &table, const std::string &link,
                         const std::string &owner);
// Recounts the rows of object objNum into sys.tab$ (through the checked link
// when not empty).  Failures are ignored: the old count stays.
void QelUpdateStatistics(const std::string &link, const std::string &objNum);

#endif
