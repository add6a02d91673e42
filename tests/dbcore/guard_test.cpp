// The database core's guards on every connection: the function allow-list
// a layer's authorizer applies, the switched-off extension and tokenizer
// registration, and the limits on values, statement texts and memory.
#include "dbcore.h"
#include "dbmemory.h"

#include <gtest/gtest.h>

#include "harness.h"

#include <filesystem>
#include <stdlib.h>
#include <string>

namespace {

using zortest::TempDir;

// An authorizer that applies nothing but the list.
const dbc::FunctionAllowList TestList = {"upper", "Length", "UPPER"};

int listOnly(void *, int action, const char *, const char *b, const char *, const char *) {
  return dbc::authorizeFunction(TestList, action, b);
}

class Guarded : public ::testing::Test {
protected:
  TempDir dir;
  dbc::Database db;
  void SetUp() override { ASSERT_TRUE(db.open(dir.path() + "/g.db", true).ok()); }
  // The first column of the first row, or "error: <message>".
  std::string query(const std::string &sql) {
    dbc::Statement st;
    dbc::Error e = st.prepare(db.handle(), sql);
    if (!e.ok()) return "error: " + e.message;
    int rc = st.step();
    if (rc != SQLITE_ROW) return "error: " + db.lastError().message;
    return std::string(st.text(0));
  }
};

TEST(FunctionAllowList, NamesMatchCaseBlindOnlyWhole) {
  EXPECT_EQ(TestList.size(), 2u); // duplicates in any case count once
  struct Case {
    const char *name;
    bool allowed;
  } cases[] = {
      {"upper", true}, {"UPPER", true},   {"length", true}, {"LeNgTh", true},
      {"uppe", false}, {"upperx", false}, {"", false},      {"lower", false},
  };
  for (const Case &k : cases) EXPECT_EQ(TestList.allows(k.name), k.allowed) << k.name;
  // Only function calls are the list's business.
  EXPECT_EQ(dbc::authorizeFunction(TestList, SQLITE_FUNCTION, "lower"), SQLITE_DENY);
  EXPECT_EQ(dbc::authorizeFunction(TestList, SQLITE_FUNCTION, nullptr), SQLITE_DENY);
  EXPECT_EQ(dbc::authorizeFunction(TestList, SQLITE_FUNCTION, "Upper"), SQLITE_OK);
  EXPECT_EQ(dbc::authorizeFunction(TestList, SQLITE_READ, "lower"), SQLITE_OK);
}

void twice(sqlite3_context *ctx, int, sqlite3_value **argv) {
  sqlite3_result_int64(ctx, 2 * sqlite3_value_int64(argv[0]));
}

const dbc::SqlFunction Registered[] = {
    {"t_client", 1, twice, true},
    {"t_schema", 1, twice, true, dbc::SqlFunction::Schema},
    {"t_layer", 1, twice, false, dbc::SqlFunction::Layer},
};

TEST(FunctionAllowList, RegisteredTablesGiveTheListSaveTheLayersOwn) {
  const dbc::FunctionAllowList list = {{Registered, dbc::SqlFunctions(Registered, 1)},
                                       {"upper", "T_CLIENT"}};
  EXPECT_EQ(list.size(), 3u);
  for (const char *name : {"t_client", "T_Schema", "upper"}) EXPECT_TRUE(list.allows(name)) << name;
  for (const char *name : {"t_layer", "lower"}) EXPECT_FALSE(list.allows(name)) << name;
}

TEST_F(Guarded, RegisteredFunctionsReachTheSchemaOnlyWhenTheirTableSaysSo) {
  ASSERT_EQ(dbc::registerFunctions(db.handle(), Registered, nullptr), SQLITE_OK);
  EXPECT_EQ(query("SELECT t_client(1) + t_schema(2) + t_layer(3)"), "12");
  // A view runs with untrusted schema: only innocuous functions.
  ASSERT_TRUE(db.exec("CREATE VIEW vs AS SELECT t_schema(5) AS v; CREATE VIEW vl AS SELECT "
                      "t_layer(5) AS v; CREATE VIEW vc AS SELECT t_client(5) AS v")
                  .ok());
  EXPECT_EQ(query("SELECT v FROM vs"), "10");
  EXPECT_EQ(query("SELECT v FROM vl"), "10");
  EXPECT_NE(query("SELECT v FROM vc").find("unsafe use of t_client"), std::string::npos);
}

TEST_F(Guarded, AuthorizerWithTheListRefusesOtherCalls) {
  sqlite3_set_authorizer(db.handle(), listOnly, nullptr);
  EXPECT_EQ(query("SELECT upper('a') || length('abc')"), "A3");
  for (const char *sql :
       {"SELECT lower('A')", "SELECT sqlite_version()", "SELECT upper(fts3_tokenizer('simple'))",
        "SELECT count(*) FROM (SELECT 1)"})
    EXPECT_NE(query(sql).find("not authorized to use function"), std::string::npos) << sql;
}

// The list, the read check, and SQLite's own needs once an ALTER TABLE
// was allowed (until the next statement).
bool Altering = false;
int listAndAlter(void *, int action, const char *a, const char *b, const char *, const char *view) {
  if (action == SQLITE_ALTER_TABLE) Altering = true;
  if (Altering && dbc::alterTableNeeds(action, b)) return SQLITE_OK;
  if (action == SQLITE_SELECT || action == SQLITE_READ)
    return dbc::authorizeRead(action, a, b, view);
  return dbc::authorizeFunction(TestList, action, b);
}

TEST_F(Guarded, AlterTableCompilesWithSqlitesOwnFunctionsOnly) {
  ASSERT_TRUE(db.exec("CREATE TABLE t(a INTEGER, b TEXT); CREATE INDEX ti ON t(a);"
                      " CREATE VIEW tv AS SELECT a FROM t")
                  .ok());
  sqlite3_set_authorizer(db.handle(), listAndAlter, nullptr);
  for (const char *sql : {"ALTER TABLE t ADD COLUMN c TEXT", "ALTER TABLE t RENAME COLUMN b TO d",
                          "ALTER TABLE t DROP COLUMN c", "ALTER TABLE t RENAME TO u"}) {
    Altering = false;
    dbc::Error e = db.exec(sql);
    EXPECT_TRUE(e.ok()) << sql << ": " << e.message;
  }
  Altering = false;
  EXPECT_EQ(query("SELECT count(*) FROM u"), "error: not authorized to use function: count");
  struct Case {
    int action;
    const char *name;
    bool needed;
  } cases[] = {
      {SQLITE_FUNCTION, "printf", true},
      {SQLITE_FUNCTION, "substr", true},
      {SQLITE_FUNCTION, "sqlite_rename_table", true},
      {SQLITE_FUNCTION, "sqlite_drop_column", true},
      {SQLITE_FUNCTION, "sqlite_version", false},
      {SQLITE_FUNCTION, "upper", false},
      {SQLITE_FUNCTION, nullptr, false},
      {SQLITE_READ, "sqlite_master", true},
      {SQLITE_INSERT, "t", false},
  };
  for (const Case &k : cases)
    EXPECT_EQ(dbc::alterTableNeeds(k.action, k.name), k.needed) << (k.name ? k.name : "null");
}

TEST_F(Guarded, NoExtensionsAndNoTokenizerRegistration) {
  // Without any authorizer: the connection's own configuration refuses.
  EXPECT_NE(query("SELECT load_extension('/tmp/nothing.so')").find("not authorized"),
            std::string::npos);
  EXPECT_EQ(sqlite3_load_extension(db.handle(), "/tmp/nothing.so", nullptr, nullptr), SQLITE_ERROR);
  std::string r = query("SELECT fts3_tokenizer('evil', x'1020304050607080')");
  EXPECT_EQ(r.rfind("error: ", 0), 0u) << r;
  EXPECT_NE(query("SELECT fts3_tokenizer('evil')").find("unknown tokenizer"), std::string::npos);
}

TEST_F(Guarded, LimitsOfEveryConnection) {
  EXPECT_EQ(sqlite3_limit(db.handle(), SQLITE_LIMIT_LENGTH, -1), dbc::MaxValueLength);
  EXPECT_EQ(sqlite3_limit(db.handle(), SQLITE_LIMIT_SQL_LENGTH, -1), dbc::MaxSqlLength);
  EXPECT_EQ(dbc::heapLimit(-1), dbc::HeapLimit);

  // Statement text: the limit itself compiles, one byte more does not.
  std::string head = "SELECT 1 -- ";
  std::string sql = head + std::string(dbc::MaxSqlLength - head.size(), 'c');
  dbc::Statement st;
  EXPECT_TRUE(st.prepare(db.handle(), sql).ok());
  dbc::Error e = st.prepare(db.handle(), sql + "c");
  EXPECT_EQ(e.code, SQLITE_TOOBIG);
  EXPECT_EQ(query("SELECT 2"), "2");

  // Values: the limit binds and comes back whole, one byte more is
  // refused at bind (also beyond what an int can count), and the
  // statement still runs afterwards.
  ASSERT_TRUE(st.prepare(db.handle(), "SELECT length(?1)").ok());
  std::string v(dbc::MaxValueLength, 'v');
  EXPECT_EQ(st.bindText(1, v), SQLITE_OK);
  ASSERT_EQ(st.step(), SQLITE_ROW);
  EXPECT_EQ(st.integer(0), dbc::MaxValueLength);
  st.reset();
  v += 'v';
  EXPECT_EQ(st.bindText(1, v), SQLITE_TOOBIG);
  EXPECT_EQ(st.bindBlob(1, v), SQLITE_TOOBIG);
  std::string_view huge(v.data(), size_t{1} << 32 | 5); // never read: refused by its size
  EXPECT_EQ(st.bindText(1, huge), SQLITE_TOOBIG);
  v.clear();
  v.shrink_to_fit();
  EXPECT_EQ(st.bindText(1, "abc"), SQLITE_OK);
  ASSERT_EQ(st.step(), SQLITE_ROW);
  EXPECT_EQ(st.integer(0), 3);
  st.finalize();

  // Values made by SQL.
  EXPECT_EQ(query("SELECT length(zeroblob(" + std::to_string(dbc::MaxValueLength) + "))"),
            std::to_string(dbc::MaxValueLength));
  std::string z = query("SELECT length(zeroblob(" + std::to_string(dbc::MaxValueLength + 1) + "))");
  EXPECT_NE(z.find("too big"), std::string::npos) << z;
  std::string p = query("SELECT length(printf('%.*c', 300000000, 'x'))");
  // SQLite's printf gives NULL when its text would pass the limit.
  EXPECT_TRUE(p.empty() || p.find("too big") != std::string::npos) << p;
  EXPECT_EQ(query("SELECT 3"), "3");
}

TEST_F(Guarded, HeapLimitFailsTheStatementNotTheConnection) {
  const int64_t before = dbc::heapLimit(8 * 1024 * 1024);
  std::string r = query("SELECT length(randomblob(16 * 1024 * 1024))");
  dbc::heapLimit(before);
  EXPECT_NE(r.find("out of memory"), std::string::npos) << r;
  EXPECT_EQ(query("SELECT 4"), "4");
}

} // namespace
