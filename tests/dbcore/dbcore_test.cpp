// The database core: declared types, names, error rules, password hashes,
// logins and connections.
#include "dbattach.h"
#include "dbcore.h"
#include "dbdatetime.h"

#include <gtest/gtest.h>

#include "harness.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace {

using zortest::TempDir;

// Each case gives the input, the expected name (upper-cased, with a run of blanks inside it read
// as one), the argument count and both arguments. A star reads as -1, and text after it such as
// "*x" still counts as one argument. Text after a number, as in "30 BYTE", is dropped. An unclosed
// "(" gives no arguments, and an argument that is absent reads as 0.
TEST(DeclType, ParsesNameAndArguments) {
  struct Case {
    const char *text, *name;
    int nargs;
    long a1, a2;
  } cases[] = {
      {"NUMBER(10, 2)", "NUMBER", 2, 10, 2},  {"number(3)", "NUMBER", 1, 3, 0},
      {"varchar2(30)", "VARCHAR2", 1, 30, 0}, {"VARCHAR2( 30 BYTE)", "VARCHAR2", 1, 30, 0},
      {"long  raw", "LONG RAW", 0, 0, 0},     {"date", "DATE", 0, 0, 0},
      {"number(5,-2)", "NUMBER", 2, 5, -2},   {"NUMBER(*, 2)", "NUMBER", 2, -1, 2},
      {"NUMBER( * )", "NUMBER", 1, -1, 0},    {"NUMBER(*x)", "NUMBER", 1, -1, 0},
      {"number(", "NUMBER", 0, 0, 0},         {"", "", 0, 0, 0},
  };
  // Each field is checked on its own and the input is streamed with it, so a failure names both
  // the case and the field.
  for (const Case &c : cases) {
    dbc::DeclType d = dbc::parseDeclType(c.text);
    EXPECT_EQ(d.name, c.name) << c.text;
    EXPECT_EQ(d.nargs, c.nargs) << c.text;
    EXPECT_EQ(d.arg1, c.a1) << c.text;
    EXPECT_EQ(d.arg2, c.a2) << c.text;
  }
}

// Names are checked with a bound of 30 and the extra characters "_$#". Exactly 30 letters pass and
// 31 fail. Path pieces such as "/" and "..", blanks, and the non-ASCII bytes of "é" are refused.
TEST(Names, AcceptOnlyLettersDigitsAndExtras) {
  struct Case {
    const char *name;
    bool ok;
  } cases[] = {
      {"prod", true},
      {"ORCL_1$#", true},
      {"", false},
      {"../etc", false},
      {"a/b", false},
      {"a b", false},
      {"abcdefghijabcdefghijabcdefghij", true},
      {"abcdefghijabcdefghijabcdefghijx", false},
      {"caf\xc3\xa9", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(dbc::validName(c.name, 30, "_$#"), c.ok) << c.name;
    std::string path;
    // databaseFile must accept exactly the names validName accepts, so a refused name never yields
    // a path. For "prod" the path is "/data/prod/x.db".
    EXPECT_EQ(dbc::databaseFile("/data", c.name, 30, "_$#", "x.db", path), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(path, "/data/" + std::string(c.name) + "/x.db");
    }
  }
}

// quoteLiteral wraps the text in single quotes and doubles each single quote inside it. Double
// quotes, backslashes and NUL bytes are left as they are, so "O'Brien" becomes 'O''Brien'.
TEST(Quoting, LiteralsReadBackAsTheirText) {
  struct Case {
    std::string text;
    std::string literal;
  } cases[] = {
      {"", "''"},
      {"abc", "'abc'"},
      {"O'Brien", "'O''Brien'"},
      {"''", "''''''"},
      {"x' OR 1=1 --", "'x'' OR 1=1 --'"},
      {"a\"b\\", "'a\"b\\'"},
      {std::string("nul\0in", 6), std::string("'nul\0in'", 8)},
  };
  // An in-memory SQLite database parses each literal, so the test also checks that SQLite reads
  // the literal as the input text and not only that the text matches a string.
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  for (const Case &c : cases) {
    std::string literal = dbc::quoteLiteral(c.text);
    EXPECT_EQ(literal, c.literal) << c.text;
    if (c.text.find('\0') != std::string::npos) continue; // SQLite texts end at a NUL
    // The literal is one value whose text is the input, whatever it holds.
    sqlite3_stmt *st = nullptr;
    // A single column whose value is the input shows that "x' OR 1=1 --" stays inside the string
    // and adds no clause.
    std::string sql = "SELECT " + literal;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << c.text;
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_count(st), 1);
    EXPECT_EQ(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), c.text);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
}

// Terms joined as a balanced tree read as the chain they stand for, in
// their order, however many there are (a chain of thousands of terms is
// past SQLite's depth of expressions).
TEST(Quoting, BalancedJoinsStayWithinSqlitesDepth) {
  // With three terms the left half gets one and the right half two, and each part is
  // parenthesised. Nesting therefore grows with the logarithm of the term count, not with the
  // count itself.
  EXPECT_EQ(dbc::joinBalanced({"a"}, " AND "), "(a)");
  EXPECT_EQ(dbc::joinBalanced({"a", "b", "c"}, " + "), "((a) + ((b) + (c)))");
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  std::vector<std::string> terms;
  // 3000 terms is enough to pass SQLite's expression depth if they were chained one after another.
  for (int k = 1; k <= 3000; k++) terms.push_back(std::to_string(k));
  for (const char *op : {" + ", " AND "}) {
    sqlite3_stmt *st = nullptr;
    std::string sql = "SELECT " + dbc::joinBalanced(terms, op);
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << op;
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // op[1] is '+' only for " + ". The sum 1..3000 is 3000*3001/2 = 4501500, and an AND of nonzero
    // integers gives 1.
    EXPECT_EQ(sqlite3_column_int64(st, 0), op[1] == '+' ? 3000 * 3001 / 2 : 1);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
}

// The canonical text of a date and time: every field at its width, zeros
// in front.
TEST(DateTimes, CanonicalTextsWriteEveryFieldAtItsWidth) {
  // Fields are year, month, day, hour, minute, second and millisecond. A millisecond of 10 is
  // written "010", and year 1 is written "0001".
  const struct {
    dbc::DateTime d;
    const char *text;
  } cases[] = {
      {{1, 1, 1, 0, 0, 0, 0}, "0001-01-01 00:00:00.000"},
      {{1753, 1, 1, 0, 0, 0, 0}, "1753-01-01 00:00:00.000"},
      {{1998, 7, 4, 0, 5, 9, 123}, "1998-07-04 00:05:09.123"},
      {{2024, 2, 29, 23, 59, 59, 997}, "2024-02-29 23:59:59.997"},
      {{9999, 12, 31, 23, 59, 59, 999}, "9999-12-31 23:59:59.999"},
      {{2000, 10, 10, 10, 10, 10, 10}, "2000-10-10 10:10:10.010"},
  };
  // The whole text is compared, so a field written too narrow or too wide fails.
  for (const auto &c : cases) EXPECT_EQ(dbc::canonicalText(c.d), c.text);
}

// With default options the match is case-sensitive and "_" takes one byte, so the two-byte "é"
// needs "__". "characters" makes "_" take one UTF-8 character. "sets" turns on "[...]" with "^"
// for negation, a leading "]" read as a literal, and an unclosed "[" read as plain text. An escape
// makes the next character literal; an escape at the end of the pattern matches itself, and an
// escape before a multibyte character covers all of its bytes.
TEST(Like, CaseSensitiveWithOptions) {
  dbc::LikeOptions bytes, sets, chars, slash;
  sets.sets = true;
  chars.characters = true;
  slash.escape = '\\';
  slash.characters = true;
  // bang starts as a copy of sets, so bracket sets stay on when "!" is added as the escape.
  dbc::LikeOptions bang = sets;
  bang.escape = '!';
  struct Case {
    const char *pattern, *value;
    // A reference suffices because the option objects are locals that outlive the case array.
    const dbc::LikeOptions &opt;
    bool match;
  } cases[] = {
      {"a%c", "abbbc", bytes, true},
      {"a%c", "abbbC", bytes, false},
      {"A_C", "abc", bytes, false},
      {"%", "", bytes, true},
      {"_", "", bytes, false},
      {"a%%", "a", bytes, true},
      {"%b%b", "abab", bytes, true},
      {"_", "\xc3\xa9", bytes, false},
      {"__", "\xc3\xa9", bytes, true},
      {"_", "\xc3\xa9", chars, true},
      {"a_c",
       "a\xe2\x82\xac"
       "c",
       chars, true},
      {"%\xe2\x82\xac", "x\xe2\x82\xac", chars, true},
      {"[a-c]x", "bx", sets, true},
      {"[^a-c]x", "bx", sets, false},
      {"[]]", "]", sets, true},
      {"[ab", "[ab", sets, true},
      {"[a-c]x", "bx", bytes, false},
      {"5!%", "5%", bang, true},
      {"5!%", "55", bang, false},
      {"!_x", "ax", bang, false},
      {"a!", "a!", bang, true},
      {"a\\%", "a%", slash, true},
      {"a\\%", "ab", slash, false},
      {"\\\xc3\xa9", "\xc3\xa9", slash, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(dbc::likeMatch(c.pattern, c.value, c.opt), c.match) << c.pattern << " " << c.value;
}

// mapError walks the rules in order and returns the number of the first rule that matches. A rule
// with null text matches on the code alone. The CHECK code falls through to the plain
// SQLITE_CONSTRAINT rule. A syntax error matches no rule and gets the fallback 600. If the UNIQUE
// and CONSTRAINT rules were swapped, a UNIQUE failure would get 2290.
TEST(ErrorRules, FirstMatchingRuleWins) {
  const dbc::ErrorRule rules[] = {
      {SQLITE_ERROR, "no such table", 942},
      {SQLITE_CONSTRAINT_UNIQUE, nullptr, 1},
      {SQLITE_CONSTRAINT, nullptr, 2290},
  };
  struct Case {
    int code;
    const char *msg;
    int want;
  } cases[] = {
      {SQLITE_ERROR, "no such table: t", 942},
      {SQLITE_ERROR, "near \"x\": syntax error", 600},
      {SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed", 1},
      {SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed", 2290},
  };
  // The count 3 must equal the number of rules declared above.
  for (const Case &c : cases)
    EXPECT_EQ(dbc::mapError(rules, 3, dbc::Error{c.code, c.msg}, 600), c.want) << c.msg;
}

// Two hashes of the same password differ and neither contains the password, yet both verify. A
// different case, an empty password and an empty hash all fail.
TEST(Passwords, SaltedHashesCheckOnlyTheirPassword) {
  std::string h1 = dbc::hashPassword("tiger"), h2 = dbc::hashPassword("tiger");
  ASSERT_FALSE(h1.empty());
  EXPECT_NE(h1, h2);
  EXPECT_EQ(h1.find("tiger"), std::string::npos);
  EXPECT_TRUE(dbc::checkPassword("tiger", h1));
  EXPECT_TRUE(dbc::checkPassword("tiger", h2));
  EXPECT_FALSE(dbc::checkPassword("Tiger", h1));
  EXPECT_FALSE(dbc::checkPassword("", h1));
  EXPECT_FALSE(dbc::checkPassword("tiger", ""));
  // A password with an embedded NUL gets an empty hash, so it is refused instead of being hashed.
  EXPECT_TRUE(dbc::hashPassword(std::string_view("ti\0ger", 6)).empty());
}

// setHashCost changes a setting that hashPassword reads, and each hash starts with the prefix of
// its cost.
TEST(Passwords, HashesKeepTheCostTheyWereMadeWith) {
  // The yescrypt parameters that follow "$y$" for each cost.
  struct Case {
    int cost;
    const char *prefix;
  } cases[] = {{1, "$y$j75$"}, {2, "$y$j85$"}, {3, "$y$j7T$"}};
  std::vector<std::string> hashes;
  for (const Case &c : cases) {
    ASSERT_TRUE(dbc::setHashCost(c.cost));
    EXPECT_EQ(dbc::hashCost(), c.cost);
    hashes.push_back(dbc::hashPassword("tiger"));
    EXPECT_EQ(hashes.back().rfind(c.prefix, 0), 0u) << hashes.back();
  }
  // The cost is put back before checking, so the hashes verify under a cost other than the one
  // they were made with. The check therefore depends on the hash, not on the current setting.
  ASSERT_TRUE(dbc::setHashCost(dbc::DefaultHashCost));
  for (const std::string &h : hashes) {
    EXPECT_TRUE(dbc::checkPassword("tiger", h)) << h;
    EXPECT_FALSE(dbc::checkPassword("tigre", h)) << h;
  }
  // A hash of the former default cost still verifies.
  ASSERT_TRUE(dbc::setHashCost(5));
  std::string old = dbc::hashPassword("tiger");
  ASSERT_TRUE(dbc::setHashCost(dbc::DefaultHashCost));
  // Cost 5 gives this prefix, and the check runs after the cost has been reset.
  EXPECT_EQ(old.rfind("$y$j9T$", 0), 0u) << old;
  EXPECT_TRUE(dbc::checkPassword("tiger", old));
  // 0, negative values and 12 are refused, and a refused call leaves the cost unchanged. Later
  // tests rely on the default being back in place.
  for (int bad : {0, -1, 12}) EXPECT_FALSE(dbc::setHashCost(bad)) << bad;
  EXPECT_EQ(dbc::hashCost(), dbc::DefaultHashCost);
}

// Each scheme makes hashes of its own prefix and cost; every hash verifies
// whatever the setting is when it is checked.
TEST(Passwords, SchemesKeepTheirHashesAndCosts) {
  // The sha512 scheme writes rounds into the hash only for costs above 1. The yescrypt prefixes
  // match those in the cost test above.
  struct Case {
    const char *scheme;
    int cost;
    const char *prefix; // the setting's start: scheme and cost
  } cases[] = {
      {"sha512", 1, "$6$"}, // the library's default rounds, not written out
      {"sha512", 2, "$6$rounds=10000$"},
      {"sha512", 4, "$6$rounds=40000$"},
      {"yescrypt", 1, "$y$j75$"},
      {"yescrypt", 2, "$y$j85$"},
  };
  std::vector<std::string> hashes;
  for (const Case &c : cases) {
    ASSERT_TRUE(dbc::setHashScheme(c.scheme)) << c.scheme;
    ASSERT_TRUE(dbc::setHashCost(c.cost));
    hashes.push_back(dbc::hashPassword("tiger"));
    EXPECT_EQ(hashes.back().rfind(c.prefix, 0), 0u) << c.scheme << " " << hashes.back();
    // The first "$" after the prefix is also the last one, so only the salt and the digest follow
    // the cost.
    if (c.cost > 1) {
      EXPECT_EQ(hashes.back().find('$', std::strlen(c.prefix)), hashes.back().rfind('$'))
          << "no more parameters after the cost: " << hashes.back();
    }
  }
  // Every hash, of either scheme, must verify whichever scheme is current when it is checked.
  for (dbc::HashScheme now : {dbc::HashScheme::Sha512, dbc::HashScheme::Yescrypt}) {
    dbc::setHashScheme(now);
    for (const std::string &h : hashes) {
      EXPECT_TRUE(dbc::checkPassword("tiger", h)) << h;
      EXPECT_FALSE(dbc::checkPassword("tigre", h)) << h;
    }
  }
  // The loop last set Yescrypt, and the scheme is expected to equal the default here.
  ASSERT_TRUE(dbc::setHashCost(dbc::DefaultHashCost));
  EXPECT_EQ(dbc::hashScheme(), dbc::DefaultHashScheme);
  // Scheme names are exact, so "SHA512" and "yescrypt " with a trailing blank are refused. A
  // refused name leaves the scheme unchanged.
  for (const char *bad : {"", "SHA512", "sha256", "yescrypt ", "md5", "des"})
    EXPECT_FALSE(dbc::setHashScheme(bad)) << bad;
  EXPECT_EQ(dbc::hashScheme(), dbc::DefaultHashScheme);
}

// An unknown name is checked with a setting of the newest login's scheme
// and cost, so that it costs what a wrong password of that login costs;
// hashes made before under another scheme keep verifying.
TEST(Logins, UnknownNamesCostWhatTheNewestLoginsSchemeCosts) {
  // The setting built for an unknown name has a salt made of dots, whose length follows the
  // scheme: 16 for sha512 and 22 for yescrypt here. With no logins yet it starts with the same
  // prefix as yescrypt at cost 1.
  TempDir dir;
  dbc::Database db;
  ASSERT_TRUE(db.open(dir.path() + "/login.db", true).ok());
  ASSERT_TRUE(dbc::createLoginStore(db).ok());
  // No login yet: a fixed setting of the default scheme and cost.
  EXPECT_EQ(dbc::unknownNameSetting(db).rfind("$y$j75$", 0), 0u);
  ASSERT_TRUE(dbc::addLogin(db, "OLD", "tiger").ok());
  struct Case {
    dbc::HashScheme scheme;
    int cost;
    const char *name, *setting;
  } cases[] = {
      {dbc::HashScheme::Sha512, 1, "FAST", "$6$................$"},
      {dbc::HashScheme::Sha512, 3, "SLOWER", "$6$rounds=20000$................$"},
      {dbc::HashScheme::Yescrypt, 2, "AGAIN", "$y$j85$......................$"},
  };
  for (const Case &c : cases) {
    // Each login is added under its own scheme and cost and then the globals are reset. The
    // setting checked next therefore comes from the newest stored login, not from the current
    // setting.
    dbc::setHashScheme(c.scheme);
    ASSERT_TRUE(dbc::setHashCost(c.cost));
    ASSERT_TRUE(dbc::addLogin(db, c.name, "lion").ok());
    dbc::setHashScheme(dbc::DefaultHashScheme);
    ASSERT_TRUE(dbc::setHashCost(dbc::DefaultHashCost));
    EXPECT_EQ(dbc::unknownNameSetting(db), c.setting) << c.name;
    // An unknown name fails even with a password that some login holds.
    EXPECT_FALSE(dbc::verifyLogin(db, "NOBODY", "lion"));
    EXPECT_TRUE(dbc::verifyLogin(db, c.name, "lion"));
    EXPECT_FALSE(dbc::verifyLogin(db, c.name, "tiger"));
    // OLD was hashed under the default scheme and still verifies after logins of other schemes
    // have been added.
    EXPECT_TRUE(dbc::verifyLogin(db, "OLD", "tiger"));
  }
  // A password change keeps the login's place: the newest is still AGAIN.
  ASSERT_TRUE(dbc::setLogin(db, "FAST", "puma").ok());
  // setLogin on FAST gives it a new hash but does not make it the newest login, so AGAIN's setting
  // stays.
  EXPECT_EQ(dbc::unknownNameSetting(db), "$y$j85$......................$");
}

// A duplicate name is refused by a constraint. setLogin replaces an existing password or adds a
// new name. Removing a name that does not exist succeeds.
TEST(Logins, VerifyNameAndPassword) {
  TempDir dir;
  dbc::Database db;
  ASSERT_TRUE(db.open(dir.path() + "/login.db", true).ok());
  ASSERT_TRUE(dbc::createLoginStore(db).ok());
  ASSERT_TRUE(dbc::addLogin(db, "SCOTT", "tiger").ok());
  // "& 0xff" keeps the primary code out of an extended one.
  EXPECT_EQ(dbc::addLogin(db, "SCOTT", "other").code & 0xff, SQLITE_CONSTRAINT);
  EXPECT_TRUE(dbc::verifyLogin(db, "SCOTT", "tiger"));
  EXPECT_FALSE(dbc::verifyLogin(db, "SCOTT", "other"));
  EXPECT_FALSE(dbc::verifyLogin(db, "ADAMS", "tiger"));
  // The name is compared as data, so quotes inside it find no login.
  EXPECT_FALSE(dbc::verifyLogin(db, "' OR '1'='1", "tiger"));
  // A new password replaces the old one; a new name is added; removal ends both.
  ASSERT_TRUE(dbc::setLogin(db, "SCOTT", "lion").ok());
  ASSERT_TRUE(dbc::setLogin(db, "ADAMS", "tiger").ok());
  EXPECT_FALSE(dbc::verifyLogin(db, "SCOTT", "tiger"));
  EXPECT_TRUE(dbc::verifyLogin(db, "SCOTT", "lion"));
  EXPECT_TRUE(dbc::verifyLogin(db, "ADAMS", "tiger"));
  ASSERT_TRUE(dbc::removeLogin(db, "SCOTT").ok());
  ASSERT_TRUE(dbc::removeLogin(db, "NOBODY").ok());
  EXPECT_FALSE(dbc::verifyLogin(db, "SCOTT", "lion"));
  EXPECT_TRUE(dbc::verifyLogin(db, "ADAMS", "tiger"));
}

// Opening without create fails with CANTOPEN and leaves no file behind. Opening with create makes
// the file, and the connection runs in WAL journal mode. After that the file reopens without
// create. A file of plain text is refused with NOTADB.
TEST(Connections, OpenNeverCreatesUnlessAsked) {
  TempDir dir;
  std::string path = dir.path() + "/x.db";
  dbc::Database db;
  EXPECT_EQ(db.open(path, false).code & 0xff, SQLITE_CANTOPEN);
  struct stat sb;
  EXPECT_NE(stat(path.c_str(), &sb), 0);
  ASSERT_TRUE(db.open(path, true).ok());
  dbc::Statement st;
  ASSERT_TRUE(st.prepare(db.handle(), "PRAGMA journal_mode").ok());
  ASSERT_EQ(st.step(), SQLITE_ROW);
  EXPECT_EQ(st.text(0), "wal");
  st.finalize();
  db.close();
  ASSERT_TRUE(db.open(path, false).ok());

  std::string junk = dir.path() + "/junk.db";
  FILE *f = fopen(junk.c_str(), "w");
  // The file holds ordinary text where a database header would be expected.
  fputs("this is not a database file, not at all, really not.....................", f);
  fclose(f);
  EXPECT_EQ(db.open(junk, false).code & 0xff, SQLITE_NOTADB);
}

// A database file, an attached one and the temporary tables each stop at
// their bound (1 MB here): the statement that would pass it fails with
// SQLITE_FULL and leaves nothing behind; smaller statements go on.
TEST(Connections, DatabasesAndTemporaryTablesStopAtTheirBound) {
  // The bounds are read from the environment when the database is opened or attached. They are
  // unset right after the attach, yet they still hold for this connection.
  TempDir dir;
  setenv("ZOR_DB_MAX_MB", "1", 1);
  setenv("ZOR_TEMP_MAX_MB", "1", 1);
  dbc::Database other;
  ASSERT_TRUE(other.open(dir.path() + "/other.db", true).ok());
  other.close();
  dbc::DatabaseDir d;
  d.dir = dir.path();
  d.suffix = ".db";
  dbc::Database db;
  ASSERT_TRUE(db.open(dir.path() + "/main.db", true).ok());
  ASSERT_TRUE(dbc::attachDatabase(db, d, "other").ok());
  unsetenv("ZOR_DB_MAX_MB");
  unsetenv("ZOR_TEMP_MAX_MB");
  sqlite3 *h = db.handle();
  // The same check runs against the main schema, the attached schema and the temp schema, each
  // bounded at 1 MB.
  for (const char *table : {"main.g", "other.g", "temp.g"}) {
    SCOPED_TRACE(table);
    const std::string t = table;
    ASSERT_TRUE(dbc::exec(h, "CREATE TABLE " + t + "(a BLOB)", {}).ok());
    ASSERT_TRUE(dbc::exec(h, "INSERT INTO " + t + " VALUES(zeroblob(1000))", {}).ok());
    // Doubling: 512 rows of 1000 bytes fit, 1024 do not.
    dbc::Error e;
    int rounds = 0;
    // After k successful rounds the table has 2^k rows. rounds also counts the round that fails:
    // if inserting to 1024 rows fails, rounds is 10 and 512 rows remain.
    for (; rounds < 20 && e.ok(); rounds++)
      e = dbc::exec(h, "INSERT INTO " + t + " SELECT a FROM " + t, {});
    EXPECT_EQ(e.code & 0xff, SQLITE_FULL) << e.message;
    EXPECT_LT(rounds, 20);
    int64_t rows = 0;
    ASSERT_TRUE(dbc::query(h, "SELECT count(*) FROM " + t, {}, [&](dbc::Statement &st) {
                  rows = st.integer(0);
                }).ok());
    // A row count of 2^(rounds-1) shows that the failed statement added nothing.
    EXPECT_EQ(rows, int64_t{1} << (rounds - 1));
    // A one-byte insert still succeeds, so the bound refuses a statement but leaves the connection
    // usable.
    EXPECT_TRUE(dbc::exec(h, "INSERT INTO " + t + " VALUES(x'01')", {}).ok());
  }
}

// SQLite's own temporary files (sorter runs, materialised sub-queries,
// statement journals) count with the temporary tables against the
// temporary-space bound (1 MB here; a small page cache, so that SQLite
// writes them early): a statement whose files would pass it fails with
// SQLITE_FULL and its files go with it; the connection goes on.  Under a
// larger bound the same statements run, their files counted while open.
TEST(Connections, TemporaryFilesStopAtTheTemporaryBound) {
  // Each bound is read from the environment when the database opens. Under 1 MB every case must
  // fail, and under 64 MB every case must run.
  TempDir dir;
  for (const char *mb : {"1", "64"}) {
    SCOPED_TRACE(std::string(mb) + " MB");
    const bool small = std::string(mb) == "1";
    setenv("ZOR_TEMP_MAX_MB", mb, 1);
    dbc::Database db;
    ASSERT_TRUE(db.open(dir.path() + "/t" + mb + ".db", true).ok());
    unsetenv("ZOR_TEMP_MAX_MB");
    sqlite3 *h = db.handle();
    // A cache of 50 pages makes SQLite spill to temporary files early.
    ASSERT_TRUE(dbc::exec(h, "PRAGMA cache_size = 50", {}).ok());
    ASSERT_TRUE(dbc::exec(h, "CREATE TABLE t(k INTEGER PRIMARY KEY, a BLOB NOT NULL)", {}).ok());
    // 4000 rows of 1000 random bytes give about 4 MB of data, far more than the small bound.
    ASSERT_TRUE(dbc::exec(h,
                          "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE "
                          "k < 4000) INSERT INTO t SELECT k, randomblob(1000) FROM n",
                          {})
                    .ok());
    // The baseline is taken after setup, so later readings count only what each statement adds.
    const int64_t before = dbc::tempFileBytes();
    struct Case {
      const char *what, *sql;
      bool inTransaction;
    };
    const Case cases[] = {
        {"sorter", "SELECT k FROM t ORDER BY a", false},
        {"sorted cross join",
         "SELECT x.k FROM t x, t y WHERE x.k <= 100 AND y.k <= 100 ORDER BY x.a, y.a", false},
        {"materialised DISTINCT", "SELECT count(*) FROM (SELECT DISTINCT a FROM t)", false},
        {"statement journal", "UPDATE t SET a = randomblob(1000)", true},
    };
    for (const Case &k : cases) {
      SCOPED_TRACE(k.what);
      if (k.inTransaction) {
        ASSERT_TRUE(dbc::exec(h, "BEGIN", {}).ok());
      }
      int64_t open = 0;
      // The row callback samples the counted bytes while the statement is still open and keeps the
      // largest value seen.
      dbc::Error e = dbc::query(h, k.sql, {}, [&](dbc::Statement &) {
        open = std::max(open, dbc::tempFileBytes() - before);
      });
      // In a transaction the files stay until ROLLBACK, so the peak is read once more before it.
      if (k.inTransaction) {
        open = std::max(open, dbc::tempFileBytes() - before);
        ASSERT_TRUE(dbc::exec(h, "ROLLBACK", {}).ok());
      }
      EXPECT_EQ(e.code & 0xff, small ? SQLITE_FULL : SQLITE_OK) << e.message;
      if (!small) {
        EXPECT_GT(open, 0) << "no temporary file was counted";
      }
      // Counted bytes return to the baseline after every case, whether it failed or not.
      EXPECT_EQ(dbc::tempFileBytes(), before);
      // The connection still accepts writes afterwards.
      EXPECT_TRUE(dbc::exec(h, "INSERT INTO t VALUES(NULL, x'01')", {}).ok());
    }
  }
}

// The argument list mixes int, const char*, int64_t and std::string, bound to the "?" marks in
// order. Errors carry SQLite's code unmasked and its message. Text "1" put into an INTEGER PRIMARY
// KEY column becomes integer 1, so it collides with the earlier 1.
TEST(Statements, ExecAndQueryBindTheirArgumentsInOrder) {
  TempDir dir;
  dbc::Database db;
  ASSERT_TRUE(db.open(dir.path() + "/t.db", true).ok());
  sqlite3 *h = db.handle();
  ASSERT_TRUE(dbc::exec(h, "CREATE TABLE t(a INTEGER, b TEXT)", {}).ok());
  std::string b = "two";
  ASSERT_TRUE(dbc::exec(h, "INSERT INTO t VALUES(?, ?), (?, ?)", {1, "one", int64_t{2}, b}).ok());
  std::string rows;
  ASSERT_TRUE(
      dbc::query(h, "SELECT a, b FROM t WHERE a >= ? ORDER BY a", {1}, [&](dbc::Statement &st) {
        rows += std::to_string(st.integer(0)) + std::string(st.text(1)) + ";";
      }).ok());
  EXPECT_EQ(rows, "1one;2two;");
  dbc::Error e = dbc::exec(h, "INSERT INTO nosuch VALUES(?)", {1});
  EXPECT_EQ(e.code, SQLITE_ERROR);
  EXPECT_EQ(e.message, "no such table: nosuch");
  ASSERT_TRUE(dbc::exec(h, "CREATE TABLE u(a INTEGER PRIMARY KEY)", {}).ok());
  ASSERT_TRUE(dbc::exec(h, "INSERT INTO u VALUES(?)", {1}).ok());
  EXPECT_EQ(dbc::exec(h, "INSERT INTO u VALUES(?)", {std::string_view("1")}).code,
            SQLITE_CONSTRAINT_PRIMARYKEY);
}

// Binders take explicit 1-based indexes, while readers take 0-based columns. A blob holding a NUL
// round-trips whole. declType gives the declared text, and an empty string for an expression
// column.
TEST(Statements, TypedValuesAndDeclaredTypes) {
  TempDir dir;
  dbc::Database db;
  ASSERT_TRUE(db.open(dir.path() + "/t.db", true).ok());
  ASSERT_TRUE(db.exec("CREATE TABLE t(a NUMBER(5), b VARCHAR2(9), c RAW(4), d FLOAT)").ok());
  dbc::Statement ins;
  ASSERT_TRUE(ins.prepare(db.handle(), "INSERT INTO t VALUES(?1, ?2, ?3, ?4)").ok());
  ins.bindInt(1, 42);
  ins.bindText(2, "x'y");
  ins.bindBlob(3, std::string_view("\0\1", 2));
  ins.bindReal(4, 2.5);
  ASSERT_EQ(ins.step(), SQLITE_DONE);
  dbc::Statement sel;
  ASSERT_TRUE(sel.prepare(db.handle(), "SELECT a, b, c, d, a + 1 FROM t").ok());
  ASSERT_EQ(sel.step(), SQLITE_ROW);
  EXPECT_EQ(sel.type(0), SQLITE_INTEGER);
  EXPECT_EQ(sel.integer(0), 42);
  EXPECT_EQ(sel.text(1), "x'y");
  EXPECT_EQ(sel.blob(2), std::string_view("\0\1", 2));
  EXPECT_EQ(sel.real(3), 2.5);
  EXPECT_EQ(sel.declType(0), "NUMBER(5)");
  EXPECT_EQ(sel.declType(4), "");
  dbc::Statement bad;
  // A failed prepare returns SQLite's code and message through the Error.
  dbc::Error e = bad.prepare(db.handle(), "SELECT nope FROM t");
  EXPECT_EQ(e.code, SQLITE_ERROR);
  EXPECT_NE(e.message.find("no such column"), std::string::npos);
}

} // namespace

namespace {

// A sequence of takes and puts on a cache of two, each with what it must
// find: a take names the key and whether one is kept, a put the number kept
// after it; "clear" empties the cache and "stale" puts with the generation
// from before the last clear.
TEST(StatementCache, KeepsTheRecentlyUsedWithinItsBound) {
  // take removes the entry it returns, so a second take of "a" finds nothing. Putting a key
  // already held keeps the count. When the cache is full, putting "c" evicts "b", the entry least
  // recently put. A put whose generation predates clear is dropped.
  struct Step {
    const char *op, *key;
    int expect; // take: 1 found, 0 not; put, clear, stale: entries kept after
  } steps[] = {
      {"take", "a", 0},  {"put", "a", 1},  {"take", "a", 1}, {"take", "a", 0}, {"put", "a", 1},
      {"put", "a", 1},   {"put", "b", 2},  {"take", "a", 1}, {"put", "a", 2},  {"put", "c", 2},
      {"take", "b", 0},  {"take", "a", 1}, {"put", "a", 2},  {"clear", "", 0}, {"take", "a", 0},
      {"stale", "a", 0}, {"put", "a", 1},  {"take", "a", 1},
  };
  dbc::Database db;
  ASSERT_TRUE(db.open(":memory:", true).ok());
  // The cache is bounded at two entries.
  dbc::StatementCache<std::string> cache(2);
  // before holds the generation from before the last clear. A stale put uses it, and the count of
  // 0 that follows shows clear moved the generation on.
  uint64_t before = cache.generation();
  for (size_t i = 0; i < std::size(steps); i++) {
    const Step &s = steps[i];
    std::string op = s.op;
    if (op == "take") {
      auto e = cache.take(s.key);
      EXPECT_EQ(e.has_value(), s.expect == 1) << i;
      if (e) {
        EXPECT_EQ(e->info, s.key) << i;
      }
      continue;
    }
    if (op == "clear") {
      before = cache.generation();
      cache.clear();
    } else {
      // Each put is given a freshly prepared statement, moved into the cache.
      dbc::Statement st(db.handle(), "SELECT 1");
      // The key doubles as the info value, so a take can check that it got back its own entry.
      cache.put(s.key, std::move(st), s.key, op == "stale" ? before : cache.generation());
    }
    EXPECT_EQ(cache.size(), static_cast<size_t>(s.expect)) << i;
  }
}

// A statement taken from the cache is the same SQLite handle, reset to its first row and with its
// bindings cleared, so "?1" reads as NULL.
TEST(StatementCache, GivesStatementsBackResetAndUnbound) {
  dbc::Database db;
  ASSERT_TRUE(db.open(":memory:", true).ok());
  // This cache uses the default bound.
  dbc::StatementCache<int> cache;
  dbc::Statement st(db.handle(), "SELECT ?1 UNION ALL SELECT 2");
  sqlite3_stmt *handle = st.handle();
  ASSERT_EQ(st.bindInt(1, 7), SQLITE_OK);
  ASSERT_TRUE(st.next()); // left standing on its first row
  cache.put("q", std::move(st), 0, cache.generation());
  auto e = cache.take("q");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->stmt.handle(), handle);
  ASSERT_TRUE(e->stmt.next()); // from the first row again, the value unbound
  EXPECT_EQ(e->stmt.type(0), SQLITE_NULL);
}

} // namespace
