// A temporary ORACLE_HOME with the database "test" (SYSTEM/manager and
// SCOTT/tiger) and a session of SCOTT on it.
#ifndef ZOR_OCIFIXTURE_H
#define ZOR_OCIFIXTURE_H

#include "../common/home_oracle.h"
#include "ociint.h"
#include "oci7.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdlib.h>
#include <string>
#include <unistd.h>

class OciTest : public ::testing::Test {
protected:
  std::unique_ptr<zortest::OracleHome> dir;
  std::string home;
  OraLda lda{};
  uint8_t hda[256]{};

  void SetUp() override {
    alarm(100); // a stuck call ends the run instead of hanging it
    dir = std::make_unique<zortest::OracleHome>();
    home = dir->path();
    ASSERT_EQ(dir->error(), "");
    ASSERT_EQ(logon(lda, "scott", "tiger"), 0);
  }
  void TearDown() override {
    ologof(&lda);
    dir.reset();
    alarm(0);
  }
  int logon(OraLda &l, const char *user, const char *pw) {
    uint8_t h[256] = {};
    return orlon(&l, h, user, -1, pw, -1, 0);
  }
  // Parses (immediate) and executes sql on a fresh cursor of l.
  int run(OraLda &l, const char *sql, uint32_t *rows = nullptr) {
    OraCda c{};
    int rc = oopen(&c, &l, nullptr, -1, -1, nullptr, -1);
    if (rc == 0) rc = oparse(&c, sql, -1, 0, 2);
    if (rc == 0) rc = oexec(&c);
    if (rows) *rows = c.rpc;
    oclose(&c);
    return rc;
  }
  int run(const char *sql, uint32_t *rows = nullptr) { return run(lda, sql, rows); }
  // The first column of the first row of a query, as text ("" for none).
  std::string value(OraLda &l, const char *sql) {
    OraCda c{};
    char buf[256] = {};
    int16_t ind = 0;
    oopen(&c, &l, nullptr, -1, -1, nullptr, -1);
    oparse(&c, sql, -1, 1, 2);
    odefin(&c, 1, reinterpret_cast<uint8_t *>(buf), sizeof buf, ORA_EXT_STRING, -1, &ind, nullptr,
           -1, -1, nullptr, nullptr);
    int rc = oexfet(&c, 1, 1, 0);
    oclose(&c);
    if (rc) return "<" + std::to_string(rc) + ">";
    return ind == -1 ? "<null>" : buf;
  }
  std::string value(const char *sql) { return value(lda, sql); }
};

#endif
