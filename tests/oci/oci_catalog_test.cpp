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

class OciAgentTexts : public OraDict {};

// The interactive test's listing: a deferred parse, a 30-byte text and a
// 4-byte integer defined, the first row by oexfet, the others by ofetch.
TEST_F(OciAgentTexts, DictionaryListing) {
    OraCda c{};
    char name[30] = {};
    int32_t number = 0;
    ASSERT_EQ(oopen(&c, &this->c->lda, nullptr, -1, -1, nullptr, -1), 0);
    ASSERT_EQ(oparse(&c, "SELECT name, obj# FROM sys.obj$", -1, 1, 2), 0);
    ASSERT_EQ(odefin(&c, 1, reinterpret_cast<uint8_t *>(name), sizeof name, ORA_EXT_STRING, -1, nullptr, nullptr,
                     -1, -1, nullptr, nullptr),
              0);
    ASSERT_EQ(odefin(&c, 2, reinterpret_cast<uint8_t *>(&number), sizeof number, ORA_EXT_INTEGER, -1, nullptr,
                     nullptr, -1, -1, nullptr, nullptr),
              0);
    ASSERT_EQ(oexfet(&c, 1, 0, 0), 0);
    std::map<std::string, int32_t> listed;
    int rc = 0;
    for (int n = 0; rc == 0 && n < 10000; n++) {
        listed[name] = number;
        EXPECT_GT(number, 0) << name;
        rc = ofetch(&c);
    }
    EXPECT_EQ(rc, ora::ErrNoData);
    EXPECT_EQ(c.rc, ora::ErrNoData);
    EXPECT_EQ(oclose(&c), 0);
    EXPECT_GT(listed.size(), 20u);
    for (const char *o : {"EMP", "DEPT", "EMP_V", "EMPLOYEES", "PK_EMP", "PAYROLL", "OBJ$", "DUAL"})
        EXPECT_EQ(listed.count(o), 1u) << o;
    // The layer's own triggers are no objects of the dictionary.
    EXPECT_EQ(this->c->One("SELECT count(*) FROM sys.trigger$"), "0");
    EXPECT_EQ(this->c->One("SELECT count(*) FROM sys.obj$ WHERE name LIKE 'ora$%' OR name LIKE 'ORA$%'"), "0");
}

// One case of the translation's golden file.
struct Golden {
    std::string name, out;
    bool refused = false;
};

std::vector<Golden> goldenCases() {
    std::vector<Golden> cases;
    std::ifstream in(ORACLE_GOLDEN);
    EXPECT_TRUE(in.good()) << ORACLE_GOLDEN;
    Golden cur;
    auto flush = [&] {
        if (!cur.name.empty())
            cases.push_back(cur);
        cur = Golden();
    };
    auto unescape = [](std::string s) {
        for (auto [from, to] : {std::pair{"<TAB>", "\t"}, {"<LF>", "\n"}, {"<CR>", "\r"}})
            for (size_t p; (p = s.find(from)) != std::string::npos;)
                s.replace(p, std::string(from).size(), to);
        return s;
    };
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            flush();
        else if (line.rfind("name:", 0) == 0)
            cur.name = line.substr(line.find_first_not_of(' ', 5));
        else if (line.rfind("status:", 0) == 0)
            cur.refused = line.find("refused") != std::string::npos;
        else if (line.rfind("out:", 0) == 0 && line.find('|') != line.rfind('|'))
            cur.out = unescape(line.substr(line.find('|') + 1, line.rfind('|') - line.find('|') - 1));
    }
    flush();
    return cases;
}

TEST_F(OciAgentTexts, TranslatedStatementsRun) {
    OciConn &g = *c;
    ASSERT_EQ(g.Logon("system", "manager"), 0);
    ASSERT_EQ(g.Run("CREATE USER golden IDENTIFIED BY gold"), 0);
    ASSERT_EQ(g.Logon("golden", "gold"), 0);
    static const char *tables[] = {
        "CREATE TABLE t (a NUMBER, b NUMBER, c VARCHAR2(10), d DATE, e NUMBER, x NUMBER, y NUMBER, id NUMBER, "
        "z NUMBER, current NUMBER, name VARCHAR2(20), col VARCHAR2(20), s VARCHAR2(20), \"a?\" NUMBER, a_into NUMBER)",
        "CREATE TABLE a (a NUMBER, x NUMBER, y NUMBER, z NUMBER, k NUMBER, n VARCHAR2(10), b NUMBER)",
        "CREATE TABLE b (x NUMBER, y NUMBER, k NUMBER, d DATE)",
        "CREATE TABLE c (x NUMBER, y NUMBER)",
        "CREATE TABLE d (y NUMBER)",
        "CREATE TABLE t1 (x NUMBER)",
        "CREATE TABLE t2 (x NUMBER)",
        "CREATE TABLE emp (deptno NUMBER, sal NUMBER, loc VARCHAR2(10), x NUMBER, y VARCHAR2(10))",
        "CREATE TABLE dept (deptno NUMBER, dept_no NUMBER, sal NUMBER, loc VARCHAR2(10), x NUMBER, y VARCHAR2(10))",
        "CREATE TABLE sales_order (dept_no NUMBER)",
        "CREATE TABLE \"Dept\" (deptno NUMBER, x NUMBER)",
        "INSERT INTO t (a, b, c, d, x, y, name, col, s) VALUES (1, 2, 'c', Sysdate, 1, 1, 'n', 'x', 's,t')",
        "INSERT INTO a (x, y, z, k, n) VALUES (1, 1, 1, 1, 'ORDER BY')",
        "INSERT INTO a (x, y, z, k, n) VALUES (2, 2, 2, 2, 'x')",
        "INSERT INTO b (x, y, k, d) VALUES (1, 1, 1, To_Date('1996-02-01', 'YYYY-MM-DD'))",
    };
    for (const char *sql : tables)
        ASSERT_EQ(g.Run(sql), 0) << sql;
    // Texts that fail as they fail on Oracle: escapes left untranslated,
    // names the statement does not have, calls of undefined routines,
    // PL/SQL, a value count that does not fit the table, texts that are no
    // dates.
    const std::map<std::string, int> failing = {
        {"markers inside clauses share the numbering", ora::ErrNotEnoughValues},
        {"insert", ora::ErrNotEnoughValues},
        {"no-scan leaves clauses but numbers markers", ora::ErrInvalidChar},
        {"failed nested clause stays in the argument", ora::ErrInvalidChar},
        {"no-scan does not count outer joins", 903},
        {"LEFT JOIN without OUTER stays", 903},
        {"missing ON stays", 903},
        {"missing end mark stays", 903},
        {"optional table that is no reference stays", 903},
        {"line ends in a long opening left as written become spaces", ora::ErrInvalidSql},
        {"missing argument closes the call once", ora::ErrInvalidSql},
        {"unknown function name", ora::ErrInvalidSql},
        {"select into", ora::ErrInvalidSql},
        {"call with a result at the start becomes a select", ora::ErrInvalidColumn},
        {"blanks after ?= allowed", ora::ErrInvalidColumn},
        {"owner prefix marked behind the column", ora::ErrInvalidColumn},
        {"quoted optional table matches only the same quoted name", ora::ErrInvalidColumn},
        {"alias and table name both marked", 1468},
        {"sub-select in WHERE rewritten inside its parentheses", ora::ErrAmbiguous},
        {"marker in quotes inside a clause body is copied", 1858},
        {"convert target in any case", 1840},
    };
    int ran = 0;
    for (const Golden &k : goldenCases()) {
        std::string sql = k.out;
        size_t first = sql.find_first_not_of(" \t\r\n");
        if (k.refused || first == std::string::npos)
            continue;
        std::string word = sql.substr(first, 6);
        std::transform(word.begin(), word.end(), word.begin(), ::toupper);
        if (sql[0] == ' ' && word.rfind("SELECT", 0) != 0)
            sql = "SELECT" + sql + "FROM t";  // an expression
        else if (word.rfind("SELECT", 0) != 0 && word.rfind("INSERT", 0) != 0 &&
                 word.rfind("UPDATE", 0) != 0 && word.rfind("DELETE", 0) != 0 && word.rfind("BEGIN", 0) != 0)
            continue;  // a piece of text, not a statement
        // Markers: dates where a date is converted, else numbers.
        std::vector<std::string> binds;
        for (int m = 1; sql.find(":" + std::to_string(m)) != std::string::npos; m++) {
            size_t at = sql.find(":" + std::to_string(m));
            binds.push_back(at >= 9 && sql.compare(at - 9, 9, "To_Date( ") == 0 ? "1996-01-01" : "1");
        }
        Rows r;
        int rc = g.Run(sql, &r, nullptr, binds);
        auto it = failing.find(k.name);
        int want = word.rfind("BEGIN", 0) == 0 ? 6550 : it == failing.end() ? 0 : it->second;
        EXPECT_EQ(rc, want) << k.name << "\n" << sql;
        ran++;
    }
    EXPECT_GT(ran, 80);
    // Outer joins keep the unmatched rows, with NULLs for the optional table.
    struct Join {
        const char *sql;
        Rows want;
    } joins[] = {
        {"SELECT a.x, b.x FROM a, b WHERE (a.x = b.x(+)) ORDER BY 1", {{"1", "1"}, {"2", "<null>"}}},
        {"SELECT a.x, b.x FROM a, b WHERE (a.x(+) = b.x) ORDER BY 1", {{"1", "1"}}},
        {"SELECT a.x, b.k, c.x FROM a, b, c WHERE (a.y = b.y(+)) AND (b.x = c.x(+)) ORDER BY 1",
         {{"1", "1", "<null>"}, {"2", "<null>", "<null>"}}},
        {"SELECT a.x, b.d FROM a, b WHERE (a.x = b.x(+) AND b.d(+) >  To_Date( '1996-01-01', 'YYYY-MM-DD' )) "
         "ORDER BY 1", {{"1", "1996-02-01 00:00:00"}, {"2", "<null>"}}},
        {"SELECT a.x FROM a WHERE EXISTS (SELECT 1  FROM t, b  WHERE ( t.x = a.x) AND (t.x = b.x(+)) )", {{"1"}}},
        {"SELECT a.x FROM a WHERE a.x IN (SELECT a2.x FROM a a2, b WHERE a2.x = b.x(+) AND b.x IS NULL)", {{"2"}}},
    };
    for (const Join &j : joins) {
        Rows r;
        EXPECT_EQ(g.Run(j.sql, &r), 0) << j.sql;
        EXPECT_EQ(r, j.want) << j.sql;
    }
    EXPECT_EQ(orol(&g.lda), 0);
}

}  // namespace
