// Test fixture for the Oracle dictionary module: a database directory in a
// temporary folder, a connection with the dictionary, two users with a
// schema of every Oracle type, and helpers that adapt and run statements.
#ifndef ZOR_TESTS_ORADICT_FIXTURE_H
#define ZOR_TESTS_ORADICT_FIXTURE_H

#include <gtest/gtest.h>
#include <oradict.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using Rows = std::vector<std::vector<std::string>>;

inline bool ValidDbName(const std::string &n) {
  if (n.empty() || n.size() > 30) return false;
  for (char c : n)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

struct Conn {
  sqlite3 *db = nullptr;
  OraSession ses;
  std::string dir;
  // Stands in for the client layer's login store: what the dictionary hands
  // over, by user.
  std::map<std::string, std::string> logins;

  Conn(const std::string &d, const std::string &name) : dir(d) {
    std::string path = dir + "/" + name + ".db";
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ses.database_path = [d](const std::string &n) {
      std::string lower;
      for (char c : n) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
      return ValidDbName(lower) ? d + "/" + lower + ".db" : std::string();
    };
    ses.set_password = [this](const std::string &u, const std::string &p) {
      logins[u] = p;
      return 0;
    };
    ses.drop_login = [this](const std::string &u) {
      logins.erase(u);
      return 0;
    };
    EXPECT_EQ(OraDictOpen(db, &ses), 0);
  }
  ~Conn() { sqlite3_close(db); }
  Conn(const Conn &) = delete;
  Conn &operator=(const Conn &) = delete;

  // Logs on as the layer does: the login store checks, the dictionary follows.
  int Logon(const std::string &u, const std::string &p) {
    std::string name = u;
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    else
      for (char &ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    auto it = logins.find(name);
    if (it == logins.end() || it->second != p) return 1017;
    return OraDictUseUser(db, &ses, "\"" + name + "\"");
  }

  // Adapts and runs a statement; returns 0 or the Oracle error number.
  int Run(const std::string &sql, Rows *rows = nullptr, std::string *msg = nullptr) {
    OraAdapted a;
    std::string m;
    int rc = OraAdapt(db, &ses, sql, &a, &m);
    if (msg) *msg = m;
    if (rc) return rc;
    last = a;
    if (a.kind == OraKind::Command) return OraRunCommand(db, &ses, a, msg);
    sqlite3_stmt *st = nullptr;
    int src = sqlite3_prepare_v2(db, a.sql.c_str(), -1, &st, nullptr);
    if (src != SQLITE_OK) {
      int code = OraErrorFromSqlite(db, src, msg);
      if (msg) *msg += " [" + a.sql + "]";
      return code;
    }
    int n = sqlite3_column_count(st);
    while ((src = sqlite3_step(st)) == SQLITE_ROW) {
      if (!rows) continue;
      std::vector<std::string> r;
      for (int i = 0; i < n; ++i) {
        // Numbers as the client layer shows them: integral reals without ".0".
        if (sqlite3_column_type(st, i) == SQLITE_FLOAT) {
          char b[64];
          std::snprintf(b, sizeof b, "%.15g", sqlite3_column_double(st, i));
          r.push_back(b);
          continue;
        }
        const unsigned char *v = sqlite3_column_text(st, i);
        r.push_back(v ? reinterpret_cast<const char *>(v) : "<null>");
      }
      rows->push_back(r);
    }
    if (src != SQLITE_DONE) {
      int code = OraErrorFromSqlite(db, src, msg);
      sqlite3_finalize(st);
      return code;
    }
    if (a.kind == OraKind::Query) {
      descs.clear();
      for (int i = 0; i < n; ++i) descs.push_back(OraDescribe(st, a, i));
    }
    sqlite3_finalize(st);
    if (a.kind == OraKind::Ddl) return OraDictSync(db);
    return 0;
  }

  Rows Query(const std::string &sql) {
    Rows r;
    std::string m;
    int rc = Run(sql, &r, &m);
    EXPECT_EQ(rc, 0) << sql << "\n" << m << "\n" << last.sql;
    return r;
  }

  // First column of the first row, "" when none.
  std::string One(const std::string &sql) {
    Rows r = Query(sql);
    return r.empty() ? "" : r[0][0];
  }

  OraAdapted last;
  std::vector<OraColumnDesc> descs;
};

class OraDict : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/oradictXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    BuildRemote();
    c = std::make_unique<Conn>(dir, "prod");
    c->logins["SYSTEM"] = "manager";
    ASSERT_EQ(c->Logon("system", "manager"), 0);
    static const char *admin[] = {
        "CREATE USER scott IDENTIFIED BY tiger",
        "CREATE USER blake IDENTIFIED BY panther",
        "CREATE PUBLIC DATABASE LINK remote CONNECT TO scott IDENTIFIED BY tiger USING 'other'",
        "CREATE PUBLIC DATABASE LINK nowhere USING 'no/such'",
        "CREATE PUBLIC DATABASE LINK evil USING '../prod'",
    };
    for (const char *s : admin) ASSERT_EQ(c->Run(s), 0) << s;
    ASSERT_EQ(c->Logon("blake", "panther"), 0);
    ASSERT_EQ(c->Run("CREATE TABLE emp (id NUMBER)"), 0);
    ASSERT_EQ(c->Run("CREATE TABLE bonus (ename VARCHAR2(10), amount NUMBER(6,2))"), 0);
    ASSERT_EQ(c->Run("INSERT INTO bonus VALUES ('KING', 100)"), 0);
    ASSERT_EQ(c->Logon("scott", "tiger"), 0);
    static const char *schema[] = {
        "CREATE TABLE dept (deptno NUMBER(2) CONSTRAINT pk_dept PRIMARY KEY, dname VARCHAR2(14), "
        "loc CHAR(13))",
        "CREATE TABLE emp (empno NUMBER(4) NOT NULL, ename VARCHAR2(10), job CHAR(9), mgr NUMBER(4), "
        "hiredate DATE, sal NUMBER(7,2), comm FLOAT(49), deptno NUMBER(2), notes LONG, "
        "photo LONG RAW, code RAW(8), rid ROWID, ratio FLOAT, label MLSLABEL, "
        "CONSTRAINT pk_emp PRIMARY KEY (empno), "
        "CONSTRAINT fk_deptno FOREIGN KEY (deptno) REFERENCES dept (deptno))",
        "CREATE UNIQUE INDEX emp_ename ON emp (ename)",
        "CREATE INDEX emp_job ON emp (job, mgr)",
        "CREATE VIEW emp_v AS SELECT empno, ename FROM emp",
        "CREATE SYNONYM employees FOR emp",
        "COMMENT ON TABLE emp IS 'Employees'",
        "COMMENT ON COLUMN emp.sal IS 'Monthly salary'",
        "INSERT INTO dept VALUES (10, 'ACCOUNTING', 'NEW YORK')",
        "INSERT INTO dept VALUES (20, 'RESEARCH', 'DALLAS')",
        "INSERT INTO dept VALUES (30, 'SALES', 'CHICAGO')",
        "INSERT INTO emp (empno, ename, job, mgr, hiredate, sal, deptno) VALUES "
        "(7839, 'KING', 'PRESIDENT', NULL, To_Date('1981-11-17', 'YYYY-MM-DD'), 5000, 10)",
        "INSERT INTO emp (empno, ename, job, mgr, hiredate, sal, deptno) VALUES "
        "(7566, 'JONES', 'MANAGER', 7839, To_Date('02-APR-81'), 2975, 20)",
        "INSERT INTO emp (empno, ename, job, mgr, sal, comm, deptno) VALUES "
        "(7499, 'ALLEN', 'SALESMAN', 7566, 1600, 300, 30)",
    };
    for (const char *s : schema) {
      std::string m;
      ASSERT_EQ(c->Run(s, nullptr, &m), 0) << s << "\n" << m << "\n" << c->last.sql;
    }
    AddProcedureRows();
  }

  // A package with an overloaded procedure and a function, and a stand-alone
  // procedure: dictionary rows as the compiler would leave them.
  void AddProcedureRows() {
    const char *sql =
        "INSERT INTO \"SYS.OBJ$\" VALUES (9001, (SELECT \"user#\" FROM \"SYS.USER$\" WHERE name = 'SCOTT'), "
        "'PAYROLL', 1, 9, NULL, NULL, 1, NULL);"
        "INSERT INTO \"SYS.PROCEDURE$\" VALUES (9001, NULL, 0, 0);"
        "INSERT INTO \"SYS.ARGUMENT$\" VALUES (9001, 'RAISE', 1, 1, 1, 0, 'EMPNO', 2, NULL, 0, 22, 4, 0, 10, NULL);"
        "INSERT INTO \"SYS.ARGUMENT$\" VALUES (9001, 'RAISE', 1, 2, 2, 0, 'PCT', 2, NULL, 2, 22, NULL, NULL, 10, NULL);"
        "INSERT INTO \"SYS.ARGUMENT$\" VALUES (9001, 'RAISE', 2, 1, 1, 0, 'ENAME', 1, NULL, 1, 10, NULL, NULL, NULL, NULL);"
        "INSERT INTO \"SYS.ARGUMENT$\" VALUES (9001, 'TOTAL', 0, 0, 1, 0, NULL, 2, NULL, 1, 22, NULL, NULL, 10, NULL);"
        "INSERT INTO \"SYS.ARGUMENT$\" VALUES (9001, 'TOTAL', 0, 1, 2, 0, 'DEPTNO', 2, NULL, NULL, 22, 2, 0, 10, NULL);"
        "INSERT INTO \"SYS.OBJ$\" VALUES (9002, (SELECT \"user#\" FROM \"SYS.USER$\" WHERE name = 'SCOTT'), "
        "'FIRE', 1, 7, NULL, NULL, 1, NULL);"
        "INSERT INTO \"SYS.COM$\" VALUES (9002, NULL, 'Ends a contract');"
        "INSERT INTO \"SYS.ARGUMENT$\" VALUES (9002, NULL, 0, 1, 1, 0, 'EMPNO', 2, NULL, 0, 22, 4, 0, 10, NULL);";
    ASSERT_EQ(sqlite3_exec(c->db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(c->db);
  }

  // The database the link REMOTE reaches: user SCOTT with one table.
  void BuildRemote() {
    Conn r(dir, "other");
    r.logins["SCOTT"] = "tiger";
    ASSERT_EQ(r.Logon("SCOTT", "tiger"), 0);
    ASSERT_EQ(r.Run("CREATE TABLE salgrade (grade NUMBER CONSTRAINT pk_grade PRIMARY KEY, losal NUMBER, "
                    "hisal NUMBER)"), 0);
    ASSERT_EQ(r.Run("CREATE TABLE emp_grade (empno NUMBER, grade NUMBER CONSTRAINT fk_grade REFERENCES salgrade)"), 0);
    ASSERT_EQ(r.Run("INSERT INTO salgrade VALUES (1, 700, 1200)"), 0);
    ASSERT_EQ(r.Run("INSERT INTO salgrade VALUES (2, 1201, 1400)"), 0);
    ASSERT_EQ(r.Run("COMMENT ON TABLE salgrade IS 'Grades'"), 0);
  }

  void TearDown() override {
    c.reset();
    std::filesystem::remove_all(dir);
  }

  std::string dir;
  std::unique_ptr<Conn> c;
};

#endif
