// Test fixture for the Oracle dictionary module: a database directory in a
// temporary folder, a connection with the dictionary, the schema of
// schema.h, and helpers that adapt and run statements.
#ifndef ZOR_TESTS_ORADICT_FIXTURE_H
#define ZOR_TESTS_ORADICT_FIXTURE_H

#include <gtest/gtest.h>
#include <oradict.h>

#include "dbcore.h"
#include "dbdeckey.h"
#include "oraerror.h"

#include "harness.h"
#include "schema.h"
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
      for (char c : n)
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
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
    // Links log on with the logins above, which stand in for every
    // database's store here.
    ses.link_secret = [](const std::string &, const std::string &, const std::string &p) {
      return dbc::hashPassword(p);
    };
    ses.link_logon = [this](const std::string &, const std::string &u, const std::string &secret) {
      auto it = logins.find(u);
      return it != logins.end() && dbc::checkPassword(it->second, secret) ? 0 : 1017;
    };
    EXPECT_EQ(OraDictOpen(db, &ses), 0);
  }
  ~Conn() { sqlite3_close(db); }
  Conn(const Conn &) = delete;
  Conn &operator=(const Conn &) = delete;

  // Logs on as the layer does: the login store checks, the dictionary follows.
  int Logon(const std::string &u, const std::string &p) {
    std::string name = u;
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
      name = name.substr(1, name.size() - 2);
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
    dbc::Statement st;
    dbc::Error e = st.prepare(db, a.sql);
    if (!e.ok()) {
      int code = ora::dictionaryError(e, msg);
      if (msg) *msg += " [" + a.sql + "]";
      return code;
    }
    int n = st.columnCount();
    int src;
    while ((src = st.step()) == SQLITE_ROW) {
      if (!rows) continue;
      std::vector<std::string> r;
      for (int i = 0; i < n; ++i) {
        // Numbers as the client layer shows them: integral reals without ".0".
        if (st.type(i) == SQLITE_FLOAT) {
          char b[64];
          std::snprintf(b, sizeof b, "%.15g", st.real(i));
          r.push_back(b);
          continue;
        }
        // A NUMBER in the exact stored form: its digits.
        if (std::string digits;
            st.type(i) == SQLITE_BLOB && dbc::keyText(st.blob(i), 255, digits)) {
          r.push_back(digits);
          continue;
        }
        r.push_back(st.type(i) == SQLITE_NULL ? "<null>" : std::string(st.text(i)));
      }
      rows->push_back(r);
    }
    if (src != SQLITE_DONE) return ora::dictionaryError(dbc::lastError(db), msg);
    if (!a.followup.empty()) { // the layer runs it right after
      dbc::Error fe = dbc::exec(db, a.followup.c_str());
      if (!fe.ok()) return ora::dictionaryError(fe, msg);
    }
    if (a.kind == OraKind::Query) {
      descs.clear();
      for (int i = 0; i < n; ++i) descs.push_back(OraDescribe(st.handle(), a, i));
    }
    st.finalize();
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
    tmp = std::make_unique<zortest::TempDir>();
    dir = tmp->path();
    BuildRemote();
    c = std::make_unique<Conn>(dir, "prod");
    c->logins["SYSTEM"] = "manager";
    schema::BuildProd(*c);
  }

  // The database the link REMOTE reaches: user SCOTT with two tables.
  void BuildRemote() {
    Conn r(dir, "other");
    r.logins["SCOTT"] = "tiger";
    ASSERT_EQ(r.Logon("SCOTT", "tiger"), 0);
    for (const char *sql : schema::kRemote) ASSERT_EQ(r.Run(sql), 0) << sql;
  }

  void TearDown() override {
    c.reset();
    tmp.reset();
  }

  std::unique_ptr<zortest::TempDir> tmp;
  std::string dir;
  std::unique_ptr<Conn> c;
};

#endif
