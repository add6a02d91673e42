// Other databases named as "db:table": attached while needed, so that a
// session may name any number of them.
#include "dialect_test.h"

#include <set>
#include <string>

namespace {

std::multiset<std::string> Asked;
const char *Refused = nullptr;
bool noteCheck(const char *name) {
  Asked.insert(name);
  return !Refused || std::string(name) != Refused;
}

class OtherDatabases : public DialectTest {
protected:
  // Databases d01 .. dNN, each with one row naming it, then "stores".
  void databases(int n) {
    for (int i = 1; i <= n; i++) {
      std::string name = dbName(i);
      use(name.c_str());
      run("CREATE TABLE t (v integer)");
      run(("INSERT INTO t VALUES (" + std::to_string(i) + ")").c_str());
    }
    tables();
  }
  static std::string dbName(int i) { return (i < 10 ? "d0" : "d") + std::to_string(i); }
  void TearDown() override {
    esql::setDatabaseCheck(nullptr);
    Refused = nullptr;
    Asked.clear();
    DialectTest::TearDown();
  }
};

} // namespace

TEST_F(OtherDatabases, AnyNumberOfDatabasesOverASession) {
  databases(14);
  // Forward, back and forward again: each of 14 databases in turn, more
  // than SQLite keeps attached at once.
  for (int pass = 0; pass < 3; pass++)
    for (int k = 1; k <= 14; k++) {
      int i = pass == 1 ? 15 - k : k;
      EXPECT_EQ(one("SELECT v FROM " + dbName(i) + ":t"), std::to_string(i)) << dbName(i);
    }
  // One statement over several of them.
  EXPECT_EQ(one("SELECT count(*) FROM d01:t, d13:t, d07:t, d14:t"), "1");
}

TEST_F(OtherDatabases, WhatIsInUseStaysAttached) {
  databases(13);
  esql::setDatabaseCheck(noteCheck);
  auto reach = [&](int from, int to) {
    for (int i = from; i <= to; i++)
      EXPECT_EQ(one("SELECT v FROM " + dbName(i) + ":t"), std::to_string(i)) << dbName(i);
  };
  // An open cursor over d01 goes on while others are reached and the
  // least recently used ones make room.
  run("INSERT INTO d01:t VALUES (100)");
  reach(2, 10);
  esql::prepare("c1q", "SELECT v FROM d01:t ORDER BY v");
  esql::declare("c1", "c1q");
  esql::open("c1");
  int32_t v = 0;
  sqlvar_struct var{CINTTYPE, 4, reinterpret_cast<char *>(&v), nullptr, nullptr};
  esql::fetch_into("c1", &var, 1);
  ASSERT_EQ(sqlca.sqlcode, 0);
  EXPECT_EQ(v, 1);
  reach(11, 13);
  esql::fetch_into("c1", &var, 1);
  ASSERT_EQ(sqlca.sqlcode, 0);
  EXPECT_EQ(v, 100);
  esql::close("c1");

  // A statement prepared over d02, whose database was detached since:
  // attached again when it runs, after the check is asked once more.
  esql::prepare("ins", "INSERT INTO d02:t VALUES (7)");
  ASSERT_EQ(sqlca.sqlcode, 0);
  reach(3, 13);
  Asked.clear();
  esql::execute("ins");
  EXPECT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  EXPECT_EQ(Asked.count("d02"), 1u);
  EXPECT_EQ(one("SELECT count(*) FROM d02:t"), "2");
  // Refused now: the statement fails with the permission error.
  reach(3, 13);
  Refused = "d02";
  esql::execute("ins");
  EXPECT_EQ(sqlca.sqlcode, -387);
  Refused = nullptr;

  // A transaction holds each database it reached until it ends (as does
  // an open cursor): d03's new row is there to commit after others were
  // reached; beyond SQLite's ten a further one is refused, nothing else
  // changes.
  run("BEGIN WORK");
  run("INSERT INTO d03:t VALUES (33)");
  for (int i = 4; i <= 12; i++)
    EXPECT_EQ(one("SELECT count(*) FROM " + dbName(i) + ":t WHERE v = " + std::to_string(i)), "1");
  int rc = 0;
  rows("SELECT v FROM d13:t", &rc);
  EXPECT_EQ(rc, -329);
  run("COMMIT WORK");
  EXPECT_EQ(one("SELECT count(*) FROM d03:t"), "2");
  reach(1, 13);
  esql::free("c1");
  esql::free("c1q");
  esql::free("ins");
}

// A database is one name whatever its case: a second spelling is not made,
// and every spelling reaches the one file, the access check asked under the
// name as made.
TEST_F(OtherDatabases, NamesDifferingOnlyInCaseAreOneDatabase) {
  databases(1);
  EXPECT_NE(esql::createDatabase("D01", true, false), "");
  EXPECT_NE(esql::createDatabase("Stores", true, false), "");
  esql::setDatabaseCheck(noteCheck);
  for (const char *spelling : {"d01", "D01"})
    EXPECT_EQ(one(std::string("SELECT v FROM ") + spelling + ":t"), "1") << spelling;
  EXPECT_EQ(Asked.count("D01"), 0u);
  run("INSERT INTO D01:t VALUES (2)");
  EXPECT_EQ(one("SELECT count(*) FROM d01:t"), "2");
  esql::database("D01");
  ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  EXPECT_EQ(one("SELECT count(*) FROM t"), "2");
}
