// A scratch Oracle database for the fuzz targets that run statements: made
// once in a temporary home with the user SCOTT and a few tables with rows,
// then put back to that first state before each input, so that every input
// runs against the same database whatever the ones before it did.
#ifndef ZOR_TESTS_FUZZ_SCRATCH_DB_H
#define ZOR_TESTS_FUZZ_SCRATCH_DB_H

#include <crypt.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "../common/home_oracle.h"
#include "oci7.h"

namespace scratch {

// The tables every input finds.
inline const char *const kTables[] = {
    ("CREATE TABLE emp (id NUMBER(10) PRIMARY KEY, name VARCHAR2(30) NOT NULL, salary NUMBER(8,2), "
     "hired DATE, dept NUMBER(4))"),
    "CREATE TABLE dept (id NUMBER(4) PRIMARY KEY, name VARCHAR2(20))",
    "CREATE TABLE notes (id NUMBER(10), body LONG)",
    "CREATE TABLE bins (id NUMBER(10), data RAW(16), doc LONG RAW)",
    "INSERT INTO dept VALUES (10, 'SALES')",
    "INSERT INTO dept VALUES (20, 'RESEARCH')",
    "INSERT INTO emp VALUES (1, 'SMITH', 800, TO_DATE('1980-12-17','YYYY-MM-DD'), 20)",
    "INSERT INTO emp VALUES (2, 'ALLEN', 1600.5, TO_DATE('1981-02-20','YYYY-MM-DD'), 10)",
    "INSERT INTO emp VALUES (3, 'WARD', NULL, NULL, NULL)",
    "INSERT INTO notes VALUES (1, 'a long value that spans more than a few bytes of text')",
    "INSERT INTO bins VALUES (1, '00FF10', 'DEADBEEF')",
};

struct Home {
  std::string root; // the temporary directory: ORACLE_HOME is root/home
  std::string home;
  std::string dbdir;                           // home/dbs/test
  std::string pristine;                        // root/pristine: the first state of dbdir
  std::unique_ptr<zortest::OracleHome> oracle; // in home
};

inline Home &TheHome() {
  static Home h;
  return h;
}

[[noreturn]] inline void Fail(const char *what) {
  std::fprintf(stderr, "scratch database: %s\n", what);
  std::abort();
}

inline int RunSql(OraLda &lda, const char *sql) {
  OraCda c{};
  int rc = oopen(&c, &lda, nullptr, -1, -1, nullptr, -1);
  if (rc == 0) rc = oparse(&c, sql, -1, 0, 2);
  if (rc == 0) rc = oexec(&c);
  oclose(&c);
  return rc;
}

// The login's hash is made again with the cheapest SHA-512 setting: a logon
// per input must not spend its time in the password hash.
inline void CheapLogin(const std::string &home) {
  ora::DbPaths paths;
  if (!ora::locateDatabase(home.c_str(), "test", paths)) Fail("locate");
  crypt_data data{};
  const char *hash = crypt_rn("tiger", "$6$rounds=1000$zorfuzz$", &data, sizeof data);
  if (hash == nullptr || hash[0] == '*') Fail("crypt");
  dbc::Database login;
  dbc::Statement st;
  if (!login.open(paths.login, false).ok() ||
      !st.prepare(login.handle(), "UPDATE login SET hash = ?1 WHERE name = 'SCOTT'").ok())
    Fail("login file");
  st.bindText(1, hash);
  if (st.step() != SQLITE_DONE) Fail("login update");
}

// Makes the database and its first state; sets ORACLE_HOME and ORACLE_SID.
inline void Create() {
  Home &h = TheHome();
  // In memory-backed storage where there is some: commits wait for no disk.
  char dir[] = "/dev/shm/zorfuzzdb-XXXXXX";
  char fallback[] = "/tmp/zorfuzzdb-XXXXXX";
  char *made = mkdtemp(dir);
  if (made == nullptr) made = mkdtemp(fallback);
  if (made == nullptr) Fail("mkdtemp");
  h.root = made;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(TheHome().root, ec);
  });
  // The home is a directory of its own in root, so that what a statement
  // writes beside it is seen as outside it.
  h.home = h.root + "/home";
  std::filesystem::create_directories(h.home);
  zortest::HomeSpec spec;
  spec.in = h.home;
  h.oracle = std::make_unique<zortest::OracleHome>(spec);
  if (!h.oracle->ok()) Fail(h.oracle->error().c_str());
  CheapLogin(h.home);
  OraLda lda{};
  uint8_t hda[256] = {};
  if (orlon(&lda, hda, "SCOTT", -1, "tiger", -1, 0) != 0) Fail("logon");
  for (const char *sql : kTables)
    if (RunSql(lda, sql) != 0) Fail(sql);
  ocom(&lda);
  ologof(&lda);
  h.dbdir = h.home + "/dbs/test";
  h.pristine = h.root + "/pristine";
  std::filesystem::copy(h.dbdir, h.pristine, std::filesystem::copy_options::recursive);
}

// Puts the database files back to the first state.  No session may be open.
inline void Restore() {
  Home &h = TheHome();
  std::error_code ec;
  std::filesystem::remove_all(h.dbdir, ec);
  std::filesystem::copy(h.pristine, h.dbdir, std::filesystem::copy_options::recursive, ec);
  if (ec) Fail("restore");
}

} // namespace scratch

#endif
