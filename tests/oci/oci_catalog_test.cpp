// The Oracle agent's own statements through the Oracle calls, on the
// dictionary tests' schema: the interactive test's listing and the texts
// the dialect translation writes. (The catalog texts in every form run
// through the calls in the dictionary tests' catalog suite, built into
// this program with the fixture of ocidict_fixture.h.)
#include "ocidict_fixture.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <vector>

namespace {

// The schema's template, made once per test run (CTest's set-up test, left
// out of the tests it lists).
TEST(Template, Make) { EXPECT_EQ(zortest::MakeTemplate(OciDictTemplate, OciDictMake), ""); }

// Adds nothing to OraDict; the tests reach the fixture's connection through c, whose lda every
// Oracle call here takes and whose One and Run give answers and return codes.
class OciAgentTexts : public OraDict {};

// The interactive test's listing: a deferred parse, a 30-byte text and a
// 4-byte integer defined, the first row by oexfet, the others by ofetch.
TEST_F(OciAgentTexts, DictionaryListing) {
  OraCda c{};
  char name[30] = {};
  int32_t number = 0;
  // The cursor is opened on the fixture's login area, and every later call in the listing works
  // through this one cursor until oclose.
  ASSERT_EQ(oopen(&c, &this->c->lda, nullptr, -1, -1, nullptr, -1), 0);
  // The parse is deferred, so a fault in the text would only show when oexfet runs it.
  ASSERT_EQ(oparse(&c, "SELECT name, obj# FROM sys.obj$", -1, 1, 2), 0);
  // Column 1 lands in name as a null-terminated string of at most 30 bytes, which lets the map key
  // below read name as a C string.
  ASSERT_EQ(odefin(&c, 1, reinterpret_cast<uint8_t *>(name), sizeof name, ORA_EXT_STRING, -1,
                   nullptr, nullptr, -1, -1, nullptr, nullptr),
            0);
  // Column 2 lands in number as a 4-byte integer; sizeof number is 4 because it is an int32_t.
  ASSERT_EQ(odefin(&c, 2, reinterpret_cast<uint8_t *>(&number), sizeof number, ORA_EXT_INTEGER, -1,
                   nullptr, nullptr, -1, -1, nullptr, nullptr),
            0);
  // oexfet runs the statement and fetches the first row in one call, so name and number already
  // hold row one before the loop starts.
  ASSERT_EQ(oexfet(&c, 1, 0, 0), 0);
  std::map<std::string, int32_t> listed;
  int rc = 0;
  // Each pass records the row in the buffers and only then fetches the next, so the row oexfet
  // brought is not lost. The cap of 10000 ends the loop even if ofetch never stops returning 0.
  for (int n = 0; rc == 0 && n < 10000; n++) {
    // A name met twice overwrites its entry with the later number, so listed holds one entry per
    // distinct name.
    listed[name] = number;
    EXPECT_GT(number, 0) << name;
    rc = ofetch(&c);
  }
  // The listing must end on no-data, both as the return code and in the cursor's rc field; any
  // other error fails here.
  EXPECT_EQ(rc, ora::ErrNoData);
  EXPECT_EQ(c.rc, ora::ErrNoData);
  EXPECT_EQ(oclose(&c), 0);
  // More than 20 distinct names must have come back.
  EXPECT_GT(listed.size(), 20u);
  // count on a map is 0 or 1, so this checks that each of these names was listed.
  for (const char *o : {"EMP", "DEPT", "EMP_V", "EMPLOYEES", "PK_EMP", "PAYROLL", "OBJ$", "DUAL"})
    EXPECT_EQ(listed.count(o), 1u) << o;
  // The layer's own triggers are no objects of the dictionary.
  EXPECT_EQ(this->c->One("SELECT count(*) FROM sys.trigger$"), "0");
  // No dictionary object may carry the ora$ prefix in either letter case.
  EXPECT_EQ(
      this->c->One("SELECT count(*) FROM sys.obj$ WHERE name LIKE 'ora$%' OR name LIKE 'ORA$%'"),
      "0");
}

// One case of the translation's golden file.
struct Golden {
  // name is the case's title from its name line; out is the text between the first and the last
  // '|' of its out line, with the escapes undone.
  std::string name, out;
  // Set when the status line contains the word refused anywhere.
  bool refused = false;
};

// Reads the golden file as records separated by blank lines; each record gives one Golden from its
// name, status and out lines, and lines of any other form are ignored.
std::vector<Golden> goldenCases() {
  std::vector<Golden> cases;
  std::ifstream in(ORACLE_GOLDEN);
  // EXPECT rather than ASSERT because the function returns a value; an unreadable file yields no
  // cases, and the count check at the end of the test then fails.
  EXPECT_TRUE(in.good()) << ORACLE_GOLDEN;
  Golden cur;
  // A record without a name is dropped, so runs of blank lines add nothing; cur is reset either
  // way for the next record.
  auto flush = [&] {
    if (!cur.name.empty()) cases.push_back(cur);
    cur = Golden();
  };
  // Undoes the file's escapes: "a<TAB>b" becomes "a", a tab, "b". Each replacement searches again
  // from the start, which ends because no replacement text contains '<'.
  auto unescape = [](std::string s) {
    for (auto [from, to] : {std::pair{"<TAB>", "\t"}, {"<LF>", "\n"}, {"<CR>", "\r"}})
      for (size_t p; (p = s.find(from)) != std::string::npos;)
        s.replace(p, std::string(from).size(), to);
    return s;
  };
  // rfind(prefix, 0) == 0 tests that the line starts with the prefix. The name starts at the first
  // non-blank after "name:", five characters in.
  for (std::string line; std::getline(in, line);) {
    // A blank line closes the current record.
    if (line.empty())
      flush();
    else if (line.rfind("name:", 0) == 0)
      cur.name = line.substr(line.find_first_not_of(' ', 5));
    else if (line.rfind("status:", 0) == 0)
      cur.refused = line.find("refused") != std::string::npos;
    else if (line.rfind("out:", 0) == 0 && line.find('|') != line.rfind('|'))
      cur.out = unescape(line.substr(line.find('|') + 1, line.rfind('|') - line.find('|') - 1));
  }
  // The last record may have no blank line after it, so it is flushed here.
  flush();
  return cases;
}

// Logs on as a new user, builds the tables the golden outputs name, runs every golden case that is
// a statement or an expression and checks its return code, then checks that outer joins in the (+)
// form keep unmatched rows.
TEST_F(OciAgentTexts, TranslatedStatementsRun) {
  OciConn &g = *c;
  ASSERT_EQ(g.Logon("system", "manager"), 0);
  ASSERT_EQ(g.Run("CREATE USER golden IDENTIFIED BY gold"), 0);
  // The tables and rows below are made under the new login.
  ASSERT_EQ(g.Logon("golden", "gold"), 0);
  // Columns are named for what the translated texts refer to, including the quoted names "a?" and
  // "Dept". Table a has rows x = 1 and 2 and b has only x = 1, which the join checks at the end
  // rely on; t gets one row so each expression yields one row.
  static const char *tables[] = {
      "CREATE TABLE t (a NUMBER, b NUMBER, c VARCHAR2(10), d DATE, e NUMBER, x NUMBER, y NUMBER, "
      "id NUMBER, "
      "z NUMBER, current NUMBER, name VARCHAR2(20), col VARCHAR2(20), s VARCHAR2(20), \"a?\" "
      "NUMBER, a_into NUMBER)",
      "CREATE TABLE a (a NUMBER, x NUMBER, y NUMBER, z NUMBER, k NUMBER, n VARCHAR2(10), b NUMBER)",
      "CREATE TABLE b (x NUMBER, y NUMBER, k NUMBER, d DATE)",
      "CREATE TABLE c (x NUMBER, y NUMBER)",
      "CREATE TABLE d (y NUMBER)",
      "CREATE TABLE t1 (x NUMBER)",
      "CREATE TABLE t2 (x NUMBER)",
      "CREATE TABLE emp (deptno NUMBER, sal NUMBER, loc VARCHAR2(10), x NUMBER, y VARCHAR2(10))",
      "CREATE TABLE dept (deptno NUMBER, dept_no NUMBER, sal NUMBER, loc VARCHAR2(10), x NUMBER, y "
      "VARCHAR2(10))",
      "CREATE TABLE sales_order (dept_no NUMBER)",
      "CREATE TABLE \"Dept\" (deptno NUMBER, x NUMBER)",
      "INSERT INTO t (a, b, c, d, x, y, name, col, s) VALUES (1, 2, 'c', Sysdate, 1, 1, 'n', 'x', "
      "'s,t')",
      "INSERT INTO a (x, y, z, k, n) VALUES (1, 1, 1, 1, 'ORDER BY')",
      "INSERT INTO a (x, y, z, k, n) VALUES (2, 2, 2, 2, 'x')",
      "INSERT INTO b (x, y, k, d) VALUES (1, 1, 1, To_Date('1996-02-01', 'YYYY-MM-DD'))",
  };
  // ASSERT stops the test at the first statement that fails, since every later case needs these
  // tables.
  for (const char *sql : tables) ASSERT_EQ(g.Run(sql), 0) << sql;
  // Every case of the golden file, by name: what its output is and what
  // running it gives. Texts fail as they fail on Oracle: escapes left
  // untranslated, names the statement does not have, calls of undefined
  // routines, PL/SQL, a value count that does not fit the table, texts
  // that are no dates.
  enum Kind {
    Statement,  // run as it is
    Expression, // run as SELECT <text> FROM t
    Plsql,      // a block: refused, there is no PL/SQL
    Piece,      // a piece of a statement: not run
    Refused,    // the translation refuses it: nothing to run
  };
  struct Expect {
    // Must equal a golden case's name exactly.
    const char *name;
    Kind kind;
    // The return code expected from Run: 0 for success, else an ora error constant or a bare
    // Oracle error number.
    int result;
  };
  // One entry per golden case; the test fails on a golden case missing here, on a name listed
  // twice, and when the counts differ.
  static const Expect expected[] = {
      {"marker outside quotes numbered, inside kept", Statement, 0},
      {"tab and line ends become spaces outside quotes only", Statement, 0},
      {"leading blanks dropped", Statement, 0},
      {"markers in double quotes kept", Statement, 0},
      {"markers inside clauses share the numbering", Statement, ora::ErrNotEnoughValues},
      {"no-scan leaves clauses but numbers markers", Statement, ora::ErrInvalidChar},
      {"no-scan does not count outer joins", Statement, 903},
      {"line comment keeps its line end", Statement, 0},
      {"markers and quotes inside comments are not touched", Statement, 0},
      {"INTO inside a comment is no select-into", Statement, 0},
      {"with no-scan the long form is a comment", Statement, 0},
      {"line ends in a long opening left as written become spaces", Statement, ora::ErrInvalidSql},
      {"long-form clause with a comment on the same line", Statement, 0},
      {"date clause", Expression, 0},
      {"date clause in the long form with blanks around every part", Expression, 0},
      {"long form keywords in any case", Statement, 0},
      {"timestamp clause", Expression, 0},
      {"blank before the end mark stays before the comma", Expression, 0},
      {"time clause", Statement, 0},
      {"date clause with a marker body", Expression, 0},
      {"marker in quotes inside a clause body is copied", Expression, 1858},
      {"keyword case does not matter", Piece, 0},
      {"misspelt date keyword stays", Piece, 0},
      {"unknown clause stays", Piece, 0},
      {"unterminated clause stays and the scan goes on", Piece, 0},
      {"escape character clause", Statement, 0},
      {"escape keyword needs a blank or quote behind it", Piece, 0},
      {"call at the start becomes a block", Plsql, ora::ErrPlsql},
      {"call with a result at the start becomes a select", Statement, ora::ErrInvalidColumn},
      {"call elsewhere is only the call", Piece, 0},
      {"call with a result elsewhere is only the call", Piece, 0},
      {"blanks after ?= allowed", Statement, ora::ErrInvalidColumn},
      {"group number dropped", Plsql, ora::ErrPlsql},
      {"group number in quotes kept", Plsql, ora::ErrPlsql},
      {"second semicolon after the group number kept", Plsql, ora::ErrPlsql},
      {"call without a blank is not translated", Piece, 0},
      {"empty call away from the start is not translated", Piece, 0},
      {"empty call at the start gives an empty block", Plsql, ora::ErrPlsql},
      {"? must be directly followed by =", Piece, 0},
      {"procedure text keeps tabs and a brace inside quotes", Plsql, ora::ErrPlsql},
      {"upper case", Expression, 0},
      {"name in any case, blanks before the parenthesis, argument trimmed", Expression, 0},
      {"locate swaps its arguments", Expression, 0},
      {"nested clause and marker as arguments", Expression, 0},
      {"database without ORACLE_SID", Statement, 0},
      {"database reads ORACLE_SID", Statement, 0},
      {"database value is quoted safely and never formatted", Statement, 0},
      {"convert to varchar", Expression, 0},
      {"convert target in any case", Expression, 1840},
      {"convert targets", Piece, 0},
      {"convert with one argument is not translated", Piece, 0},
      {"convert to an unknown target is not translated", Piece, 0},
      {"second", Expression, 0},
      {"missing argument closes the call once", Expression, ora::ErrInvalidSql},
      {"no parenthesis is not translated", Piece, 0},
      {"unclosed argument list is not translated", Piece, 0},
      {"comma in quotes does not split", Expression, 0},
      {"comma in parentheses does not split", Expression, 0},
      {"surplus argument appended", Piece, 0},
      {"right uses its second argument twice", Expression, 0},
      {"pi and a surplus argument", Piece, 0},
      {"now", Expression, 0},
      {"unknown function name", Expression, ora::ErrInvalidSql},
      {"marker inside a longer argument is numbered", Expression, 0},
      {"clause behind other text in an argument is translated", Expression, 0},
      {"failed nested clause stays in the argument", Expression, ora::ErrInvalidChar},
      {"string functions", Piece, 0},
      {"string functions with several arguments", Piece, 0},
      {"numeric functions", Piece, 0},
      {"numeric functions with two arguments and angles", Piece, 0},
      {"date functions", Piece, 0},
      {"more date functions", Piece, 0},
      {"clause at the start of a query keeps the query kind", Statement, 0},
      {"left join with WHERE and ORDER BY", Statement, 0},
      {"left join without WHERE", Statement, 0},
      {"right join marks the left table", Statement, 0},
      {"bare OUTER JOIN counts as LEFT", Statement, 0},
      {"nested join lists every table once", Statement, 0},
      {"table already in the FROM list is listed once", Statement, 0},
      {"escape whose tables are all listed disappears with its comma", Statement, 0},
      {"OJ keyword in any case", Statement, 0},
      {"LEFT JOIN without OUTER stays", Statement, 903},
      {"missing ON stays", Statement, 903},
      {"missing end mark stays", Statement, 903},
      {"optional table that is no reference stays", Statement, 903},
      {"alias and table name both marked", Statement, 1468},
      {"owner prefix marked behind the column", Statement, ora::ErrInvalidColumn},
      {"quoted optional table matches only the same quoted name", Statement, ora::ErrInvalidColumn},
      {"blanks around the dot are closed up", Statement, 0},
      {"parenthesised WHERE group gains one blank", Statement, 0},
      {"sub-select in WHERE rewritten inside its parentheses", Statement, ora::ErrAmbiguous},
      {"sub-select with its own WHERE", Statement, 0},
      {"GROUP BY tail kept behind the new WHERE", Statement, 0},
      {"FOR UPDATE tail after WHERE", Statement, 0},
      {"long form outer join in any letter case", Statement, 0},
      {"words with underscores are single words", Statement, 0},
      {"column name ends before an operator", Statement, 0},
      {"names in single-quoted literals are not marked", Statement, 0},
      {"a bare name keeps the blanks behind it", Statement, 0},
      {"keywords in quotes and longer words do not split", Statement, 0},
      {"markers and clauses inside the escape are translated first", Statement, 0},
      {"WHERE ending in a line comment keeps the join condition out of it", Statement, 0},
      {"lower-case select is a query", Statement, 0},
      {"select into", Statement, ora::ErrInvalidSql},
      {"tab after SELECT still a query", Statement, 0},
      {"star behind SELECT is a query", Statement, 0},
      {"text without a space is no query", Statement, 0},
      {"INTO in quotes does not count", Statement, 0},
      {"word ending in into does not count", Statement, 0},
      {"insert", Statement, ora::ErrNotEnoughValues},
      {"update", Statement, 0},
      {"current of a known cursor becomes a row id", Statement, 0},
      {"text after the cursor name kept", Statement, 0},
      {"unknown cursor refused", Refused, 0},
      {"cursor names compare with case", Refused, 0},
      {"WHERE without CURRENT OF is an ordinary statement", Statement, 0},
      {"CURRENT OF in quotes is not positioned", Statement, 0},
  };
  // emplace reports false for a name already present, which flags a duplicate.
  std::map<std::string, const Expect *> byName;
  for (const Expect &e : expected)
    EXPECT_TRUE(byName.emplace(e.name, &e).second) << "listed twice: " << e.name;
  // Counts the golden cases that found an expectation.
  size_t seen = 0;
  for (const Golden &k : goldenCases()) {
    // A golden case without an entry fails and is skipped, so the remaining cases still run.
    auto it = byName.find(k.name);
    if (it == byName.end()) {
      ADD_FAILURE() << "golden case without an expectation: " << k.name;
      continue;
    }
    seen++;
    const Expect &e = *it->second;
    // The file's status must agree with the table: refused exactly when the kind is Refused.
    EXPECT_EQ(k.refused, e.kind == Refused) << k.name;
    // Refused cases have no text and pieces are not whole statements, so neither is run.
    if (e.kind == Refused || e.kind == Piece) continue;
    // No blanks are added around out when it is wrapped in SELECT ... FROM t.
    std::string sql = e.kind == Expression ? "SELECT" + k.out + "FROM t" : k.out;
    // Markers: dates where a date is converted, else numbers.
    std::vector<std::string> binds;
    // Markers are numbered :1, :2 and so on; the loop stops at the first number not found, so "x =
    // :1 AND y = :2" gets two binds.
    for (int m = 1; sql.find(":" + std::to_string(m)) != std::string::npos; m++) {
      size_t at = sql.find(":" + std::to_string(m));
      // A marker straight after "To_Date( ", nine characters, gets a date text and any other gets
      // "1"; at >= 9 keeps compare from starting before the text.
      binds.push_back(at >= 9 && sql.compare(at - 9, 9, "To_Date( ") == 0 ? "1996-01-01" : "1");
    }
    // Only the return code is checked; the rows are fetched but not looked at.
    Rows r;
    EXPECT_EQ(g.Run(sql, &r, nullptr, binds), e.result) << k.name << "\n" << sql;
  }
  // The number of golden cases matched must equal the number of expectations.
  EXPECT_EQ(seen, std::size(expected));
  // Outer joins keep the unmatched rows, with NULLs for the optional table.
  struct Join {
    const char *sql;
    // Rows as text, with <null> for a NULL column.
    Rows want;
  } joins[] = {
      {"SELECT a.x, b.x FROM a, b WHERE (a.x = b.x(+)) ORDER BY 1", {{"1", "1"}, {"2", "<null>"}}},
      {"SELECT a.x, b.x FROM a, b WHERE (a.x(+) = b.x) ORDER BY 1", {{"1", "1"}}},
      {"SELECT a.x, b.k, c.x FROM a, b, c WHERE (a.y = b.y(+)) AND (b.x = c.x(+)) ORDER BY 1",
       {{"1", "1", "<null>"}, {"2", "<null>", "<null>"}}},
      {"SELECT a.x, b.d FROM a, b WHERE (a.x = b.x(+) AND b.d(+) >  To_Date( '1996-01-01', "
       "'YYYY-MM-DD' )) "
       "ORDER BY 1",
       {{"1", "01-FEB-96"}, {"2", "<null>"}}},
      {"SELECT a.x FROM a WHERE EXISTS (SELECT 1  FROM t, b  WHERE ( t.x = a.x) AND (t.x = b.x(+)) "
       ")",
       {{"1"}}},
      {"SELECT a.x FROM a WHERE a.x IN (SELECT a2.x FROM a a2, b WHERE a2.x = b.x(+) AND b.x IS "
       "NULL)",
       {{"2"}}},
  };
  // With a = {1, 2} and b = {1}: b optional keeps a.x = 2 with a NULL; a optional keeps only b's
  // row; c is empty, so every c.x is NULL.
  for (const Join &j : joins) {
    Rows r;
    EXPECT_EQ(g.Run(j.sql, &r), 0) << j.sql;
    // ORDER BY fixes the row order, so the rows compare in sequence.
    EXPECT_EQ(r, j.want) << j.sql;
  }
  // orol rolls back the open transaction on the test's login and must return 0.
  EXPECT_EQ(orol(&g.lda), 0);
}

} // namespace
