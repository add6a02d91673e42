// The error module's rules: how a number reads, that every number the
// mapping gives has a text, and which number a SQLite failure becomes in
// each context; and how a declared column type describes.
#include <gtest/gtest.h>

#include "oradict.h"
#include "oraerror.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Walks every five-digit number, 0 through 99999, and compares errorMessage with errorTextOf. A
// number without a text must give the head followed by "message not found". A number with a text
// must give the head followed by that text exactly. For example, 1 gives "ORA-00001: " and then
// its text.
TEST(OraErrors, EveryTextReadsAsOracleWritesIt) {
  int texts = 0;
  for (int code = 0; code <= 99999; ++code) {
    char head[32];
    // %05d pads to five digits, so 942 gives "ORA-00942: ". The head is at most 11 characters plus
    // the terminator, so it fits in 32.
    std::snprintf(head, sizeof head, "ORA-%05d: ", code);
    const char *text = ora::errorTextOf(code);
    std::string m = ora::errorMessage(code);
    if (!text) {
      EXPECT_EQ(m, std::string(head) + "message not found");
      continue;
    }
    ++texts;
    SCOPED_TRACE(m);
    // This is an ASSERT rather than an EXPECT so that an empty text ends the test here. Otherwise
    // the last-character check below would read text[-1].
    ASSERT_GT(std::strlen(text), 0u);
    EXPECT_EQ(m, head + std::string(text));
    EXPECT_EQ(std::strpbrk(text, "\r\n"), nullptr);    // oerhms adds the line end
    // rfind from position 0 matches only at the very start, so this fails just when the text
    // itself begins with "ORA-".
    EXPECT_NE(std::string(text).rfind("ORA-", 0), 0u); // the number is not repeated
    EXPECT_NE(text[std::strlen(text) - 1], ' ');
  }
  // This floor on the count makes a missing or shrunken table fail. Without it, every number would
  // quietly take the not-found branch and still pass.
  EXPECT_GT(texts, 80);
  // SQLite's detail never follows the text; a constraint's name stands
  // where Oracle writes it.
  EXPECT_EQ(ora::errorWithDetail(ora::ErrNoTable, "no such table: X"),
            ora::errorMessage(ora::ErrNoTable));
  // The detail goes inside the parentheses of the constraint text; nothing is appended after the
  // message.
  EXPECT_EQ(ora::errorWithDetail(ora::ErrParentMissing, "SCOTT.FK_DEPTNO"),
            "ORA-02291: integrity constraint (SCOTT.FK_DEPTNO) violated - parent key not found");
  EXPECT_EQ(ora::errorWithDetail(ora::ErrUnique, "SCOTT.PK_EMP"),
            "ORA-00001: unique constraint (SCOTT.PK_EMP) violated");
  // A detail that already reads as an ORA message, or an empty one, is dropped, and the plain
  // message for the number results.
  EXPECT_EQ(ora::errorWithDetail(ora::ErrCheck, "ORA-02290: x"), ora::errorMessage(ora::ErrCheck));
  EXPECT_EQ(ora::errorWithDetail(ora::ErrCheck, ""), ora::errorMessage(ora::ErrCheck));
}

// The same SQLite code can become different Oracle numbers depending on the statement's context.
// For example, NOT NULL under insert gives ErrCannotInsertNull, but under update gives
// ErrCannotUpdateNull. Messages matter too: SQLITE_ERROR with "duplicate column name" gives
// ErrColumnExists under alter but ErrDuplicateColumn elsewhere.
TEST(OraErrors, SqliteFailuresByContext) {
  using ora::SqlAction;
  // The second field of SqlContext is false for every context except dictionary, which pairs it
  // with SqlAction::Other; other is value-initialised. With that flag set, SQLITE_INTERNAL gives
  // ErrRecursive instead of ErrIoWrite, while SQLITE_TOOBIG gives ErrTooLong either way.
  const ora::SqlContext insert{SqlAction::Insert, false}, update{SqlAction::Update, false},
      del{SqlAction::Delete, false}, alter{SqlAction::AlterTable, false}, other{},
      dictionary{SqlAction::Other, true};
  struct Case {
    int code;
    const char *message;
    ora::SqlContext context;
    int want;
  } cases[] = {
      {SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: T.A", insert,
       ora::ErrCannotInsertNull},
      {SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: T.A", update,
       ora::ErrCannotUpdateNull},
      {SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: T.A", dictionary,
       ora::ErrCannotInsertNull},
      {SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed", insert,
       ora::ErrParentMissing},
      {SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed", del, ora::ErrChildFound},
      {SQLITE_ERROR, "duplicate column name: A", alter, ora::ErrColumnExists},
      {SQLITE_ERROR, "duplicate column name: A", other, ora::ErrDuplicateColumn},
      {SQLITE_TOOBIG, "string or blob too big", other, ora::ErrTooLong},
      {SQLITE_TOOBIG, "string or blob too big", dictionary, ora::ErrTooLong},
      {SQLITE_INTERNAL, "what", other, ora::ErrIoWrite},
      {SQLITE_ERROR, "cannot modify V because it is a view", update, ora::ErrViewDml},
      {SQLITE_ERROR, "some message of its own", other, ora::ErrInvalidSql},
      {SQLITE_INTERNAL, "what", dictionary, ora::ErrRecursive},
      {SQLITE_ERROR, "table T has 2 columns but 3 values were supplied", insert,
       ora::ErrTooManyValues},
      {SQLITE_ERROR, "2 values for 3 columns", insert, ora::ErrNotEnoughValues},
      {SQLITE_CONSTRAINT_TRIGGER, "ORA-01438: value larger than specified precision", insert,
       ora::ErrPrecision},
      {SQLITE_ERROR, "no such table: X", dictionary, ora::ErrNoTable},
      {SQLITE_ERROR, "too many attached databases - max 10", other, ora::ErrTooManyLinks},
      {SQLITE_ERROR, "integer overflow", other, ora::ErrNumericOverflow},
      {SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: T.A", insert, ora::ErrUnique},
      {SQLITE_BUSY, "database is locked", other, ora::ErrBusy},
      {SQLITE_PERM, "access permission denied", dictionary, ora::ErrPrivileges},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    int got = ora::errorFromSqlite(dbc::Error{c.code, c.message}, c.context);
    EXPECT_EQ(got, c.want);
    // Each mapped number must also have a text, so errorFromSqlite never returns a number that
    // errorMessage would report as not found.
    EXPECT_NE(ora::errorTextOf(got), nullptr);
  }
}

// Declared types as describe and col$ show them. Oracle's DDL refuses a
// VARCHAR2 without a length; a column SQLite made without one (or without
// any type) describes as the widest VARCHAR2.
TEST(OraTypes, DeclaredTypesDescribe) {
  // hasPrecision and hasScale are separate from the values. NUMBER(*,2) carries precision 38 with
  // hasPrecision false, and FLOAT carries scale -127 with hasScale false. Display follows
  // precision: NUMBER(8,2) shows 10 and NUMBER(5) shows 7, while an unbounded NUMBER shows 40.
  struct Case {
    const char *decl;
    int type, size, display, precision, scale;
    bool hasPrecision, hasScale;
  } cases[] = {
      {"VARCHAR2(30)", ORA_VARCHAR2, 30, 30, 0, 0, false, false},
      {"varchar2", ORA_VARCHAR2, 4000, 4000, 0, 0, false, false},
      {"", ORA_VARCHAR2, 4000, 4000, 0, 0, false, false},
      {"TEXT", ORA_VARCHAR2, 4000, 4000, 0, 0, false, false},
      {"CHAR", ORA_CHAR, 1, 1, 0, 0, false, false},
      {"CHAR(10)", ORA_CHAR, 10, 10, 0, 0, false, false},
      {"NUMBER", ORA_NUMBER, 22, 40, 0, 0, false, false},
      {"NUMBER(8,2)", ORA_NUMBER, 22, 10, 8, 2, true, true},
      {"number( 5 )", ORA_NUMBER, 22, 7, 5, 0, true, true},
      {"NUMBER(*,2)", ORA_NUMBER, 22, 40, 38, 2, false, true},
      {"NUM", ORA_NUMBER, 22, 40, 0, 0, false, false},
      {"INTEGER", ORA_NUMBER, 22, 40, 38, 0, false, true},
      {"FLOAT", ORA_NUMBER, 22, 128, 126, -127, true, false},
      {"FLOAT(10)", ORA_NUMBER, 22, 12, 10, -127, true, false},
      {"REAL", ORA_NUMBER, 22, 65, 63, -127, true, false},
      {"DATE", ORA_DATE, 7, 9, 0, 0, false, false},
      {"LONG", ORA_LONG, 0, 0, 0, 0, false, false},
      {"CLOB", ORA_LONG, 0, 0, 0, 0, false, false},
      {"LONG  RAW", ORA_LONGRAW, 0, 0, 0, 0, false, false},
      {"RAW", ORA_RAW, 1, 1, 0, 0, false, false},
      {"RAW(16)", ORA_RAW, 16, 16, 0, 0, false, false},
      {"ROWID", ORA_ROWID, 18, 18, 0, 0, false, false},
      {"MLSLABEL", ORA_MLSLABEL, 255, 255, 0, 0, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.decl);
    // As "varchar2", "number( 5 )" and "LONG  RAW" show, the declaration is read in any case and
    // with extra spaces.
    OraColumnDesc t = OraTypeFromDecl(c.decl);
    EXPECT_EQ(t.type, c.type);
    EXPECT_EQ(t.size, c.size);
    EXPECT_EQ(t.display, c.display);
    EXPECT_EQ(t.precision, c.precision);
    EXPECT_EQ(t.scale, c.scale);
    EXPECT_EQ(t.hasPrecision, c.hasPrecision);
    EXPECT_EQ(t.hasScale, c.hasScale);
    // Every declaration, whatever its type, describes as a nullable column.
    EXPECT_EQ(t.nullok, 1);
  }
}

} // namespace
