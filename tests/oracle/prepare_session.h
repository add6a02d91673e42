// A session of the back end inside the test process: a temporary database
// "test" with the user SCOTT logged on through the back end's own logon
// area, and statements allocated by the back end's own handler.  Handlers
// called here answer on connection 0, which sends nothing, so a test reads
// what a request did from the slot and the error triple.
#ifndef ZOR_TESTS_ORACLE_PREPARE_SESSION_H
#define ZOR_TESTS_ORACLE_PREPARE_SESSION_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../common/home_oracle.h"
#include "backend.h"
#include "oraopts.h"
#include "qelhandlers.h"
#include "qelproto.h"

struct Triple {
  int component, odbc, native;
  bool operator==(const Triple &o) const {
    return component == o.component && odbc == o.odbc && native == o.native;
  }
};

inline std::ostream &operator<<(std::ostream &os, const Triple &t) {
  return os << "(" << t.component << ", " << t.odbc << ", " << t.native << ")";
}

inline Triple CurrentTriple() { return {QELComponentError, QELODBCError, QELNativeError}; }

class BackendSession : public ::testing::Test {
protected:
  std::unique_ptr<zortest::OracleHome> homeDir;
  std::string home;

  void SetUp() override {
    alarm(120); // a stuck call ends the run instead of hanging it
    homeDir = std::make_unique<zortest::OracleHome>();
    home = homeDir->path();
    ASSERT_EQ(homeDir->error(), "");
    std::memset(&lda, 0, sizeof lda);
    std::memset(hda, 0, sizeof hda);
    ASSERT_EQ(orlon(&lda, hda, "SCOTT", -1, "tiger", -1, 0), 0);
    saved = {NoLower, MaxColBlock, MaxRowBlock, MaxDataSize};
  }

  void TearDown() override {
    for (int s = 1; s <= QelStmtCount(); s++)
      if (QelSlot(s) != nullptr) QelReqFreeStmt(0, s, QEL_DROP);
    ologof(&lda);
    NoLower = saved[0];
    MaxColBlock = saved[1];
    MaxRowBlock = saved[2];
    MaxDataSize = saved[3];
    alarm(0);
  }

  // A new statement through request 1000; its number.
  int Alloc() {
    QelReqAllocStmt(0, 77);
    for (int s = QelStmtCount(); s >= 1; s--)
      if (QelSlot(s) != nullptr && QelSlot(s)->ClientHandle == 77 && !used(s)) {
        mine.push_back(s);
        return s;
      }
    ADD_FAILURE() << "no statement allocated";
    return 0;
  }

  // Runs sql at once on a cursor of its own; the Oracle return code.
  int Run(const std::string &sql) {
    OraCda c{};
    int rc = oopen(&c, &lda, nullptr, -1, -1, nullptr, -1);
    if (rc == 0) rc = oparse(&c, sql.c_str(), -1, 0, 2);
    if (rc == 0) rc = oexec(&c);
    int code = rc != 0 ? c.rc : 0;
    oclose(&c);
    return code;
  }

  // The first row of a query, each column as text ("<null>" for NULL; a
  // DATE as "YYYY-MM-DD HH:MI:SS"; a RAW in hex).
  std::vector<std::string> Row(const std::string &sql) {
    OraCda c{};
    std::vector<std::string> out;
    oopen(&c, &lda, nullptr, -1, -1, nullptr, -1);
    if (oparse(&c, sql.c_str(), -1, 1, 2) != 0) return {"<parse " + std::to_string(c.rc) + ">"};
    std::vector<std::vector<uint8_t>> bufs;
    std::vector<int16_t> types, inds(64);
    std::vector<uint16_t> lens(64);
    for (int pos = 1; pos <= 64; pos++) {
      int32_t size = 0, dsize = 0, nameLength = 0;
      int16_t type = 0, prec = 0, scale = 0, nullok = 0;
      if (odescr(&c, pos, &size, &type, nullptr, &nameLength, &dsize, &prec, &scale, &nullok) != 0)
        break;
      types.push_back(type);
      bufs.emplace_back(8192);
      int ext = type == 12 ? ORA_EXT_DATE : (type == 23 ? ORA_EXT_RAW : ORA_EXT_VARCHAR2);
      odefin(&c, pos, bufs.back().data(), 8192, ext, -1, &inds[pos - 1], nullptr, -1, -1,
             &lens[pos - 1], nullptr);
    }
    int rc = oexfet(&c, 1, 1, 0);
    oclose(&c);
    if (rc != 0) return {"<fetch " + std::to_string(c.rc) + ">"};
    for (size_t i = 0; i < bufs.size(); i++) {
      const uint8_t *b = bufs[i].data();
      if (inds[i] == -1) {
        out.push_back("<null>");
      } else if (types[i] == 12) {
        char text[64];
        snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d",
                 (b[0] - 100) * 100 + b[1] - 100, b[2], b[3], b[4] - 1, b[5] - 1, b[6] - 1);
        out.push_back(text);
      } else if (types[i] == 23) {
        std::string hex;
        char two[3];
        for (int k = 0; k < lens[i]; k++) {
          snprintf(two, sizeof two, "%02x", b[k]);
          hex += two;
        }
        out.push_back(hex);
      } else {
        out.emplace_back(reinterpret_cast<const char *>(b), lens[i]);
      }
    }
    return out;
  }

  std::string Value(const std::string &sql) {
    std::vector<std::string> row = Row(sql);
    return row.empty() ? "<none>" : row[0];
  }

private:
  std::vector<int> mine;
  std::vector<int> saved;
  bool used(int s) const {
    for (int m : mine)
      if (m == s) return true;
    return false;
  }
};

#endif
