// Expressions computed as Oracle computes them: precedence of signs,
// products, sums and concatenation; NOT over arithmetic; CASE and CAST as
// operands; aggregates inside them; how they describe; how malformed ones
// are refused.
#include "../common/expression_cases.h"
#include "fixture.h"

namespace {

using V = std::vector<std::string>;

// Texts SQLite writes, and the dialect's own function names: never part of
// a message a client reads.
void ExpectOracleWords(const std::string &m) {
  // Each fragment is searched for anywhere in the text, so a message passes only if it holds none
  // of them. Callers pass only the part before " [", because when prepare fails the fixture
  // appends the adapted SQL there, and that SQL may hold the dialect's own names.
  for (const char *x : {"syntax error", "near \"", "incomplete input", "unrecognized token",
                        "stack overflow", "ora_", "row_number", "sqlite"})
    EXPECT_EQ(m.find(x), std::string::npos) << m;
}

// Rows of the shared table with no Oracle value are skipped. Each other row runs as a one-row
// select from dual, and its first column is compared as text.
TEST_F(OraDict, SharedExpressionTableGivesOracleValues) {
  for (const exprcases::Case &k : exprcases::kCases) {
    if (!k.oracle) continue;
    std::string sql = std::string("SELECT ") + k.expr + " FROM dual";
    Rows r;
    std::string m;
    // c->last is set only after OraAdapt succeeds, so when adapting fails the printed last.sql
    // belongs to an earlier statement.
    ASSERT_EQ(c->Run(sql, &r, &m), 0) << sql << "\n" << m << "\n" << c->last.sql;
    ASSERT_EQ(r.size(), 1u) << sql;
    // The table writes an expected SQL NULL as the word NULL, while Run renders a NULL column as
    // "<null>". Every other value is compared as written.
    std::string want = k.oracle == std::string("NULL") ? "<null>" : k.oracle;
    EXPECT_EQ(r[0][0], want) << sql << "\n" << c->last.sql;
  }
}

TEST_F(OraDict, ArithmeticFollowsOraclePrecedence) {
  struct Case {
    const char *sql;
    V want; // the first column of each row
  };
  // Only the first column of each row is compared, so the second column of the 10 / 4 * 2 case
  // goes unchecked. Left to right, both orders give 5: 2.5 * 2 and 20 / 4. A want of {"<null>"}
  // marks a statement that must fail; those are checked after the loop.
  const Case cases[] = {
      // "||" stands level with binary "+" and "-", left to right.
      {"SELECT 1 + 2 || 'a' FROM dual", {"3a"}},
      {"SELECT 'a' || - 1 || 2 * - 3 FROM dual", {"a-1-6"}},
      {"SELECT 'n' || 3 - 1 FROM dual", {"<null>"}}, // ('n' || 3) - 1 fails: see below
      // Signs on names, calls and groups.
      {"SELECT - sal * - 2 + - comm FROM emp WHERE empno = 7499", {"2900"}},
      {"SELECT - ( sal + 1 ) * 2 FROM emp WHERE empno = 7839", {"-10002"}},
      {"SELECT - Mod(7, 4) * - - 2 - + 1 FROM dual", {"-7"}},
      {"SELECT 10 / 4 * 2, 2 * 10 / 4 FROM dual", {"5"}},
      {"SELECT To_Date('1996-02-28', 'YYYY-MM-DD') + 1 * 2 - - 1 FROM dual",
       {"1996-03-02 00:00:00"}},
      // NOT applies to the condition, never to an operand.
      {"SELECT count(*) FROM emp WHERE NOT ( sal ) + 35 IS NOT NULL", {"0"}},
      {"SELECT count(*) FROM emp WHERE NOT ( comm ) + 35 IS NOT NULL", {"2"}},
      {"SELECT count(*) FROM emp WHERE NOT - sal * 2 < - 4000", {"1"}},
      {"SELECT ename FROM emp WHERE NOT (mgr) - 7566 = 0 AND NOT mgr IS NULL", {"JONES"}},
      // AND inside CASE belongs to it, not to the WHERE clause.
      {"SELECT count(*) FROM emp WHERE CASE WHEN sal > 2000 AND comm IS NULL THEN - 1 END * - 1 = "
       "1 AND deptno BETWEEN 10 AND 20",
       {"2"}},
      // Every clause reads expressions alike.
      {"SELECT deptno FROM emp GROUP BY deptno HAVING - sum(sal) * - 1 > 2000 ORDER BY - deptno",
       {"20", "10"}},
      {"SELECT ename FROM emp WHERE sal BETWEEN - 1 * - 2000 AND 6000 - 1 ORDER BY 1",
       {"JONES", "KING"}},
      {"SELECT ename FROM emp WHERE deptno IN (- 10 + 30, 5 * - - 2) ORDER BY 1",
       {"JONES", "KING"}},
      {"SELECT ename FROM emp ORDER BY - sal * - 1 DESC", {"KING", "JONES", "ALLEN"}},
      // Aggregates in CASE, CASE in aggregates.
      {"SELECT CASE WHEN count(*) * - 1 < - 2 THEN - max(sal) END FROM emp", {"-5000"}},
      {"SELECT sum(CASE WHEN sal > 2000 THEN - 1 ELSE 1 END * 10) FROM emp", {"-10"}},
      {"SELECT CASE - count(*) WHEN - 3 THEN 'three' END FROM emp", {"three"}},
      // The examples of the report that found the faults.
      {"SELECT - 44 / CAST( CASE 17 WHEN 58 THEN 1 ELSE - COUNT(*) * 15 END AS INTEGER) FROM DUAL",
       {"2.93333333333333333333333333333333333333"}},
      {"SELECT 25 * COUNT(*) + - ( CASE CAST(38 AS REAL) WHEN 3 THEN NULL ELSE 14 END ) AS c1, "
       "- 31 AS c0 FROM DUAL",
       {"11"}},
      // Sub-selects are operands.
      {"SELECT - (SELECT max(sal) FROM emp) / - 2 + 1 FROM dual", {"2501"}},
  };
  for (const Case &k : cases) {
    // These are placeholders for statements that must fail. Running them here would trip the
    // ASSERT on their nonzero return.
    if (k.want == V{"<null>"}) continue;
    Rows r;
    std::string m;
    ASSERT_EQ(c->Run(k.sql, &r, &m), 0) << k.sql << "\n" << m << "\n" << c->last.sql;
    V got;
    // at(0) throws rather than reading past an empty row.
    for (const auto &row : r) got.push_back(row.at(0));
    EXPECT_EQ(got, k.want) << k.sql << "\n" << c->last.sql;
  }
  // 'n' || 3 binds first and gives 'n3'. Subtracting 1 from it cannot convert, so the result is
  // error 1722 rather than a value.
  EXPECT_EQ(c->Run("SELECT 'n' || 3 - 1 FROM dual"), 1722);
  // Likewise this reads as ('a' || 1) + 2, that is 'a1' + 2, which cannot convert either.
  EXPECT_EQ(c->Run("SELECT 'a' || 1 + 2 FROM dual"), 1722);
  // Writes compute alike.
  ASSERT_EQ(c->Run("UPDATE emp SET sal = - sal * - 2 - 1 WHERE empno = 7499"), 0);
  // With sal 1600, the UPDATE computes (-1600) * (-2) - 1 = 3199, following the same precedence
  // the SELECTs follow.
  EXPECT_EQ(c->One("SELECT sal FROM emp WHERE empno = 7499"), "3199");
}

TEST_F(OraDict, CastConvertsAndDescribesAsItsType) {
  struct Case {
    const char *expr;
    const char *want;
    int type, precision, scale;
  };
  // INTEGER, INT and SMALLINT describe as NUMBER(38,0) and round halves away from zero: 2.5 to 3,
  // -2.5 to -3. Once a cast feeds further arithmetic, or NUMBER has no precision, the column
  // describes with precision 0. NUMBER(4,-2) rounds to hundreds, so 1250 becomes 1300. Casts to
  // text describe as VARCHAR2 with precision 0.
  const Case cases[] = {
      {"CAST(2.5 AS INTEGER)", "3", ORA_NUMBER, 38, 0},
      {"CAST(-2.5 AS INT)", "-3", ORA_NUMBER, 38, 0},
      {"CAST(2.4 AS SMALLINT)", "2", ORA_NUMBER, 38, 0},
      {"CAST('12' AS INTEGER) + 1", "13", ORA_NUMBER, 0, 0},
      {"CAST(2.675 AS NUMBER(5,2))", "2.68", ORA_NUMBER, 5, 2},
      {"CAST(2.449 AS NUMBER(3,1))", "2.4", ORA_NUMBER, 3, 1},
      {"CAST(123.45 AS NUMBER(3))", "123", ORA_NUMBER, 3, 0},
      {"CAST(1250 AS NUMBER(4,-2))", "1300", ORA_NUMBER, 4, -2},
      {"CAST('7.25' AS NUMBER)", "7.25", ORA_NUMBER, 0, 0},
      {"CAST(38 AS REAL) / 4", "9.5", ORA_NUMBER, 0, 0},
      {"CAST(NULL AS INTEGER)", "<null>", ORA_NUMBER, 38, 0},
      {"CAST(0.5 AS VARCHAR2(10))", ".5", ORA_VARCHAR2, 0, 0},
      {"CAST(5 AS CHAR(3)) || 'x'", "5x", ORA_VARCHAR2, 0, 0},
      {"CAST(sal AS INTEGER) FROM emp WHERE empno = 7839 --", "5000", ORA_NUMBER, 38, 0},
      {"CAST(hiredate AS DATE) FROM emp WHERE empno = 7839 --", "1981-11-17 00:00:00", ORA_DATE, 0,
       0},
  };
  for (const Case &k : cases) {
    // Cases ending in "--" carry their own FROM clause. The appended " FROM dual" becomes an SQL
    // comment.
    std::string sql = std::string("SELECT ") + k.expr + " FROM dual";
    Rows r;
    std::string m;
    ASSERT_EQ(c->Run(sql, &r, &m), 0) << sql << "\n" << m << "\n" << c->last.sql;
    ASSERT_EQ(r.size(), 1u) << sql;
    EXPECT_EQ(r[0][0], k.want) << sql << "\n" << c->last.sql;
    // Run refills descs only for statements adapted as queries. One entry is expected per selected
    // column.
    ASSERT_EQ(c->descs.size(), 1u) << sql;
    EXPECT_EQ(c->descs[0].type, k.type) << sql;
    EXPECT_EQ(c->descs[0].precision, k.precision) << sql;
    EXPECT_EQ(c->descs[0].scale, k.scale) << sql;
  }
  // 1234 has four integer digits and cannot fit NUMBER(3), giving 1438. 'x' is no number, giving
  // 1722.
  EXPECT_EQ(c->Run("SELECT CAST(1234 AS NUMBER(3)) FROM dual"), 1438);
  EXPECT_EQ(c->Run("SELECT CAST('x' AS INTEGER) FROM dual"), 1722);
}

TEST_F(OraDict, ExpressionsDescribeAsOracleDoes) {
  // Only the descriptions are checked. Grouping by hiredate and sal lets count(*) share the select
  // list with those columns.
  c->Query("SELECT CASE 85 WHEN 14 THEN 38 WHEN count(*) THEN NULL ELSE 25 END, "
           "CASE WHEN 1 = 1 THEN 'ab' ELSE 'abcd' END, CASE WHEN 1 = 0 THEN NULL END, "
           "1 + 2 || 'a', hiredate + 1 * 2, hiredate - hiredate, - sal "
           "FROM emp GROUP BY hiredate, sal");
  ASSERT_EQ(c->descs.size(), 7u);
  EXPECT_EQ(c->descs[0].type, ORA_NUMBER);
  EXPECT_EQ(c->descs[1].type, ORA_CHAR);
  // The CHAR size is that of the longer branch literal, 'abcd', not of the branch taken.
  EXPECT_EQ(c->descs[1].size, 4);
  // A CASE whose only result is NULL describes as VARCHAR2.
  EXPECT_EQ(c->descs[2].type, ORA_VARCHAR2);
  EXPECT_EQ(c->descs[3].type, ORA_VARCHAR2);
  EXPECT_EQ(c->descs[3].size, 41);
  // DATE plus a number stays DATE, DATE minus DATE is NUMBER, and negating sal keeps its precision
  // of 7.
  EXPECT_EQ(c->descs[4].type, ORA_DATE);
  EXPECT_EQ(c->descs[5].type, ORA_NUMBER);
  EXPECT_EQ(c->descs[6].type, ORA_NUMBER);
  EXPECT_EQ(c->descs[6].precision, 7);
}

TEST_F(OraDict, MalformedExpressionsAreRefusedInOracleTerms) {
  struct Case {
    const char *sql;
    int code;
  };
  // Statements missing an operand expect 936. An unfinished CASE and CAST(1) expect 905, while
  // CAST(AS INTEGER), whose operand is missing, expects 936 again. The last two cases are refused
  // by SQLite alone, yet must still report Oracle's numbers.
  const Case cases[] = {
      {"SELECT 1 + FROM dual", 936},
      {"SELECT 2 * FROM dual", 936},
      {"SELECT 1 / FROM dual", 936},
      {"SELECT - FROM dual", 936},
      {"SELECT || 'a' FROM dual", 936},
      {"SELECT / 2 FROM dual", 936},
      {"SELECT sal FROM emp WHERE sal > 1 -", 936},
      {"SELECT CASE 1 WHEN 1 THEN 2 FROM dual", 905},
      {"SELECT CASE 1 END FROM dual", 905},
      {"SELECT CASE WHEN THEN 1 END FROM dual", 905},
      {"SELECT CASE WHEN 1 = 1 THEN 1 ELSE END FROM dual", 905},
      {"SELECT CAST(1) FROM dual", 905},
      {"SELECT CAST(AS INTEGER) FROM dual", 936},
      // What SQLite alone refuses keeps Oracle's words.
      {"SELECT ename 1 + 2 FROM emp", 900},
      {"SELECT count(*) FROM emp WHERE rownum > empno", 604},
  };
  for (const Case &k : cases) {
    std::string m;
    // No row buffer is passed, because only the return code and the message matter here.
    EXPECT_EQ(c->Run(k.sql, nullptr, &m), k.code) << k.sql << "\n" << m;
    // The fixture adds the adapted text in brackets.
    ExpectOracleWords(m.substr(0, m.find(" [")));
  }
  // CASE nests deep, yet not without end.
  std::string deep = "SELECT ";
  // 150 nested CASE levels must be refused as 604, with no SQLite wording in the message.
  for (int i = 0; i < 150; ++i) deep += "CASE WHEN 1 = 1 THEN ";
  deep += "1";
  for (int i = 0; i < 150; ++i) deep += " END";
  std::string m;
  EXPECT_EQ(c->Run(deep + " FROM dual", nullptr, &m), 604);
  ExpectOracleWords(m.substr(0, m.find(" [")));
  std::string ok = "SELECT ";
  // Each of the eight levels maps x to -(1 + x). Starting from 1, the values alternate -2, 1, -2,
  // and so on, so an even count of levels yields 1.
  for (int i = 0; i < 8; ++i) ok += "- CASE WHEN 1 = 1 THEN 1 + ";
  ok += "1";
  for (int i = 0; i < 8; ++i) ok += " END";
  EXPECT_EQ(c->One(ok + " FROM dual"), "1");
}

} // namespace
