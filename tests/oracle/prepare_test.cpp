// Statement preparation in the test process: the translated text (kept
// for execution by origin 1024), markers, kind flags, positioned
// statements, refusals, the parse-error map, the type map and the catalog
// renames, read from the slot and the error triple.
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "prepare_session.h"

namespace {

// The error triple that every successful request in these tests is expected to leave behind.
const Triple kOk{0, 0, 0};

// Each test gets its own backend session, and SetUp gives that session a table t whose four
// columns (two NUMBER, a VARCHAR2(10), a DATE) the expected column counts and buffer sizes below
// are computed from.
class Prepare : public BackendSession {
protected:
  void SetUp() override {
    BackendSession::SetUp();
    ASSERT_EQ(Run("CREATE TABLE t (a NUMBER, b NUMBER, c VARCHAR2(10), d DATE)"), 0);
  }

  // Prepares text with origin; the handler's result.  A catalog origin's
  // text is handed over in a block of its own, as the catalog handlers do.
  int Prep(int s, const std::string &text, int origin = QEL_REQ_PREPARE) {
    // The block holds the text plus its terminating NUL, so memcpy copies size() + 1 bytes.
    char *block = static_cast<char *>(CSOpaqueAlloc(static_cast<int>(text.size() + 1)));
    std::memcpy(block, text.c_str(), text.size() + 1);
    int rc = QelReqPrepare(0, s, block, origin);
    // Only the three client origins have the block freed here; for every catalog origin the test
    // does not free it.
    bool catalog =
        origin != QEL_REQ_PREPARE && origin != QEL_REQ_EXECDIRECT && origin != QEL_REQ_NATIVESQL;
    if (!catalog) CSOpaqueFree(block);
    return rc;
  }
  // A writable NUL-terminated copy is needed because QelReqNativeSql takes a char pointer; the
  // result is always 0, so callers judge the request only by the error triple.
  int Native(const std::string &text) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    QelReqNativeSql(0, copy.data());
    return 0;
  }
};

TEST_F(Prepare, TranslationMarkersAndKinds) {
  struct Case {
    const char *text;
    bool noScan;
    const char *translated;
    int markers;
    int columns;
    int isDelete, isUpdate, isInsert;
  };
  // Each row traces one translation rule. A ? outside quotes becomes :n, numbered from 1, while
  // '?' inside quotes is left alone. Leading white space is dropped, and tabs and newlines outside
  // quotes become single spaces but stay inside literals. SELECTION has no columns, and SELECT ...
  // INTO is flagged as an insert with none. With EscapeScan 0 a {d ...} escape is kept as written;
  // with it on it becomes To_Date( ..., 'YYYY-MM-DD' ), and a marker inside it is numbered like
  // any other.
  const Case cases[] = {
      {"SELECT a FROM t WHERE b = ? AND c = '?'", false, "SELECT a FROM t WHERE b = :1 AND c = '?'",
       1, 1, 0, 0, 0},
      {" \t\r\n SELECT a FROM t", false, "SELECT a FROM t", 0, 1, 0, 0, 0},
      {"SELECT\ta,\nb FROM t WHERE c = 'x\ty\n'", false, "SELECT a, b FROM t WHERE c = 'x\ty\n'", 0,
       2, 0, 0, 0},
      {"select count(*) from t", false, "select count(*) from t", 0, 1, 0, 0, 0},
      // The first word runs to the first space and starts with SELECT.
      {"SELECT*FROM t", false, "SELECT*FROM t", 0, 4, 0, 0, 0},
      {"SELECT*FROM\tt", false, "SELECT*FROM t", 0, 4, 0, 0, 0},
      {"SELECTION", false, "SELECTION", 0, 0, 0, 0, 0},
      {"SELECT a INTO b FROM t", false, "SELECT a INTO b FROM t", 0, 0, 0, 0, 1},
      {"INSERT INTO t (a, c) VALUES (?, '?')", false, "INSERT INTO t (a, c) VALUES (:1, '?')", 1, 0,
       0, 0, 1},
      {"DELETE FROM t WHERE a = ?", false, "DELETE FROM t WHERE a = :1", 1, 0, 1, 0, 0},
      {"UPDATE t SET a = ? WHERE b = ?", false, "UPDATE t SET a = :1 WHERE b = :2", 2, 0, 0, 1, 0},
      {"UPDATE t SET d = {d '1999-01-31'} WHERE a = ?", true,
       "UPDATE t SET d = {d '1999-01-31'} WHERE a = :1", 1, 0, 0, 1, 0},
      {"UPDATE t SET d = {d '1999-01-31'} WHERE a = ?", false,
       "UPDATE t SET d =  To_Date( '1999-01-31', 'YYYY-MM-DD' ) WHERE a = :1", 1, 0, 0, 1, 0},
      {"UPDATE t SET d = {d ?}, a = ? WHERE b = ?", false,
       "UPDATE t SET d =  To_Date( :1, 'YYYY-MM-DD' ), a = :2 WHERE b = :3", 3, 0, 0, 1, 0},
  };
  // One slot serves every case and both rounds, so each preparation replaces the one before.
  int s = Alloc();
  // The second round sends every text again: it is translated as the first
  // time, under its own escape setting.
  for (int round = 0; round < 2; round++)
    for (const Case &k : cases) {
      SCOPED_TRACE(round);
      // The escape setting is written into the slot before each preparation, because translation
      // reads it from there.
      QelSlot(s)->EscapeScan = k.noScan ? 0 : 1;
      EXPECT_EQ(Prep(s, k.text, QEL_REQ_EXECDIRECT), 1) << k.text;
      EXPECT_EQ(CurrentTriple(), kOk) << k.text;
      const OraStmtSlot &slot = *QelSlot(s);
      EXPECT_EQ(slot.SqlText, k.translated) << k.text;
      EXPECT_EQ(slot.NbMarkers, k.markers) << k.text;
      EXPECT_EQ(slot.NbCols, k.columns) << k.text;
      EXPECT_EQ(slot.IsDelete, k.isDelete) << k.text;
      EXPECT_EQ(slot.IsUpdate, k.isUpdate) << k.text;
      EXPECT_EQ(slot.IsInsert, k.isInsert) << k.text;
      // A preparation made through exec-direct is still recorded with the prepare origin.
      EXPECT_EQ(slot.Origin, QEL_REQ_PREPARE) << k.text;
      // A fresh preparation leaves exactly one parameter set, with set 1 as the current one and a
      // single row-count entry.
      EXPECT_EQ(slot.NbSets, 1);
      EXPECT_EQ(slot.CurSet, 1);
      // Params is only required to hold at least one entry per marker, not exactly that many.
      EXPECT_GE(slot.Params.size(), static_cast<size_t>(k.markers));
      EXPECT_EQ(slot.SetRows.size(), 1u);
    }
}

// A query with the word FOR outside quotes fetches one row at a time; a
// text sent again (its scan kept) is judged as the first time.
TEST_F(Prepare, ForWordMakesOneRowFetches) {
  // FOR counts only as a bare word outside single-quoted literals and double-quoted names, and in
  // either letter case.
  const struct Case {
    const char *text;
    int forUpdate;
  } cases[] = {
      {"SELECT a FROM t FOR UPDATE", 1},
      {"select a from t where a = 1 for update", 1},
      {"SELECT a FROM t", 0},
      {"SELECT a FROM t WHERE c = 'x FOR y'", 0},
      {"SELECT a \"FOR y\" FROM t", 0},
  };
  int s = Alloc();
  for (int round = 0; round < 2; round++)
    for (const Case &k : cases) {
      SCOPED_TRACE(round);
      ASSERT_EQ(Prep(s, k.text, QEL_REQ_EXECDIRECT), 1) << k.text;
      EXPECT_EQ(QelSlot(s)->ForUpdate, k.forUpdate) << k.text;
      // The one-row fetch is checked only for FOR queries; the other texts' row counts depend on
      // the described columns.
      if (k.forUpdate) {
        EXPECT_EQ(QelSlot(s)->RowsPerFetch, 1) << k.text;
      }
    }
}

TEST_F(Prepare, ThousandMarkersAndTooMany) {
  int s = Alloc();
  // 1 + 999 markers make 1000, so the last marker is translated as :1000 and the text ends in the
  // seven characters ",:1000)".
  std::string text = "UPDATE t SET a = 1 WHERE a IN (?";
  for (int i = 1; i < 1000; i++) text += ",?";
  ASSERT_EQ(Prep(s, text + ")", QEL_REQ_EXECDIRECT), 1);
  EXPECT_EQ(QelSlot(s)->NbMarkers, 1000);
  EXPECT_EQ(QelSlot(s)->SqlText.substr(QelSlot(s)->SqlText.size() - 7), ",:1000)");
  EXPECT_EQ(QelSlot(s)->Params.size(), 1000u);

  // 32768 markers are more than the preparation accepts.
  std::string many = "UPDATE t SET a = 1 WHERE a IN (?";
  for (int i = 1; i < 32768; i++) many += ",?";
  // With the prepare origin the handler still returns 1, but it sets the triple, and NbMarkers
  // keeps the 1000 of the earlier preparation.
  EXPECT_EQ(Prep(s, many + ")", QEL_REQ_PREPARE), 1);
  EXPECT_EQ(CurrentTriple(), (Triple{3, 31, 0}));
  EXPECT_EQ(QelSlot(s)->NbMarkers, 1000);
  // Through exec-direct the same refusal returns 0, with the same triple.
  EXPECT_EQ(Prep(s, many + ")", QEL_REQ_EXECDIRECT), 0);
  EXPECT_EQ(CurrentTriple(), (Triple{3, 31, 0}));
}

TEST_F(Prepare, PositionedStatements) {
  ASSERT_EQ(Run("INSERT INTO t (a, b) VALUES (1, 10)"), 0);
  ASSERT_EQ(Run("INSERT INTO t (a, b) VALUES (2, 20)"), 0);
  int cursor = Alloc();
  int plain = Alloc();
  int s = Alloc();
  // A slot's cursor name is SQL_CURORA followed by its number minus one, so slot 1 is SQL_CURORA0.
  const std::string name = "SQL_CURORA" + std::to_string(cursor - 1);
  const std::string plainName = "SQL_CURORA" + std::to_string(plain - 1);
  ASSERT_EQ(Prep(cursor, "SELECT a FROM t WHERE a = 2 FOR UPDATE"), 1);
  EXPECT_EQ(QelSlot(cursor)->ForUpdate, 1);
  ASSERT_EQ(Prep(plain, "SELECT a FROM t"), 1);
  EXPECT_EQ(QelSlot(plain)->ForUpdate, 0);

  const std::string update = "UPDATE t SET b = 99 WHERE CURRENT OF ";
  struct Case {
    std::string text;
    int origin;
    Triple triple;
  };
  // Before the cursor has a fetched row, exec-direct gives native 1023, and so does native-SQL
  // (with code 31 instead of 56). A cursor without FOR UPDATE gives 900000 plus its own number in
  // the name. An unknown name, or the name cut to SQL_C, gives {3, 30, 0}, and an unknown cursor
  // through native-SQL gives {3, 31, 0}.
  const std::vector<Case> before = {
      {update + name, QEL_REQ_EXECDIRECT, {4, 56, 1023}},
      {update + name, QEL_REQ_NATIVESQL, {4, 31, 1023}},
      {update + plainName, QEL_REQ_PREPARE, {4, 56, 900000 + plain - 1}},
      {update + "NOSUCH", QEL_REQ_PREPARE, {3, 30, 0}},
      {"DELETE FROM t WHERE CURRENT OF nosuch", QEL_REQ_NATIVESQL, {3, 31, 0}},
      {update + name.substr(0, 5), QEL_REQ_EXECDIRECT, {3, 30, 0}},
  };
  for (const Case &k : before) {
    // A warning is planted before each request so the comparison proves that the request itself
    // wrote the triple rather than leaving the old one in place.
    QelSetError(-3, 7, 0);
    if (k.origin == QEL_REQ_NATIVESQL)
      Native(k.text);
    else
      EXPECT_EQ(Prep(s, k.text, k.origin), 0) << k.text;
    EXPECT_EQ(CurrentTriple(), k.triple) << k.text;
  }

  // Run the cursor and fetch its row.
  OraStmtSlot &c = *QelSlot(cursor);
  int32_t value = 0;
  int16_t indicator = 0;
  // The cursor's single column is defined as a 4-byte integer so the fetched value shows which row
  // the cursor stands on: a = 2 holds only one row.
  ASSERT_EQ(odefin(&c.Cda, 1, reinterpret_cast<uint8_t *>(&value), 4, ORA_EXT_INTEGER, -1,
                   &indicator, nullptr, -1, -1, nullptr, nullptr),
            0);
  ASSERT_EQ(oexec(&c.Cda), 0);
  ASSERT_EQ(ofetch(&c.Cda), 0);
  ASSERT_EQ(value, 2);
  // These two fields are set by hand so the slot looks like a cursor with a pending result and one
  // fetched row, which the rewrite needs.
  c.ResultsPending = 1;
  c.RowsFetched = 1;

  ASSERT_EQ(Prep(s, update + name, QEL_REQ_EXECDIRECT), 1);
  EXPECT_EQ(CurrentTriple(), kOk);
  char rowid[64];
  // The ROWID literal is built from block, row and file as 8, 4 and 4 hex digits, in that order.
  snprintf(rowid, sizeof rowid, "rowid = '%08x.%04x.%04x'", c.Cda.rid_block, c.Cda.rid_row,
           c.Cda.rid_file);
  EXPECT_EQ(QelSlot(s)->SqlText, "UPDATE t SET b = 99 WHERE " + std::string(rowid));
  EXPECT_EQ(QelSlot(s)->IsUpdate, 1);
  // The rewritten update changes exactly one row: b becomes 99 for a = 2, while row a = 1 keeps
  // its 10.
  ASSERT_EQ(oexec(&QelSlot(s)->Cda), 0);
  EXPECT_EQ(QelSlot(s)->Cda.rpc, 1u);
  EXPECT_EQ(Value("SELECT b FROM t WHERE a = 2"), "99");
  EXPECT_EQ(Value("SELECT b FROM t WHERE a = 1"), "10");

  // The same text again looks at the cursor again: its result is gone.
  c.ResultsPending = 0;
  EXPECT_EQ(Prep(s, update + name, QEL_REQ_EXECDIRECT), 0);
  EXPECT_EQ(CurrentTriple(), (Triple{4, 56, 1023}));
}

TEST_F(Prepare, OpenResultSetRefusesPrepare) {
  int s = Alloc();
  ASSERT_EQ(Prep(s, "SELECT a, b FROM t"), 1);
  OraStmtSlot &slot = *QelSlot(s);
  slot.ResultsPending = 1;
  // A pending result refuses every origin, catalog ones included, with native 3003; the old column
  // count stays, but the slot no longer has its text.
  for (int origin : {QEL_REQ_PREPARE, QEL_REQ_EXECDIRECT, QEL_REQ_TABLES}) {
    EXPECT_EQ(Prep(s, "SELECT c FROM t", origin), 0);
    EXPECT_EQ(CurrentTriple(), (Triple{3, 56, 3003}));
    EXPECT_EQ(slot.NbCols, 2);
    EXPECT_FALSE(slot.HasSqlText);
  }
  // The pending flag is cleared again before the test ends.
  slot.ResultsPending = 0;
}

TEST_F(Prepare, EarlierWarningDoesNotLeak) {
  int s = Alloc();
  // A leftover warning must be cleared both by a successful preparation and by a native-SQL
  // request.
  QelSetError(-3, 7, 0);
  ASSERT_EQ(Prep(s, "SELECT a FROM t"), 1);
  EXPECT_EQ(CurrentTriple(), kOk);
  QelSetError(-3, 7, 0);
  Native("SELECT a FROM t");
  EXPECT_EQ(CurrentTriple(), kOk);
}

// {fn DATABASE()} names the database of the current connection (its
// ORACLE_SID, which the connect sets), also for a text sent again after
// it changed.
TEST_F(Prepare, DatabaseFunctionNamesTheCurrentDatabase) {
  const char *was = getenv("ORACLE_SID");
  const std::string saved = was != nullptr ? was : "";
  int s = Alloc();
  // Escape scanning is switched on so the {fn DATABASE()} escape is translated.
  QelSlot(s)->EscapeScan = 1;
  // FIRSTDB is used again last, so the same text, sent a third time, must pick up the current
  // value rather than one kept from before.
  for (const char *sid : {"FIRSTDB", "SECONDDB", "FIRSTDB"}) {
    setenv("ORACLE_SID", sid, 1);
    ASSERT_EQ(Prep(s, "SELECT {fn DATABASE()} FROM t", QEL_REQ_EXECDIRECT), 1);
    EXPECT_NE(QelSlot(s)->SqlText.find(std::string("'") + sid + "'"), std::string::npos)
        << QelSlot(s)->SqlText;
  }
  // The environment variable is restored, or unset if it was unset, so later tests see the
  // original value.
  if (was != nullptr)
    setenv("ORACLE_SID", saved.c_str(), 1);
  else
    unsetenv("ORACLE_SID");
}

TEST_F(Prepare, NativeSqlRunsNothing) {
  // Native-SQL only translates: the DROP leaves t in place and the INSERT adds no row, as the
  // count of 0 shows.
  Native("DROP TABLE t");
  EXPECT_EQ(CurrentTriple(), kOk);
  Native("INSERT INTO t (a) VALUES (5)");
  EXPECT_EQ(CurrentTriple(), kOk);
  EXPECT_EQ(Value("SELECT count(*) FROM t"), "0");
  // An unknown column is still reported, through the three error globals.
  Native("SELECT nosuch FROM t");
  EXPECT_EQ(QELComponentError, 4);
  EXPECT_EQ(QELODBCError, 31);
  EXPECT_NE(QELNativeError, 0);
}

TEST_F(Prepare, ParseErrorMap) {
  // The index ti on a makes the third case collide with an existing index name.
  ASSERT_EQ(Run("CREATE INDEX ti ON t (a)"), 0);
  struct Case {
    const char *text;
    Triple triple;
  };
  // Each statement maps to its own code with native 0. An existing table or view name gives 49,
  // even with the doubled space; an existing index 51; an unknown index 52; an unknown table 50;
  // an unknown column 54; too many values 18; an unknown verb 31.
  const Case cases[] = {
      {"CREATE TABLE t (x NUMBER)", {4, 49, 0}},
      {"CREATE  VIEW t AS SELECT a FROM t", {4, 49, 0}},
      {"CREATE INDEX ti ON t (b)", {4, 51, 0}},
      {"DROP INDEX nosuch", {4, 52, 0}},
      {"DROP TABLE nosuch", {4, 50, 0}},
      {"INSERT INTO nosuch VALUES (1)", {4, 50, 0}},
      {"UPDATE t SET nosuch = 1", {4, 54, 0}},
      {"INSERT INTO t (a) VALUES (1, 2)", {4, 18, 0}},
      {"FROBNICATE t", {4, 31, 0}},
  };
  int s = Alloc();
  // A two-column preparation is made first so that every failing case can be checked against it.
  ASSERT_EQ(Prep(s, "SELECT a, b FROM t"), 1);
  for (const Case &k : cases) {
    // Under the prepare origin a parse error still returns 1; the failure shows only in the
    // triple.
    EXPECT_EQ(Prep(s, k.text), 1) << k.text;
    EXPECT_EQ(CurrentTriple(), k.triple) << k.text;
    // A failed parse leaves the slot's preparation as it was.
    EXPECT_EQ(QelSlot(s)->NbCols, 2) << k.text;
  }
  // Origins other than 1014 fail and release the text.
  EXPECT_EQ(Prep(s, "SELECT nosuch FROM t", QEL_REQ_EXECDIRECT), 0);
  // A failed exec-direct returns 0, carries the server's error as the native code, and empties the
  // slot's text.
  EXPECT_EQ(CurrentTriple(), (Triple{4, 56, 904}));
  EXPECT_FALSE(QelSlot(s)->HasSqlText);
  EXPECT_TRUE(QelSlot(s)->SqlText.empty());
}

TEST_F(Prepare, DescribeFailureKeepsTheOldDescription) {
  int s = Alloc();
  ASSERT_EQ(Prep(s, "SELECT a, c FROM t"), 1);
  ASSERT_EQ(QelSlot(s)->NbCols, 2);
  // The slot keeps ten column descriptions even for a two-column query.
  EXPECT_EQ(QelSlot(s)->ColDescs.size(), 10u);
  std::string name = QelSlot(s)->ColDescs[1].Name;
  // Unlike the parse errors above, a failed describe under the prepare origin returns 0, and the
  // earlier description, names included, is kept.
  EXPECT_EQ(Prep(s, "SELECT a FROM nosuch"), 0);
  EXPECT_EQ(CurrentTriple(), (Triple{4, 56, 942}));
  EXPECT_EQ(QelSlot(s)->NbCols, 2);
  ASSERT_EQ(QelSlot(s)->ColDescs.size(), 10u);
  EXPECT_EQ(QelSlot(s)->ColDescs[1].Name, name);
}

// A text sent again after DDL changed what it reads is described anew, in
// arrays of the new shape.
TEST_F(Prepare, TextSentAgainAfterDdlIsDescribedAnew) {
  // The first step's last column is the DATE d, with a 7-byte buffer. Adding e VARCHAR2(20) makes
  // 5 columns ending in a 20-byte buffer. After the DROP the text fails. The recreated table has
  // one 5-byte column, and the final repeat must give that same shape again.
  struct Step {
    const char *ddl;
    int columns;
    int lastBufSize;
  } steps[] = {
      {nullptr, 4, 7},        {"ALTER TABLE t ADD (e VARCHAR2(20))", 5, 20},
      {"DROP TABLE t", 0, 0}, {"CREATE TABLE t (a VARCHAR2(5))", 1, 5},
      {nullptr, 1, 5},
  };
  int s = Alloc();
  for (const Step &k : steps) {
    SCOPED_TRACE(k.ddl ? k.ddl : "again");
    if (k.ddl) {
      ASSERT_EQ(Run(k.ddl), 0);
    }
    if (k.columns == 0) {
      EXPECT_EQ(Prep(s, "SELECT * FROM t", QEL_REQ_EXECDIRECT), 0);
      continue;
    }
    ASSERT_EQ(Prep(s, "SELECT * FROM t", QEL_REQ_EXECDIRECT), 1) << CurrentTriple();
    const OraStmtSlot &slot = *QelSlot(s);
    ASSERT_EQ(slot.NbCols, k.columns);
    const OraColDesc &d = slot.ColDescs[k.columns - 1];
    EXPECT_EQ(d.BufSize, k.lastBufSize);
    for (int i = 0; i < k.columns; i++) {
      const OraColDesc &c = slot.ColDescs[i];
      const size_t rows = static_cast<size_t>(slot.RowsPerFetch);
      // A column's buffer is RowsPerFetch times its BufSize, but never smaller than one byte; the
      // length, indicator and return-code arrays hold one entry per fetched row.
      EXPECT_EQ(c.Buffer.size(), std::max<size_t>(rows * c.BufSize, 1)) << i;
      EXPECT_EQ(c.Lengths.size(), rows) << i;
      EXPECT_EQ(c.Indicators.size(), rows) << i;
      EXPECT_EQ(c.RetCodes.size(), rows) << i;
    }
  }
}

// The long column of types (l) and the LONG RAW x are kept in two tables, because an Oracle table
// may hold only one column of the LONG kind.
class TypeMap : public Prepare {
protected:
  void SetUp() override {
    Prepare::SetUp();
    ASSERT_EQ(
        Run("CREATE TABLE types (n3 NUMBER(3), n5 NUMBER(5), n10 NUMBER(10), n11 NUMBER(11), n "
            "NUMBER, "
            "n82 NUMBER(8,2), nneg NUMBER(5,-2), nfrac NUMBER(3,5), f20 FLOAT(20), f49 FLOAT(49), "
            "f126 FLOAT(126), v4000 VARCHAR2(4000), v100 VARCHAR2(100), d DATE, ch CHAR(10), r "
            "RAW(16), "
            "l LONG)"),
        0);
    ASSERT_EQ(Run("CREATE TABLE lr (x LONG RAW)"), 0);
  }
};

TEST_F(TypeMap, Columns) {
  struct Case {
    const char *select;
    int sqlType, wireType, precision, scale, bufSize, extType;
    int hasLong, rows;
  };
  // For each single-column select the case gives the expected type code, wire code, precision,
  // scale, buffer size and external type. A VARCHAR2(4000) gets a 2000-byte buffer, sets HasLong
  // and fetches one row at a time, as LONG and LONG RAW do. All other columns fetch 300 rows.
  const Case cases[] = {
      {"n3", -6, 1, 3, 0, 1, 3, 0, 300},
      {"n5", 5, 2, 5, 0, 2, 3, 0, 300},
      {"n10", 4, 3, 10, 0, 4, 3, 0, 300},
      {"n11", -5, 15, 11, 0, 12, 1, 0, 300},
      {"n", 2, 15, 38, 0, 40, 1, 0, 300},
      {"n82", 2, 15, 8, 2, 10, 1, 0, 300},
      {"nneg", 2, 15, 5, -2, 8, 1, 0, 300},
      {"nfrac", 2, 15, 3, 5, 7, 1, 0, 300},
      {"f20", 7, 4, 7, 0, 4, 4, 0, 300},
      {"f49", 8, 5, 15, 0, 8, 4, 0, 300},
      {"f126", 2, 15, 38, 0, 40, 1, 0, 300},
      {"v4000", 12, 15, 4000, 0, 2000, 1, 1, 1},
      {"v100", 12, 15, 100, 0, 100, 1, 0, 300},
      {"d", 11, 8, 19, 0, 7, 12, 0, 300},
      {"ch", 1, 15, 10, 0, 10, 96, 0, 300},
      {"r", -2, 16, 16, 0, 16, 23, 0, 300},
      {"l", -1, 9, 2147483647, 0, 2004, 94, 1, 1},
      {"x FROM lr --", -4, 10, 2147483647, 0, 2004, 95, 1, 1},
  };
  int s = Alloc();
  for (const Case &k : cases) {
    std::string text = std::string("SELECT ") + k.select + " FROM types";
    ASSERT_EQ(Prep(s, text), 1) << text << " " << CurrentTriple();
    const OraStmtSlot &slot = *QelSlot(s);
    ASSERT_EQ(slot.NbCols, 1) << text;
    const OraColDesc &d = slot.ColDescs[0];
    EXPECT_EQ(d.SqlType, k.sqlType) << text;
    EXPECT_EQ(d.WireType, k.wireType) << text;
    EXPECT_EQ(d.PrecisionSent, k.precision) << text;
    EXPECT_EQ(d.ScaleSent, k.scale) << text;
    EXPECT_EQ(d.BufSize, k.bufSize) << text;
    EXPECT_EQ(d.ExtType, k.extType) << text;
    EXPECT_EQ(slot.HasLong, k.hasLong) << text;
    EXPECT_EQ(slot.RowsPerFetch, k.rows) << text;
    // With a single column the row width is that column's buffer plus one byte, so v100 gives 101.
    EXPECT_EQ(slot.RowWidth, k.bufSize + 1) << text;
    EXPECT_EQ(d.Buffer.size(), static_cast<size_t>(k.rows) * k.bufSize) << text;
    EXPECT_EQ(d.Lengths.size(), static_cast<size_t>(k.rows)) << text;
    EXPECT_EQ(d.Indicators.size(), static_cast<size_t>(k.rows)) << text;
    EXPECT_EQ(d.RetCodes.size(), static_cast<size_t>(k.rows)) << text;
  }
  // The one-row rule of a value longer than its buffer is for statements
  // of the client: a catalog statement keeps its array fetch.
  ASSERT_EQ(Prep(s, "SELECT 1, v4000 FROM types", QEL_REQ_GETTYPEINFO), 1);
  EXPECT_EQ(QelSlot(s)->HasLong, 0);
}

TEST_F(TypeMap, RowsPerFetch) {
  struct Case {
    const char *text;
    int maxRowBlock, maxDataSize, rows;
  };
  // The row width is each buffer plus one byte. n3 with v100 gives 2 + 101 = 103, and 32768 / 103
  // = 318, which is capped at 300. v100 alone gives 5050 / 101 = 50 rows, or 150 / 101 = 1 row. A
  // positive MaxRowBlock sets the count directly (50), still capped at 300, and FOR UPDATE forces
  // 1.
  const Case cases[] = {
      {"SELECT n3, v100 FROM types", 0, 32768, 300}, // 32768 / 103
      {"SELECT v100 FROM types", 0, 5050, 50},
      {"SELECT v100 FROM types", 0, 150, 1},
      {"SELECT v100 FROM types", 50, 32768, 50},
      {"SELECT v100 FROM types", 1000, 32768, 300},
      {"SELECT v100 FROM types FOR UPDATE", 0, 32768, 1},
  };
  int s = Alloc();
  for (const Case &k : cases) {
    // Both limits are globals read at preparation time, so they are set before each Prep.
    MaxRowBlock = k.maxRowBlock;
    MaxDataSize = k.maxDataSize;
    ASSERT_EQ(Prep(s, k.text), 1) << k.text;
    EXPECT_EQ(QelSlot(s)->RowsPerFetch, k.rows) << k.text;
  }
}

TEST_F(TypeMap, ForWordAndNames) {
  struct Case {
    const char *text;
    int forUpdate;
  };
  const Case fors[] = {
      {"SELECT n3 FROM types WHERE ch = 'for '", 0},
      {"SELECT n3 FROM types WHERE ch = \"for \"", 0},
      {"SELECT n3 AS xfor FROM types", 0},
      {"SELECT n3 FROM types FOR UPDATE", 1},
      {"SELECT n3 FROM types\tfor\tUPDATE", 1},
  };
  int s = Alloc();
  for (const Case &k : fors) {
    // The result is not checked here; only the ForUpdate flag is compared.
    Prep(s, k.text);
    EXPECT_EQ(QelSlot(s)->ForUpdate, k.forUpdate) << k.text;
  }

  // With NoLower 0 the name is wrapped in double quotes, and a 79-character alias is cut to 77 so
  // that the quoted name is 79 characters long; with NoLower 1 the name is kept whole and
  // unquoted.
  const std::string alias(79, 'A');
  struct Name {
    int noLower;
    std::string text;
    std::string name;
  };
  const Name names[] = {
      {1, "SELECT n3 FROM types", "N3"},
      {0, "SELECT n3 FROM types", "\"N3\""},
      {1, "SELECT n3 AS " + alias + " FROM types", alias},
      {0, "SELECT n3 AS " + alias + " FROM types", "\"" + alias.substr(0, 77) + "\""},
  };
  for (const Name &k : names) {
    NoLower = k.noLower;
    ASSERT_EQ(Prep(s, k.text), 1) << k.text;
    EXPECT_EQ(std::string(QelSlot(s)->ColDescs[0].Name), k.name) << k.text;
  }
}

TEST_F(Prepare, CatalogColumns) {
  struct Case {
    int origin;
    std::vector<const char *> names;
    std::vector<int> sqlTypes; // with t.a (NUMBER) in every column
    std::vector<int> nullable;
  };
  // V: VARCHAR 12; S5: SMALLINT 5; S10: INTEGER 4; N and d: as described
  // (NUMBER 2); C2: CHAR 1.
  const Case cases[] = {
      {QEL_REQ_TABLES,
       {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE", "REMARKS"},
       {12, 2, 2, 2, 2},
       {1, 1, 1, 1, 1}},
      {QEL_REQ_COLUMNS,
       {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME",
        "PRECISION", "LENGTH", "SCALE", "RADIX", "NULLABLE", "REMARKS"},
       {12, 2, 2, 2, 5, 12, 4, 4, 5, 5, 5, 2},
       {1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1}},
      {QEL_REQ_SPECIALCOLUMNS,
       {"SCOPE", "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME", "PRECISION", "LENGTH", "SCALE",
        "PSEUDO_COLUMN"},
       {5, 2, 5, 12, 4, 4, 5, 5},
       {1, 0, 0, 0, 1, 1, 1, 1}},
      {QEL_REQ_STATISTICS,
       {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "NON_UNIQUE", "INDEX_QUALIFIER",
        "INDEX_NAME", "TYPE", "SEQ_IN_INDEX", "COLUMN_NAME", "COLLATION", "CARDINALITY", "PAGES",
        "FILTER_CONDITION"},
       {12, 2, 12, 5, 12, 12, 5, 5, 12, 1, 4, 4, 12},
       {1, 1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1}},
      {QEL_REQ_GETTYPEINFO,
       {"TYPE_NAME", "DATA_TYPE", "PRECISION", "LITERAL_PREFIX", "LITERAL_SUFFIX", "CREATE_PARAMS",
        "NULLABLE", "CASE_SENSITIVE", "SEARCHABLE", "UNSIGNED_ATTRIBUT", "MONEY", "AUTO_INCREMENT",
        "LOCAL_TYPE_NAME", "MINIMUM_SCALE", "MAXIMUM_SCALE"},
       {12, 5, 4, 12, 12, 12, 5, 5, 5, 5, 5, 5, 12, 5, 5},
       {0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 1}},
      {QEL_REQ_FOREIGNKEYS,
       {"PKTABLE_QUALIFIER", "PKTABLE_OWNER", "PKTABLE_NAME", "PKCOLUMN_NAME", "FKTABLE_QUALIFIER",
        "FKTABLE_OWNER", "FKTABLE_NAME", "FKCOLUMN_NAME", "KEY_SEQ", "UPDATE_RULE", "DELETE_RULE",
        "FK_NAME", "PK_NAME"},
       {12, 2, 12, 2, 12, 2, 12, 2, 5, 5, 5, 2, 2},
       {1, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1}},
      {QEL_REQ_PRIMARYKEYS,
       {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "COLUMN_NAME", "KEY_SEQ", "PK_NAME"},
       {12, 2, 12, 2, 5, 2},
       {1, 1, 0, 0, 0, 1}},
      {QEL_REQ_PROCEDURES,
       {"PROCEDURE_QUALIFIER", "PROCEDURE_OWNER", "PROCEDURE_NAME", "NUM_INPUT_PARAMS",
        "NUM_OUTPUT_PARAMS", "NUM_RESULT_SETS", "REMARKS", "PROCEDURE_TYPE"},
       {12, 2, 12, 5, 5, 5, 2, 5},
       {1, 1, 0, 1, 1, 1, 1, 1}},
      {QEL_REQ_PROCEDURECOLUMNS,
       {"PROCEDURE_QUALIFIER", "PROCEDURE_OWNER", "PROCEDURE_NAME", "COLUMN_NAME", "COLUMN_TYPE",
        "DATA_TYPE", "TYPE_NAME", "PRECISION", "LENGTH", "SCALE", "RADIX", "NULLABLE", "REMARKS"},
       {12, 2, 12, 12, 5, 5, 12, 4, 4, 5, 5, 5, 2},
       {1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1}},
  };
  NoLower = 0; // catalog names are never quoted
  int s = Alloc();
  for (const Case &k : cases) {
    std::string text = "SELECT a";
    // The loop adds names.size() more copies of a, so the query has one column more than the list.
    for (size_t i = 1; i < k.names.size() + 1; i++) text += ", a"; // one column beyond the list
    text += " FROM t";
    ASSERT_EQ(Prep(s, text, k.origin), 1) << k.origin;
    const OraStmtSlot &slot = *QelSlot(s);
    EXPECT_EQ(slot.Origin, k.origin);
    // A catalog origin keeps its text exactly as sent.
    EXPECT_EQ(slot.SqlText, text);
    ASSERT_EQ(slot.NbCols, static_cast<int>(k.names.size()) + 1) << k.origin;
    for (size_t i = 0; i < k.names.size(); i++) {
      EXPECT_STREQ(slot.ColDescs[i].Name, k.names[i]) << k.origin;
      EXPECT_EQ(slot.ColDescs[i].SqlType, k.sqlTypes[i]) << k.origin << " " << k.names[i];
      EXPECT_EQ(slot.ColDescs[i].Nullable, k.nullable[i]) << k.origin << " " << k.names[i];
    }
    EXPECT_STREQ(slot.ColDescs[k.names.size()].Name, "A") << k.origin;
  }
}

TEST_F(Prepare, DescribeRequestClearsTheTriple) {
  int s = Alloc();
  ASSERT_EQ(Prep(s, "SELECT a FROM t"), 1);
  QelSetError(3, 56, 0);
  // A describe request on a valid slot clears the planted triple, while one on a slot number 100
  // past it leaves the triple untouched.
  QelReqDescribeCol(0, s);
  EXPECT_EQ(CurrentTriple(), kOk);
  QelReqDescribeCol(0, s + 100);
  EXPECT_EQ(CurrentTriple(), (Triple{3, 56, 0}));
}

} // namespace
