// The Oracle agent's own statements through the Oracle calls: the catalog
// texts in each of their forms on the test schema, and the texts its dialect
// translation writes. Queries run as the agent runs them: deferred parse,
// describe to the end of the select list, define every column, execute,
// fetch in arrays.
#include "catalog_texts.h"
#include "ocifixture.h"
#include "schema.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;
using V = std::vector<std::string>;
using namespace catalog;

struct Described {
    std::string name;
    int16_t type = 0;
    int32_t size = 0;
};

V column(const Rows &r, size_t i) {
    V v;
    for (const auto &row : r)
        v.push_back(row.at(i));
    return v;
}

class OciCatalog : public OciTest {
protected:
    void SetUp() override {
        alarm(100);
        char t[] = "/tmp/ocicatXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        home = t;
        setenv("ORACLE_HOME", home.c_str(), 1);
        ASSERT_TRUE(ora::createDatabase(home.c_str(), "other", "manager").ok());
        ASSERT_TRUE(ora::createDatabase(home.c_str(), "prod", "manager").ok());
        setenv("ORACLE_SID", "other", 1);
        build({{"system", "manager", {"CREATE USER scott IDENTIFIED BY tiger"}},
               {"scott", "tiger", {std::begin(schema::kRemote), std::end(schema::kRemote)}}});
        setenv("ORACLE_SID", "prod", 1);
        std::vector<const char *> admin(std::begin(schema::kAdmin), std::end(schema::kAdmin));
        admin.insert(admin.end(), std::begin(schema::kProcedureRows), std::end(schema::kProcedureRows));
        build({{"system", "manager", admin},
               {"blake", "panther", {std::begin(schema::kBlake), std::end(schema::kBlake)}},
               {"scott", "tiger", {std::begin(schema::kScott), std::end(schema::kScott)}}});
        ASSERT_EQ(logon(lda, "scott", "tiger"), 0);
    }

    struct As {
        const char *user, *pw;
        std::vector<const char *> sql;
    };
    // Runs each list of statements as its user and commits.
    void build(const std::vector<As> &steps) {
        for (const As &s : steps) {
            OraLda l{};
            ASSERT_EQ(logon(l, s.user, s.pw), 0) << s.user;
            for (const char *sql : s.sql)
                ASSERT_EQ(run(l, sql), 0) << s.user << ": " << sql;
            ASSERT_EQ(ocom(&l), 0);
            ASSERT_EQ(ologof(&l), 0);
        }
    }

    // Runs a query on l; returns 0 or the Oracle error of the failing call.
    // Values come as text, NULL as "<null>".
    int query(OraLda &l, const std::string &sql, Rows *rows, std::vector<Described> *desc = nullptr,
              const std::vector<std::string> &binds = {}) {
        constexpr int Batch = 4, Width = 256;
        OraCda c{};
        int rc = oopen(&c, &l, nullptr, -1, -1, nullptr, -1);
        if (rc == 0)
            rc = oparse(&c, sql.c_str(), -1, 1, 2);
        std::vector<Described> cols;
        for (int pos = 1; rc == 0; pos++) {
            Described d;
            char name[80];
            int32_t namel = sizeof name, dsize = 0;
            int16_t prec = 0, scale = 0, nullok = 0;
            if (odescr(&c, pos, &d.size, &d.type, name, &namel, &dsize, &prec, &scale, &nullok)) {
                rc = c.rc == ora::ErrNotInSelectList ? 0 : c.rc;
                break;
            }
            d.name.assign(name, static_cast<size_t>(namel));
            cols.push_back(d);
        }
        for (size_t i = 0; rc == 0 && i < binds.size(); i++)
            rc = obndrn(&c, static_cast<int>(i) + 1, reinterpret_cast<const uint8_t *>(binds[i].c_str()), -1,
                        ORA_EXT_STRING, -1, nullptr, nullptr, -1, -1);
        std::vector<std::vector<char>> bufs(cols.size(), std::vector<char>(Batch * Width));
        std::vector<std::vector<int16_t>> inds(cols.size(), std::vector<int16_t>(Batch));
        for (size_t i = 0; rc == 0 && i < cols.size(); i++)
            rc = odefin(&c, static_cast<int>(i) + 1, reinterpret_cast<uint8_t *>(bufs[i].data()), Width,
                        ORA_EXT_STRING, -1, inds[i].data(), nullptr, -1, -1, nullptr, nullptr);
        if (rc == 0)
            rc = oexec(&c);
        uint32_t seen = 0;
        while (rc == 0 && !cols.empty()) {
            int f = ofen(&c, Batch);
            if (f != 0 && f != ora::ErrNoData) {
                rc = f;
                break;
            }
            for (uint32_t r = 0; r < c.rpc - seen; r++) {
                std::vector<std::string> row;
                for (size_t i = 0; i < cols.size(); i++)
                    row.push_back(inds[i][r] == -1 ? "<null>" : std::string(&bufs[i][r * Width]));
                if (rows)
                    rows->push_back(row);
            }
            seen = c.rpc;
            if (f == ora::ErrNoData)
                break;
        }
        oclose(&c);
        if (desc)
            *desc = cols;
        return rc;
    }
    Rows rows(const std::string &sql, std::vector<Described> *desc = nullptr) {
        Rows r;
        int rc = query(lda, sql, &r, desc);
        EXPECT_EQ(rc, 0) << sql;
        return r;
    }
    std::string obj(const Form &f, const std::string &name) {
        Rows r = rows(ObjectLookup(f, name));
        return r.empty() ? "" : r[0][0];
    }
};

TEST_F(OciCatalog, CatalogTextsInEveryForm) {
    for (const Form &f : kForms) {
        const bool local = f.link.empty();
        auto names = [&](V v) {
            for (std::string &n : v)
                n = f.Name(n);
            return v;
        };
        std::vector<Described> d;
        // Tables of an owner: names, types and comments through the outer join.
        Rows t = rows(Tables(f, "ob.type in ( 2, 4, 5 ) AND ", "SCOTT", ""), &d);
        EXPECT_EQ(column(t, 2), local ? names({"EMPLOYEES", "DEPT", "EMP", "EMP_V"})
                                      : names({"EMP_GRADE", "SALGRADE"}));
        EXPECT_EQ(column(t, 3), (local ? V{"SYNONYM", "TABLE", "TABLE", "VIEW"} : V{"TABLE", "TABLE"}));
        EXPECT_EQ(column(t, 4), (local ? V{"<null>", "<null>", "Employees", "<null>"} : V{"<null>", "Grades"}));
        ASSERT_EQ(d.size(), 5u);
        EXPECT_EQ(d[1].type, ORA_VARCHAR2);
        EXPECT_EQ(d[1].size, f.lower ? 32 : 30);
        // Table types chosen by the type list.
        EXPECT_EQ(column(rows(Tables(f, "( ob.type in ( 4) OR ( ob.type = 2 AND ob.owner# <> 0 )) AND ", "",
                                     "EMP%")), 2),
                  local ? names({"EMP", "EMP", "EMP_V"}) : names({"EMP_GRADE"}));
        EXPECT_TRUE(rows(Tables(f, "( ob.type in ( 20 ) ) AND ", "", "")).empty());
        // One column, every value.
        Rows c = rows(Columns(f, "SCOTT", local ? "EMP" : "SALGRADE", local ? "SAL" : "GRADE"));
        EXPECT_EQ(c, (local ? Rows{{"PROD", f.Name("SCOTT"), f.Name("EMP"), f.Name("SAL"), "2", "TYPE_NAME", "7", "22",
                                   "2", "10", "0", "Monthly salary"}}
                           : Rows{{"REMOTE", f.Name("SCOTT"), f.Name("SALGRADE"), f.Name("GRADE"), "2", "TYPE_NAME",
                                   "<null>", "22", "<null>", "10", "1", "<null>"}}));
        // Columns seen through the synonym.
        EXPECT_EQ(rows(Columns(f, "SCOTT", "EMPLOYEES", "")).size(), local ? 14u : 0u);
        // Keys.
        std::string pkt = local ? "DEPT" : "SALGRADE", fkt = local ? "EMP" : "EMP_GRADE";
        std::string pko = obj(f, pkt), fko = obj(f, fkt);
        ASSERT_FALSE(pko.empty());
        EXPECT_EQ(rows(PrimaryKeys(f, pkt, pko)),
                  (Rows{{f.Q(), f.Name("SCOTT"), f.Name(pkt), f.Name(local ? "DEPTNO" : "GRADE"), "1",
                         f.Name(local ? "PK_DEPT" : "PK_GRADE")}}));
        Rows fk = rows(ForeignKeys(f, "WHERE cd.robj# = " + pko, "5, 6, 7, 9", true));
        if (local) {
            EXPECT_EQ(fk, (Rows{{"PROD", f.Name("SCOTT"), f.Name("DEPT"), f.Name("DEPTNO"), "PROD", f.Name("SCOTT"),
                                 f.Name("EMP"), f.Name("DEPTNO"), "1", "1", "1", f.Name("FK_DEPTNO"),
                                 f.Name("PK_DEPT")}}));
        }
        // Special columns: the one-column unique index of the table.
        std::string tab = local ? "EMP" : "SALGRADE", tabo = obj(f, tab);
        Rows sc = rows(SpecialColumns(f, "id.bo#=" + tabo + " AND id.cols=1 AND id.unique$=1 AND rownum < 2", true,
                                      "2, " + f.N("co.name") + ", co.type#, 'TYPE_NAME', co.precision, co.length, "
                                      "co.scale, 1", 1));
        EXPECT_EQ(column(sc, 1), names({local ? "EMPNO" : "GRADE"}));
        // Statistics: the table row, then every index column.
        Rows st = rows(Statistics(f, tab, tabo, "AND us.name = 'SCOTT'", "us.name = 'SCOTT' AND ", false));
        V indexes = local ? names({"EMP_ENAME", "PK_EMP", "EMP_JOB", "EMP_JOB"}) : names({"PK_GRADE"});
        indexes.insert(indexes.begin(), "<null>");
        EXPECT_EQ(column(st, 5), indexes);
        // Procedures: the dictionary rows of the package and the procedure.
        Rows p = rows(Procedures(f, ""));
        EXPECT_EQ(column(p, 2), (local ? V{"FIRE;0", "PAYROLL.RAISE;1", "PAYROLL.RAISE;2", "PAYROLL.TOTAL;0"} : V{}));
        Rows a = rows(ProcedureColumns(f, "PAYROLL", "TOTAL", "SCOTT", 0));
        EXPECT_EQ(column(a, 3), (local ? V{"DEPTNO", "RET_VALUE"} : V{}));
    }
    // Qualifiers, owners and table types.
    EXPECT_EQ(column(rows("SELECT 'PROD', null, null, null, null FROM dual UNION ALL SELECT lk.name, null, null, "
                          "null, null FROM sys.link$ lk ORDER BY 1"), 0),
              (V{"EVIL", "NOWHERE", "PROD", "REMOTE"}));
    EXPECT_EQ(column(rows("SELECT null, concat( '\"', concat( us.name, '\"' ) ), null, null, null FROM sys.user$ us "
                          "WHERE us.name <> '_NEXT_USER' ORDER BY 2"), 1),
              (V{"\"BLAKE\"", "\"PUBLIC\"", "\"SCOTT\"", "\"SYS\"", "\"SYSTEM\""}));
    EXPECT_EQ(column(rows("SELECT null, null, null, 'SYNONYM', null FROM DUAL UNION ALL SELECT null, null, null, "
                          "'SYSTEM TABLE', null FROM DUAL UNION ALL SELECT null, null, null, 'TABLE', null FROM DUAL "
                          "UNION ALL SELECT null, null, null, 'VIEW', null FROM DUAL"), 3),
              (V{"SYNONYM", "SYSTEM TABLE", "TABLE", "VIEW"}));
    Rows types = rows(TypeInfo(0));
    ASSERT_EQ(types.size(), 17u);
    EXPECT_EQ(types.front()[0], "NUMBER(3)");
    EXPECT_EQ(column(rows(TypeInfo(2)), 0), (V{"FLOAT", "NUMBER", "NUMERIC"}));
    // The layer's own triggers are no objects of the dictionary.
    EXPECT_EQ(rows("SELECT count(*) FROM sys.trigger$"), (Rows{{"0"}}));
    EXPECT_EQ(rows("SELECT count(*) FROM sys.obj$ WHERE name LIKE 'ora$%' OR name LIKE 'ORA$%'"), (Rows{{"0"}}));
    // The row count kept by hand: refused to the owner, done by an administrator.
    std::string recount = "UPDATE sys.tab$ SET rowcnt = ( SELECT count(*) FROM SCOTT.EMP ) WHERE obj#=" +
                          obj(kForms[0], "EMP");
    EXPECT_EQ(run(recount.c_str()), ora::ErrPrivileges);
    OraLda sys{};
    ASSERT_EQ(logon(sys, "system", "manager"), 0);
    EXPECT_EQ(run(sys, recount.c_str()), 0);
    ASSERT_EQ(ocom(&sys), 0);
    ologof(&sys);
    EXPECT_EQ(rows("SELECT rowcnt FROM sys.tab$ WHERE obj# = " + obj(kForms[0], "EMP")), (Rows{{"3"}}));
}

// The interactive test's listing: a deferred parse, a 30-byte text and a
// 4-byte integer defined, the first row by oexfet, the others by ofetch.
TEST_F(OciCatalog, InteractiveTestListing) {
    OraCda c{};
    char name[30] = {};
    int32_t number = 0;
    ASSERT_EQ(oopen(&c, &lda, nullptr, -1, -1, nullptr, -1), 0);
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

TEST_F(OciCatalog, TranslatedStatementsRun) {
    OraLda sys{}, g{};
    ASSERT_EQ(logon(sys, "system", "manager"), 0);
    ASSERT_EQ(run(sys, "CREATE USER golden IDENTIFIED BY gold"), 0);
    ologof(&sys);
    ASSERT_EQ(logon(g, "golden", "gold"), 0);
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
        "INSERT INTO t (a, b, c, d, x, y, name, col, s) VALUES (1, 2, 'c', Sysdate, 1, 1, 'n', 'x', 's,t')",
        "INSERT INTO a (x, y, z, k, n) VALUES (1, 1, 1, 1, 'ORDER BY')",
        "INSERT INTO a (x, y, z, k, n) VALUES (2, 2, 2, 2, 'x')",
        "INSERT INTO b (x, y, k, d) VALUES (1, 1, 1, To_Date('1996-02-01', 'YYYY-MM-DD'))",
    };
    for (const char *sql : tables)
        ASSERT_EQ(run(g, sql), 0) << sql;
    // Texts that fail as they fail on Oracle: escapes left untranslated,
    // names the statement does not have, calls of undefined routines,
    // PL/SQL, a row count that does not fit the table.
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
        {"quoted optional table matches only the same quoted name", ora::ErrNoTable},
        {"alias and table name both marked", 1468},
        {"sub-select in WHERE rewritten inside its parentheses", ora::ErrAmbiguous},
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
        int rc = word.rfind("SELECT", 0) == 0 ? query(g, sql, &r, nullptr, binds) : 0;
        if (word.rfind("SELECT", 0) != 0) {
            OraCda c{};
            oopen(&c, &g, nullptr, -1, -1, nullptr, -1);
            rc = oparse(&c, sql.c_str(), -1, 0, 2);
            for (size_t i = 0; rc == 0 && i < binds.size(); i++)
                rc = obndrn(&c, static_cast<int>(i) + 1, reinterpret_cast<const uint8_t *>(binds[i].c_str()), -1,
                            ORA_EXT_STRING, -1, nullptr, nullptr, -1, -1);
            if (rc == 0)
                rc = oexec(&c);
            oclose(&c);
        }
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
        EXPECT_EQ(query(g, j.sql, &r), 0) << j.sql;
        EXPECT_EQ(r, j.want) << j.sql;
    }
    EXPECT_EQ(orol(&g), 0);
    ologof(&g);
}

}  // namespace
