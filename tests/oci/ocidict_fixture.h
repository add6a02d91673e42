// The dictionary tests' schema built through the Oracle calls, and a
// connection that runs statements the way the Oracle agent does: deferred
// parse, describe to the end of the select list, every column defined as
// text, execute, fetch in arrays. It has the interface of the dictionary
// tests' connection, so their catalog tests run through the calls unchanged.
#ifndef ZOR_OCIDICT_FIXTURE_H
#define ZOR_OCIDICT_FIXTURE_H

#include "harness.h"
#include "../common/template.h"
#include "ociint.h"
#include "oci7.h"
#include "schema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

using Rows = std::vector<std::vector<std::string>>;

struct OciConn {
  OraLda lda{};
  bool on = false;
  struct {
    std::string sql;
  } last;                           // the text last run
  std::vector<OraColumnDesc> descs; // the last query's columns

  OciConn() = default;
  OciConn(const OciConn &) = delete;
  OciConn &operator=(const OciConn &) = delete;
  ~OciConn() {
    if (on) ologof(&lda);
  }

  // Logs on as user; the work of the previous user is committed first.
  int Logon(const std::string &user, const std::string &pw) {
    if (on) ocom(&lda);
    uint8_t hda[256] = {};
    int rc = orlon(&lda, hda, user.c_str(), -1, pw.c_str(), -1, 0);
    on = on || rc == 0;
    return rc;
  }

  // Runs sql with text values for its markers :1, :2, ...; a query's rows
  // come as text, NULL as "<null>". Returns 0 or the Oracle error of the
  // failing call, whose text goes to msg.
  int Run(const std::string &sql, Rows *rows = nullptr, std::string *msg = nullptr,
          const std::vector<std::string> &binds = {}) {
    constexpr int Batch = 4, Width = 2048;
    last.sql = sql;
    OraCda c{};
    int rc = oopen(&c, &lda, nullptr, -1, -1, nullptr, -1);
    if (rc == 0) rc = oparse(&c, sql.c_str(), -1, 1, 2);
    std::vector<OraColumnDesc> cols;
    for (int pos = 1; rc == 0; pos++) {
      char name[80];
      int32_t namel = sizeof name, size = 0, dsize = 0;
      int16_t type = 0, prec = 0, scale = 0, nullok = 0;
      if (odescr(&c, pos, &size, &type, name, &namel, &dsize, &prec, &scale, &nullok)) {
        rc = c.rc == ora::ErrNotInSelectList ? 0 : c.rc;
        break;
      }
      cols.push_back(OraColumnDesc{std::string(name, static_cast<size_t>(namel)), type, size, dsize,
                                   prec, scale, nullok});
    }
    for (size_t i = 0; rc == 0 && i < binds.size(); i++)
      rc = obndrn(&c, static_cast<int>(i) + 1, reinterpret_cast<const uint8_t *>(binds[i].c_str()),
                  -1, ORA_EXT_STRING, -1, nullptr, nullptr, -1, -1);
    std::vector<std::vector<char>> bufs(cols.size(), std::vector<char>(Batch * Width));
    std::vector<std::vector<int16_t>> inds(cols.size(), std::vector<int16_t>(Batch));
    for (size_t i = 0; rc == 0 && i < cols.size(); i++)
      rc = odefin(&c, static_cast<int>(i) + 1, reinterpret_cast<uint8_t *>(bufs[i].data()), Width,
                  ORA_EXT_STRING, -1, inds[i].data(), nullptr, -1, -1, nullptr, nullptr);
    if (rc == 0) rc = oexec(&c);
    for (uint32_t seen = 0; rc == 0 && !cols.empty();) {
      int f = ofen(&c, Batch);
      if (f != 0 && f != ora::ErrNoData) {
        rc = f;
        break;
      }
      for (uint32_t r = 0; rows && r < c.rpc - seen; r++) {
        std::vector<std::string> row;
        for (size_t i = 0; i < cols.size(); i++)
          row.push_back(inds[i][r] == -1 ? "<null>" : std::string(&bufs[i][r * Width]));
        rows->push_back(row);
      }
      seen = c.rpc;
      if (f == ora::ErrNoData) break;
    }
    oclose(&c);
    if (rc == 0 && !cols.empty()) descs = cols;
    if (rc && msg) {
      char text[1024];
      oerhms(&lda, static_cast<int16_t>(rc), text, sizeof text);
      *msg = text;
    }
    return rc;
  }

  Rows Query(const std::string &sql) {
    Rows r;
    std::string m;
    EXPECT_EQ(Run(sql, &r, &m), 0) << sql << "\n" << m;
    return r;
  }

  // First column of the first row, "" when none.
  std::string One(const std::string &sql) {
    Rows r = Query(sql);
    return r.empty() ? "" : r[0][0];
  }
};

// The schema of schema.h made in home through the calls: databases PROD
// and OTHER, SCOTT's work committed.  "" or why not.
inline std::string OciDictMake(const std::string &home) {
  setenv("ORACLE_HOME", home.c_str(), 1);
  if (!ora::createDatabase(home.c_str(), "other", "manager").ok() ||
      !ora::createDatabase(home.c_str(), "prod", "manager").ok())
    return "cannot make the databases";
  setenv("ORACLE_SID", "other", 1);
  {
    OciConn r;
    if (r.Logon("system", "manager") || r.Run("CREATE USER scott IDENTIFIED BY tiger") ||
        r.Logon("scott", "tiger"))
      return "cannot make SCOTT on OTHER";
    for (const char *sql : schema::kRemote)
      if (r.Run(sql)) return std::string("OTHER: ") + sql;
    if (ocom(&r.lda)) return "OTHER: commit";
  }
  setenv("ORACLE_SID", "prod", 1);
  OciConn c;
  schema::BuildProd(c);
  if (::testing::Test::HasFatalFailure()) return "PROD: the schema";
  return ocom(&c.lda) ? "PROD: commit" : "";
}

// The environment variable naming the schema's template (harness.h).
constexpr const char *OciDictTemplate = "OCI_DICT_TEMPLATE";

// The schema in a temporary ORACLE_HOME (a copy of the template made once
// per test run); c is logged on to PROD as SCOTT.
class OraDict : public ::testing::Test {
protected:
  void SetUp() override {
    alarm(100); // a stuck call ends the run instead of hanging it
    dir = std::make_unique<zortest::TempDir>();
    home = dir->path();
    ASSERT_EQ(zortest::FillFromTemplate(OciDictTemplate, home, OciDictMake), "");
    setenv("ORACLE_HOME", home.c_str(), 1);
    setenv("ORACLE_SID", "prod", 1);
    c = std::make_unique<OciConn>();
    ASSERT_EQ(c->Logon("scott", "tiger"), 0);
  }
  void TearDown() override {
    c.reset();
    dir.reset();
    alarm(0);
  }

  std::unique_ptr<zortest::TempDir> dir;
  std::string home;
  std::unique_ptr<OciConn> c;
};

#endif
