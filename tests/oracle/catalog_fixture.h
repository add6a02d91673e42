// The catalog tests' schema, built through the Oracle calls: the dictionary
// tests' databases PROD and OTHER (users SCOTT and BLAKE, the links REMOTE,
// NOWHERE and EVIL, procedure rows) plus what the catalog requests also read:
// a table with only a two-column unique index, a table with a lower-case
// name, a looping pair of synonyms, trigger rows on SCOTT.EMP and an index
// cluster holding SCOTT.DEPT.
//
// CatalogBuild builds it in a temporary ORACLE_HOME (once per test run for
// CatalogTest, in a template every test copies).  CatalogTest also logs the
// back end's own session (lda, CurQualif, CurUser) on to PROD as SCOTT, so
// the catalog module's look-ups run as they do in the agent, and runs
// statements on that session the way the agent does (deferred parse,
// describe, every column as text, array fetch).
#ifndef ZOR_TESTS_ORACLE_CATALOG_FIXTURE_H
#define ZOR_TESTS_ORACLE_CATALOG_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "oraadmin.h"
#include "../oradict/schema.h"
#include "backend.h"
#include "harness.h"
#include "../common/template.h"
#include "oraopts.h"

using Rows = std::vector<std::vector<std::string>>;

namespace catalog_schema {

// Run as SCOTT after the dictionary tests' schema.
inline const char *const kScott[] = {
    "CREATE TABLE pair (a NUMBER(4) NOT NULL, b VARCHAR2(5), c DATE)",
    "CREATE UNIQUE INDEX pair_ab ON pair (a, b)",
    "CREATE TABLE \"mixed\" (x NUMBER)",
    "INSERT INTO \"mixed\" VALUES (1)",
    "INSERT INTO \"mixed\" VALUES (2)",
};

// Run as SYSTEM after every DDL statement: rows the dictionary keeps only
// when a compiler would write them.
inline const char *const kRows[] = {
    // Synonyms LOOP_A -> LOOP_B -> LOOP_A.
    "INSERT INTO sys.obj$ VALUES (9301, (SELECT user# FROM sys.user$ WHERE name = 'SCOTT'), "
    "'LOOP_A', 1, 5, "
    "NULL, NULL, 1, NULL)",
    "INSERT INTO sys.obj$ VALUES (9302, (SELECT user# FROM sys.user$ WHERE name = 'SCOTT'), "
    "'LOOP_B', 1, 5, "
    "NULL, NULL, 1, NULL)",
    "INSERT INTO sys.syn$ VALUES (9301, NULL, 'SCOTT', 'LOOP_B')",
    "INSERT INTO sys.syn$ VALUES (9302, NULL, 'SCOTT', 'LOOP_A')",
    // A trigger on EMP: EMPNO and SAL count for row versions, JOB does not.
    "INSERT INTO sys.trigger$ VALUES (9401, (SELECT ob.obj# FROM sys.obj$ ob, sys.user$ us WHERE "
    "ob.name = "
    "'EMP' AND us.name = 'SCOTT' AND ob.owner# = us.user#), 4, 1, 0, 0)",
    "INSERT INTO sys.triggercol$ SELECT 9401, co.col#, 9 FROM sys.col$ co, sys.obj$ ob, sys.user$ "
    "us WHERE "
    "co.obj# = ob.obj# AND ob.name = 'EMP' AND us.name = 'SCOTT' AND ob.owner# = us.user# AND "
    "co.name = 'EMPNO'",
    "INSERT INTO sys.triggercol$ SELECT 9401, co.col#, 13 FROM sys.col$ co, sys.obj$ ob, sys.user$ "
    "us WHERE "
    "co.obj# = ob.obj# AND ob.name = 'EMP' AND us.name = 'SCOTT' AND ob.owner# = us.user# AND "
    "co.name = 'SAL'",
    "INSERT INTO sys.triggercol$ SELECT 9401, co.col#, 5 FROM sys.col$ co, sys.obj$ ob, sys.user$ "
    "us WHERE "
    "co.obj# = ob.obj# AND ob.name = 'EMP' AND us.name = 'SCOTT' AND ob.owner# = us.user# AND "
    "co.name = 'JOB'",
    // The index cluster DEPT_CLU (key DEPTNO, index DEPT_CLU_IDX) holds DEPT.
    "INSERT INTO sys.obj$ VALUES (9501, (SELECT user# FROM sys.user$ WHERE name = 'SCOTT'), "
    "'DEPT_CLU', 1, 3, "
    "NULL, NULL, 1, NULL)",
    "INSERT INTO sys.clu$ VALUES (9501, NULL, 1)",
    "INSERT INTO sys.col$ VALUES (9501, 1, 1, 'DEPTNO', 2, 22, 2, 0, 0)",
    "INSERT INTO sys.obj$ VALUES (9502, (SELECT user# FROM sys.user$ WHERE name = 'SCOTT'), "
    "'DEPT_CLU_IDX', 1, "
    "1, NULL, NULL, 1, NULL)",
    "INSERT INTO sys.ind$ VALUES (9502, 9501, 1, 0)",
    "INSERT INTO sys.icol$ VALUES (9502, 9501, 1, 1)",
    "UPDATE sys.tab$ SET clu# = 9501 WHERE obj# = (SELECT ob.obj# FROM sys.obj$ ob, sys.user$ us "
    "WHERE "
    "ob.name = 'DEPT' AND us.name = 'SCOTT' AND ob.owner# = us.user#)",
};

} // namespace catalog_schema

// Runs sql on a fresh cursor of l, parsed at once; 0 or the Oracle error.
inline int CatalogExec(OraLda &l, const std::string &sql) {
  OraCda c{};
  int rc = oopen(&c, &l, nullptr, -1, -1, nullptr, -1);
  if (rc == 0) rc = oparse(&c, sql.c_str(), -1, 0, 2);
  if (rc == 0) rc = oexec(&c);
  if (rc) rc = c.rc;
  oclose(&c);
  return rc;
}

inline int CatalogLogon(OraLda &l, const char *user, const char *password) {
  uint8_t h[256] = {};
  return orlon(&l, h, user, -1, password, -1, 0);
}

// Builds the schema in the ORACLE_HOME home, whose database "prod" exists
// with SYSTEM's password systemPw; SCOTT's password on it is scottPw, and
// the user is created unless scottExists.  Leaves ORACLE_HOME=home and
// ORACLE_SID=prod in the environment.  false with a message on failure.
inline bool CatalogFill(const std::string &home, const std::string &systemPw,
                        const std::string &scottPw, bool scottExists, std::string &why) {
  setenv("ORACLE_HOME", home.c_str(), 1);
  if (!ora::createDatabase(home.c_str(), "other", "manager").ok())
    return why = "createDatabase other", false;
  auto run = [&why](OraLda &l, const std::string &sql) {
    int rc = CatalogExec(l, sql);
    if (rc) why = sql + ": " + std::to_string(rc);
    return rc == 0;
  };
  OraLda l{};
  setenv("ORACLE_SID", "other", 1);
  if (CatalogLogon(l, "system", "manager") || !run(l, "CREATE USER scott IDENTIFIED BY tiger"))
    return why += " (other)", false;
  if (CatalogLogon(l, "scott", "tiger")) return why = "logon other", false;
  for (const char *sql : schema::kRemote)
    if (!run(l, sql)) return false;
  ocom(&l);
  ologof(&l);
  setenv("ORACLE_SID", "prod", 1);
  if (CatalogLogon(l, "system", systemPw.c_str())) return why = "logon prod", false;
  for (const char *sql : schema::kAdmin) {
    bool scott = std::string(sql).rfind("CREATE USER scott ", 0) == 0;
    if (scott && scottExists) continue;
    if (!run(l, scott ? "CREATE USER scott IDENTIFIED BY \"" + scottPw + "\"" : std::string(sql)))
      return false;
  }
  for (const char *sql : schema::kProcedureRows)
    if (!run(l, sql)) return false;
  ocom(&l);
  if (CatalogLogon(l, "blake", "panther")) return why = "logon blake", false;
  for (const char *sql : schema::kBlake)
    if (!run(l, sql)) return false;
  ocom(&l);
  if (CatalogLogon(l, "scott", scottPw.c_str())) return why = "logon scott", false;
  for (const char *sql : schema::kScott)
    if (!run(l, sql)) return false;
  for (const char *sql : catalog_schema::kScott)
    if (!run(l, sql)) return false;
  ocom(&l);
  if (CatalogLogon(l, "system", systemPw.c_str())) return why = "logon system", false;
  for (const char *sql : catalog_schema::kRows)
    if (!run(l, sql)) return false;
  ocom(&l);
  ologof(&l);
  return true;
}

// The schema under home, an empty temporary directory that becomes the
// ORACLE_HOME (SYSTEM/manager, SCOTT/tiger).
inline bool CatalogBuild(const std::string &home, std::string &why) {
  if (home == "/tmp") return why = "no temporary directory", false;
  if (!ora::createDatabase(home.c_str(), "prod", "manager").ok())
    return why = "createDatabase prod", false;
  return CatalogFill(home, "manager", "tiger", false, why);
}

// CatalogBuild for a template (harness.h): "" or why not.
inline std::string CatalogMake(const std::string &home) {
  std::string why;
  return CatalogBuild(home, why) ? "" : why;
}

// The environment variable naming CatalogTest's template.
constexpr const char *CatalogTemplate = "ORACLE_CATALOG_TEMPLATE";

class CatalogTest : public ::testing::Test {
protected:
  void SetUp() override {
    alarm(120); // a stuck call ends the run instead of hanging it
    ASSERT_EQ(zortest::FillFromTemplate(CatalogTemplate, home, CatalogMake), "");
    setenv("ORACLE_HOME", home.c_str(), 1);
    setenv("ORACLE_SID", "prod", 1);
    Logon("scott", "tiger");
    NoLower = 1;
  }
  void TearDown() override {
    ologof(&lda);
    lda = OraLda{};
    NoLower = 1;
    alarm(0);
  }

  // The back end's session as user.
  void Logon(const char *user, const char *password) {
    ASSERT_EQ(CatalogLogon(lda, user, password), 0) << user;
    CurQualif = "PROD";
    CurUser = user;
  }

  // Runs a query on lda as the agent does; every value as text, NULL as
  // "<null>".  Returns 0 or the Oracle error of the failing call.
  int Run(const std::string &sql, Rows *rows) {
    constexpr int kBatch = 8, kWidth = 512;
    OraCda c{};
    int rc = oopen(&c, &lda, nullptr, -1, -1, nullptr, -1);
    if (rc == 0) rc = oparse(&c, sql.c_str(), -1, 1, 2);
    int ncols = 0;
    for (int pos = 1; rc == 0; pos++) {
      char name[80];
      int32_t namel = sizeof name, size = 0, dsize = 0;
      int16_t type = 0, prec = 0, scale = 0, nullok = 0;
      if (odescr(&c, pos, &size, &type, name, &namel, &dsize, &prec, &scale, &nullok)) {
        rc = c.rc == 1007 ? 0 : c.rc;
        break;
      }
      ncols++;
    }
    std::vector<std::vector<char>> bufs(ncols, std::vector<char>(kBatch * kWidth));
    std::vector<std::vector<int16_t>> inds(ncols, std::vector<int16_t>(kBatch));
    for (int i = 0; rc == 0 && i < ncols; i++)
      rc = odefin(&c, i + 1, reinterpret_cast<uint8_t *>(bufs[i].data()), kWidth, ORA_EXT_STRING,
                  -1, inds[i].data(), nullptr, -1, -1, nullptr, nullptr);
    if (rc == 0) rc = oexec(&c);
    for (uint32_t seen = 0; rc == 0 && ncols > 0;) {
      int f = ofen(&c, kBatch);
      if (f != 0 && c.rc != 1403) {
        rc = c.rc;
        break;
      }
      for (uint32_t r = 0; r < c.rpc - seen; r++) {
        std::vector<std::string> row;
        for (int i = 0; i < ncols; i++)
          row.push_back(inds[i][r] == -1 ? "<null>" : std::string(&bufs[i][r * kWidth]));
        rows->push_back(row);
      }
      seen = c.rpc;
      if (f != 0) break;
    }
    oclose(&c);
    return rc;
  }

  Rows Query(const std::string &sql) {
    Rows r;
    EXPECT_EQ(Run(sql, &r), 0) << sql;
    return r;
  }

  zortest::TempDir homeDir;
  std::string home = homeDir.path();
};

// Column i of every row.
inline std::vector<std::string> Column(const Rows &rows, size_t i) {
  std::vector<std::string> v;
  for (const auto &row : rows) v.push_back(i < row.size() ? row[i] : "<none>");
  return v;
}

#endif
