// INSERTs of one form that the layer keeps compiled: each stores what the
// usual road stores (or fails with its message), and a kept statement
// follows changes of the table, of identity values and of rights.
#include "command_helpers.h"
#include "ctint.h"
#include "fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace ctfix;

namespace {

struct Outcome {
  bool failed = false;
  std::string value;    // the stored value as text
  std::string messages; // the server messages' numbers and texts
};

// Runs sql and reads back the row of key k.
Outcome insertAndRead(Session &s, const std::string &sql, int k) {
  Messages().clear();
  Outcome o;
  for (CS_INT t : s.run(sql)) o.failed = o.failed || t == CS_CMD_FAIL;
  for (const Message &m : Messages()) o.messages += std::to_string(m.number) + " " + m.text + ";";
  std::vector<std::string> rows;
  s.run("select convert(varchar(40), v) from " + sql.substr(12, sql.find(' ', 12) - 12) +
            " where k = " + std::to_string(k),
        &rows);
  o.value = rows.empty() ? "(none)" : rows[0];
  return o;
}

struct TypeCase {
  const char *type;
  std::vector<const char *> literals;
};

// Each literal is inserted through the kept form (after a first value of
// the form made it) and with a comment, which takes the usual road.
TEST(CtlibKeptInserts, StoreWhatTheUsualRoadStores) {
  const TypeCase cases[] = {
      {"int", {"1", "-5", "2147483647", "2147483648", "007", "'12'", "1.5", "NULL"}},
      {"smallint", {"32767", "32768", "-32768", "-32769"}},
      {"tinyint", {"255", "256", "-1", "0"}},
      {"numeric(10,2)",
       {"0.01", "-0.13", "1.50", "12345678.99", "0.005", "-0.0", "123456789.5", "5", "-7",
        "99999999999"}},
      {"money", {"3.1416", "-0.5", "12.34567", "0.1", "922337203685477"}},
      {"float", {"0.1", "-2.5", "1.7976931", "3", "123456.789012"}},
      {"real", {"1.25", "0.3", "-0.0"}},
      {"char(5)", {"'ab'", "'abcdef'", "'it''s'", "' '", "12"}},
      {"varchar(10)", {"'hello'", "'  x  '", "'0123456789x'", "'a\"b'", "3.25"}},
      {"datetime",
       {"'1998-07-04 00:05:09.123'", "'Jan 2 2001'", "'2001-02-30'", "'20010203'", "'1753-01-01'",
        "'12:30'"}},
      {"bit", {"1", "0", "2"}},
  };
  Session s;
  ASSERT_EQ(s.connect("u1", UserPassword), CS_SUCCEED);
  for (const TypeCase &c : cases) {
    std::string name(c.type);
    name = name.substr(0, name.find('('));
    const std::string table = "kv_" + name;
    ASSERT_EQ(s.run("create table " + table + "(k int not null, v " + c.type + " null)").front(),
              CS_CMD_SUCCEED);
    int k = 0;
    for (const char *lit : c.literals) {
      k++;
      const std::string kept =
          "insert into " + table + " values(" + std::to_string(k) + ", " + lit + ")";
      const std::string usual = "insert into " + table + " values(" + std::to_string(1000 + k) +
                                ", " + lit + ") -- the usual road";
      Outcome a = insertAndRead(s, kept, k), b = insertAndRead(s, usual, 1000 + k);
      EXPECT_EQ(a.failed, b.failed) << c.type << " " << lit;
      EXPECT_EQ(a.value, b.value) << c.type << " " << lit;
      EXPECT_EQ(a.messages, b.messages) << c.type << " " << lit;
    }
    s.run("drop table " + table);
  }
}

TEST(CtlibKeptInserts, FollowTheTableIdentityValuesAndRights) {
  Session sa, u1;
  ASSERT_EQ(sa.connect("sa", SaPassword), CS_SUCCEED);
  ASSERT_EQ(u1.connect("u1", UserPassword), CS_SUCCEED);
  std::vector<std::string> rows;
  // A table made again with other types.
  u1.run("create table kc(a int null, b varchar(5) null)");
  u1.run("insert into kc values(1, 'x')");
  u1.run("insert into kc values(2, 'y')");
  u1.run("drop table kc");
  u1.run("create table kc(a varchar(5) null, b int null)");
  EXPECT_EQ(u1.run("insert into kc values(3, 'z')").front(), CS_CMD_FAIL);
  EXPECT_EQ(u1.run("insert into kc values(4, 5)").front(), CS_CMD_SUCCEED);
  u1.run("select a, b from kc", &rows);
  EXPECT_EQ(rows, (std::vector<std::string>{"4|5"}));
  // Identity values go on from row to row.
  rows.clear();
  u1.run("create table kid(id numeric(5,0) identity, v int null)");
  for (int i = 0; i < 3; i++) u1.run("insert into kid values(" + std::to_string(10 + i) + ")");
  u1.run("select id, v from kid order by id\nselect @@identity", &rows);
  EXPECT_EQ(rows, (std::vector<std::string>{"1|10", "2|11", "3|12", "3"}));
  // A right taken by another session holds at the next INSERT.
  sa.run("use sales\ncreate table kr(a int null)\ngrant insert on kr to u1");
  EXPECT_EQ(u1.run("insert into kr values(1)").front(), CS_CMD_SUCCEED);
  EXPECT_EQ(u1.run("insert into kr values(2)").front(), CS_CMD_SUCCEED);
  sa.run("revoke insert on kr from u1");
  Messages().clear();
  EXPECT_EQ(u1.run("insert into kr values(3)").front(), CS_CMD_FAIL);
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back().number, 229);
  rows.clear();
  sa.run("select count(*) from kr\ndrop table kr", &rows);
  EXPECT_EQ(rows, (std::vector<std::string>{"2"}));
  u1.run("drop table kc\ndrop table kid");
}

// While another session changes the user, its rights and the table, a
// kept form answers as the usual road does (a comment sends a text there).
TEST(CtlibKeptInserts, FollowAnotherSessionsChanges) {
  Session sa, u1;
  ASSERT_EQ(sa.connect("sa", SaPassword), CS_SUCCEED);
  ASSERT_EQ(u1.connect("u1", UserPassword), CS_SUCCEED);
  sa.run("use sales\ncreate table kao(v int null)\ngrant insert on kao to u1");
  u1.run("use sales");
  int n = 0;
  // The kept form's outcome and the usual road's: failure and messages.
  auto roads = [&] {
    std::string out;
    for (const char *tail : {"", " -- the usual road"}) {
      Messages().clear();
      bool failed = false;
      for (CS_INT t : u1.run("insert into kao values(" + std::to_string(++n) + ")" + tail))
        failed = failed || t == CS_CMD_FAIL;
      out += failed ? "fail" : "ok";
      for (const Message &m : Messages()) out += " " + std::to_string(m.number);
      out += tail[0] ? "" : " / ";
    }
    return out;
  };
  EXPECT_EQ(roads(), "ok / ok");
  EXPECT_EQ(roads(), "ok / ok");
  auto agree = [](const std::string &r) {
    EXPECT_EQ(r.substr(0, r.find(" / ")), r.substr(r.find(" / ") + 3)) << r;
  };
  sa.run("use sales\nexec sp_dropuser u1");
  agree(roads());
  sa.run("use sales\nexec sp_adduser u1");
  agree(roads());
  sa.run("use sales\nrevoke insert on kao from u1");
  EXPECT_EQ(roads(), "fail 229 / fail 229");
  sa.run("use sales\ngrant insert on kao to u1");
  EXPECT_EQ(roads(), "ok / ok");
  sa.run("use sales\ndrop table kao\ncreate table kao(id numeric(5,0) identity, v int null)\n"
         "grant insert on kao to u1");
  EXPECT_EQ(roads(), "ok / ok");
  std::vector<std::string> rows;
  sa.run("use sales\nselect id, v from kao\ndrop table kao", &rows);
  EXPECT_EQ(rows,
            (std::vector<std::string>{"1|" + std::to_string(n - 1), "2|" + std::to_string(n)}));
}

// A form kept inside a transaction that changed its table serves nothing
// after the rollback, even once another session has brought the schema
// version round again with another table of that name.
TEST(CtlibKeptInserts, ARolledBackSchemaChangeLetsThemGo) {
  Session s, other;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  ASSERT_EQ(other.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales\ncreate table kri(a int null)");
  sqlite3 *db = s.con()->db().handle();
  auto version = [&] {
    ct::InternalScope internal(s.con());
    dbc::Statement st;
    EXPECT_TRUE(st.prepare(db, "PRAGMA main.schema_version").ok());
    return st.step() == SQLITE_ROW ? st.integer(0) : -1;
  };
  s.run("begin tran\ndrop table kri\ncreate table kri(v int null)");
  for (int i = 0; i < 8; i++) s.run("create view kri_v" + std::to_string(i) + " as select 1 x");
  for (int i = 0; i < 2; i++)
    EXPECT_EQ(s.run("insert into kri values(" + std::to_string(i) + ")").front(), CS_CMD_SUCCEED);
  const int64_t inside = version();
  s.run("rollback tran");
  // (An identity column takes the usual road; the form kept inside would
  // give it no value.)
  other.run("use sales\ndrop table kri\ncreate table kri(id numeric(5,0) identity, v int null)");
  dbc::Database raw;
  ASSERT_TRUE(raw.open(sqlite3_db_filename(db, sqlite3_db_name(db, 0)), false).ok());
  for (int i = 0; i < 1000 && version() < inside; i++)
    ASSERT_TRUE(
        raw.exec(("CREATE VIEW kri_w" + std::to_string(i) + " AS SELECT 1 x").c_str()).ok());
  ASSERT_EQ(version(), inside);
  EXPECT_EQ(s.run("insert into kri values(5)").front(), CS_CMD_SUCCEED);
  std::vector<std::string> rows;
  s.run("select id, v from kri", &rows);
  EXPECT_EQ(rows, (std::vector<std::string>{"1|5"}));
  for (int i = 0; i < 64; i++)
    (void)raw.exec(("DROP VIEW IF EXISTS kri_w" + std::to_string(i)).c_str());
  other.run("use sales\ndrop table kri");
}

// A short batch sent again runs as it did the first time: its variables
// start afresh, a batch that does not compile fails each time, and a
// procedure call runs each time.
TEST(CtlibKeptInserts, BatchesSentAgainRunAlike) {
  Session s;
  ASSERT_EQ(s.connect("u1", UserPassword), CS_SUCCEED);
  s.run("create table kb(a int null)");
  const std::string batch = "declare @a int\nselect @a = count(*) from kb\n"
                            "insert into kb values(@a)\nselect @a";
  for (int i = 0; i < 3; i++) {
    std::vector<std::string> rows;
    s.run(batch, &rows);
    EXPECT_EQ(rows, std::vector<std::string>{std::to_string(i)});
  }
  for (int i = 0; i < 2; i++) {
    Messages().clear();
    EXPECT_EQ(s.run("if 1 = 1\nselect 1\nelse").front(), CS_CMD_FAIL);
    EXPECT_FALSE(Messages().empty());
  }
  for (int i = 0; i < 2; i++) {
    std::vector<std::string> rows;
    s.run("exec pr;2 1", &rows);
    EXPECT_EQ(rows, std::vector<std::string>{"Smith"});
  }
  s.run("drop table kb");
}

// One INSERT with named parameters sent again and again, its parameters
// given in another order, another case, one left out or one more: each
// time every marker takes the value of its own name (the first given), as
// the first time; one left out fails as an undeclared variable.
TEST(CtlibKeptInserts, ParametersBindByTheirNamesEachTime) {
  Session s;
  ASSERT_EQ(s.connect("u1", UserPassword), CS_SUCCEED);
  s.run("create table kp(k int not null, a int null, b varchar(10) null)");
  struct Case {
    std::vector<const char *> names; // given in this order; values by name
    const char *row;                 // k a b as read back, "" when it fails
  } cases[] = {
      {{"@k", "@a", "@b"}, "1 10 b1"},
      {{"@k", "@a", "@b"}, "2 20 b2"},
      {{"@b", "@a", "@k"}, "3 30 b3"},
      {{"@K", "@A", "@B"}, "4 40 b4"},
      {{"@k", "@b"}, ""},
      {{"@k", "@a", "@b", "@z"}, "6 60 b6"},
      {{"@k", "@a", "@a", "@b"}, "7 70 b7"},
      {{"@k", "@a", "@b"}, "8 80 b8"},
  };
  CS_COMMAND *cmd = nullptr;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  for (const Case &c : cases) {
    const int k = static_cast<int>(&c - cases) + 1;
    SCOPED_TRACE(k);
    ASSERT_EQ(cmdtest::lang(cmd, "insert into kp (k, a, b) values (@k, @a, @b)"), CS_SUCCEED);
    bool firstA = true;
    for (const char *name : c.names) {
      const std::string n = name;
      if (n == "@k" || n == "@K") cmdtest::intParam(cmd, name, k);
      if (n == "@a" || n == "@A") cmdtest::intParam(cmd, name, firstA ? 10 * k : -1);
      if (n == "@a" || n == "@A") firstA = false;
      if (n == "@b" || n == "@B") cmdtest::textParam(cmd, name, "b" + std::to_string(k));
      if (n == "@z") cmdtest::intParam(cmd, name, 99);
    }
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    std::vector<CS_INT> types = cmdtest::allResults(cmd, nullptr);
    EXPECT_EQ(std::count(types.begin(), types.end(), CS_CMD_FAIL), *c.row ? 0 : 1);
    std::vector<std::string> rows;
    s.run("select convert(varchar(5), k) + ' ' + isnull(convert(varchar(5), a), 'NULL') + ' ' + b"
          " from kp where k = " +
              std::to_string(k),
          &rows);
    EXPECT_EQ(rows, *c.row ? std::vector<std::string>{c.row} : std::vector<std::string>{});
  }
  ct_cmd_drop(cmd);
  s.run("drop table kp");
}

// The texts of the first row of sql, read straight from SQLite, columns
// joined by '|'; "(none)" when it has no row.
std::string storedRow(CS_CONNECTION *con, const std::string &sql) {
  const bool saved = con->internal;
  con->internal = true;
  std::string out = "(none)";
  sqlite3_stmt *st = nullptr;
  if (sqlite3_prepare_v2(con->db().handle(), sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    out.clear();
    for (int i = 0; i < sqlite3_column_count(st); i++) {
      const unsigned char *t = sqlite3_column_text(st, i);
      out += std::string(i > 0 ? "|" : "") + (t ? reinterpret_cast<const char *>(t) : "NULL");
    }
  }
  sqlite3_finalize(st);
  con->internal = saved;
  return out;
}

// DATETIME parameters of a kept INSERT store each column's form: a
// datetime's on the tick, a smalldatetime's to the minute, a character
// column's the whole text; the usual road stores the same.
TEST(CtlibKeptInserts, DateParametersStoreEachColumnsForm) {
  struct Case {
    const char *value; // as cs_convert reads it into a CS_DATETIME
    const char *row;   // d|s|c as stored
  } cases[] = {
      {"2001-02-03 04:05:06.007",
       "2001-02-03 04:05:06.007|2001-02-03 04:05:00.000|2001-02-03 04:05:06.007"},
      {"2001-02-03 04:05:06.001",
       "2001-02-03 04:05:06.000|2001-02-03 04:05:00.000|2001-02-03 04:05:06.001"},
      {"1999-12-31 23:59:59.999",
       "2000-01-01 00:00:00.000|2000-01-01 00:00:00.000|1999-12-31 23:59:59.999"},
      {"2000-02-29 12:29:30.000",
       "2000-02-29 12:29:30.000|2000-02-29 12:30:00.000|2000-02-29 12:29:30.000"},
      {"1900-01-01 00:00:00.000",
       "1900-01-01 00:00:00.000|1900-01-01 00:00:00.000|1900-01-01 00:00:00.000"},
  };
  Session s;
  ASSERT_EQ(s.connect("u1", UserPassword), CS_SUCCEED);
  s.run("create table kd(k int not null, d datetime null, s smalldatetime null,"
        " c varchar(30) null)");
  CS_COMMAND *cmd = nullptr;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  int k = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    CS_DATAFMT from{}, to{};
    from.datatype = CS_CHAR_TYPE;
    from.maxlength = static_cast<CS_INT>(std::strlen(c.value));
    to.datatype = CS_DATETIME_TYPE;
    to.maxlength = 8;
    unsigned char date[8];
    CS_INT len = 0;
    ASSERT_EQ(cs_convert(nullptr, &from, const_cast<char *>(c.value), &to, date, &len), CS_SUCCEED);
    for (const char *tail : {"", " -- the usual road"}) {
      k++;
      ASSERT_EQ(cmdtest::lang(cmd, std::string("insert into kd (k, d, s, c) values (@k, @d, @s,"
                                               " @c)") +
                                       tail),
                CS_SUCCEED);
      cmdtest::intParam(cmd, "@k", k);
      for (const char *name : {"@d", "@s", "@c"})
        ASSERT_EQ(cmdtest::param(cmd, name, CS_DATETIME_TYPE, date, 8), CS_SUCCEED);
      ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
      std::vector<CS_INT> types = cmdtest::allResults(cmd, nullptr);
      EXPECT_EQ(std::count(types.begin(), types.end(), CS_CMD_FAIL), 0);
      EXPECT_EQ(storedRow(s.con(), "select d, s, c from kd where k = " + std::to_string(k)), c.row)
          << tail;
    }
  }
  ct_cmd_drop(cmd);
  s.run("drop table kd");
}

// A CHAR or BINARY parameter of the fixed 255 bytes loses its padding, all
// of it and nothing before it, however long the padding is.
TEST(CtlibKeptInserts, FixedParametersLoseTheirPadding) {
  Session s;
  ASSERT_EQ(s.connect("u1", UserPassword), CS_SUCCEED);
  s.run("create table kf(k int not null, c char(255) null, b binary(255) null)");
  CS_COMMAND *cmd = nullptr;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  int k = 0;
  for (size_t kept : {0, 1, 7, 8, 9, 15, 16, 17, 100, 247, 248, 254, 255}) {
    SCOPED_TRACE(kept);
    // kept bytes of value (a pad byte among them, not at their end), then
    // the padding.
    std::string text(255, ' '), bytes(255, '\0');
    for (size_t i = 0; i < kept; i++) {
      text[i] = i % 5 == 3 && i + 1 < kept ? ' ' : static_cast<char>('a' + i % 26);
      bytes[i] = i % 5 == 3 && i + 1 < kept ? '\0' : static_cast<char>(1 + i % 200);
    }
    k++;
    ASSERT_EQ(cmdtest::lang(cmd, "insert into kf (k, c, b) values (@k, @c, @b)"), CS_SUCCEED);
    cmdtest::intParam(cmd, "@k", k);
    ASSERT_EQ(cmdtest::param(cmd, "@c", CS_CHAR_TYPE, text.data(), 255), CS_SUCCEED);
    ASSERT_EQ(cmdtest::param(cmd, "@b", CS_BINARY_TYPE, bytes.data(), 255), CS_SUCCEED);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    std::vector<CS_INT> types = cmdtest::allResults(cmd, nullptr);
    EXPECT_EQ(std::count(types.begin(), types.end(), CS_CMD_FAIL), 0);
    const std::string key = " from kf where k = " + std::to_string(k);
    EXPECT_EQ(storedRow(s.con(), "select length(c), c" + key),
              std::to_string(kept) + "|" + text.substr(0, kept));
    std::string hex;
    for (size_t i = 0; i < kept; i++) {
      char two[3];
      std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(bytes[i]));
      hex += two;
    }
    EXPECT_EQ(storedRow(s.con(), "select length(b), hex(b)" + key),
              std::to_string(kept) + "|" + hex);
  }
  ct_cmd_drop(cmd);
  s.run("drop table kf");
}

} // namespace
