// The pieces of the Sybase preparation that need no server: the statement
// kind (SELECT ... INTO, a FOR clause), the numbering of the markers, the
// cut of a procedure call's name and the reading of its argument list.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend.h"
#include "sybtest.h"
#include "sybase_dialect.h"
#include "translate.h"

namespace {

// A statement text, with whether it is a SELECT ... INTO and whether it has a FOR clause.
struct KindCase {
  const char *text;
  bool selectInto;
  bool forClause;
};

TEST(SybasePrepareScan, SelectIntoAndForClauses) {
  const KindCase cases[] = {
      {"select a into t2 from t", true, false},
      {"SELECT a\tINTO t2 from t", true, false},
      {"select 'into ' from t", false, false},
      {"select a from t where b = \"x into y\"", false, false},
      {"select pinto from t", false, false},
      {"select a from t for update", false, true},
      {"select before from t", false, false},
      {"select a from t where c = 'for '", false, false},
      {"insert into t values(1)", false, false},
  };
  // The cases show keywords matched case-insensitively and after a tab. They are not matched
  // inside quoted text or as part of a longer word such as pinto or before.
  for (const KindCase &k : cases) {
    EXPECT_EQ(SybIsSelectInto(k.text), k.selectInto) << k.text;
    EXPECT_EQ(SybHasForClause(k.text), k.forClause) << k.text;
  }
}

struct NumberCase {
  const char *what;
  std::string client; // the client's text, translated first
  std::string numbered;
};

// Runs the client text through the Sybase dialect's scanner first, as the numbering cases need;
// only the resulting text is used.
std::string Translate(const std::string &text) {
  return QelScanStatement(QelSybaseDialect, text, false, {}).text;
}

TEST(SybasePrepareScan, MarkersAreNumbered) {
  const NumberCase cases[] = {
      {"one marker", "select * from t where a = ?", "select * from t where a = @p001"},
      {"quoted ? kept", "select '?' from t where a = ? and b = \"?\"",
       "select '?' from t where a = @p001 and b = \"?\""},
      {"in a comment", "select a -- why?\n from t where a = ?",
       "select a -- why?\n from t where a = @p001"},
      {"a call clause not first", "select 1; {call p(?)}", "select 1; p(@p001)"},
      {"several", "insert into t values(?, ?,?)", "insert into t values(@p001, @p002,@p003)"},
  };
  // Markers are numbered from 1 in order. A ? inside quotes or a comment stays, and a call escape
  // after another statement loses its braces and its call keyword.
  for (const NumberCase &k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(SybNumberMarkers(Translate(k.client)), k.numbered);
  }
}

TEST(SybasePrepareScan, MarkersBeyondNineHundredNinetyNine) {
  // Builds an IN list of 1000 markers: the first ? and 999 more.
  std::string client = "select a from t where a in (?";
  for (int i = 1; i < 1000; i++) client += ",?";
  client += ")";
  const std::string numbered = SybNumberMarkers(Translate(client));
  // The 23rd marker is still padded to three digits, while the 1000th is written with four.
  EXPECT_NE(numbered.find("@p023,"), std::string::npos);
  EXPECT_NE(numbered.find("@p999,@p1000)"), std::string::npos);
  EXPECT_EQ(numbered.find('?'), std::string::npos);
  EXPECT_EQ(SybMarkerName(1000), "@p1000");
}

TEST(SybasePrepareScan, MarkerNamesHaveAtLeastThreeDigits) {
  // Names are padded with zeros to at least three characters, and larger numbers are written in
  // full. The sign counts in that width, so -5 gives @p-05.
  const std::pair<int, const char *> cases[] = {
      {0, "@p000"},
      {1, "@p001"},
      {9, "@p009"},
      {10, "@p010"},
      {99, "@p099"},
      {100, "@p100"},
      {999, "@p999"},
      {1000, "@p1000"},
      {32767, "@p32767"},
      {-5, "@p-05"},
      {2147483647, "@p2147483647"},
  };
  for (const auto &[n, name] : cases) EXPECT_EQ(SybMarkerName(n), name) << n;
}

// The result is 1 when the text is an EXECUTE call. The other fields hold its qualifier, owner and
// name, the number after a semicolon (-1 when there is none) and the text after the name.
struct CutCase {
  const char *text;
  int result;
  const char *qualifier, *owner, *name;
  int number;
  const char *rest;
};

TEST(SybaseProcedures, CutsTheNameOfACall) {
  // When the name has four parts, the last two stay together as the name, and a blank before ;1
  // stays in the name.
  const CutCase cases[] = {
      {"EXECUTE sales.dbo.report;2(1, 'x')", 1, "sales", "dbo", "report", 2, "(1, 'x')"},
      {"EXECUTE report(?)", 1, "", "", "report", -1, "(?)"},
      {"execute\tdbo.report", 1, "", "dbo", "report", -1, ""},
      {"EXECUTE sales..report", 1, "sales", "", "report", -1, ""},
      {"EXECUTE a.b.c.d(1)", 1, "a", "b", "c.d", -1, "(1)"},
      {"EXECUTE report ;1", 1, "", "", "report ", 1, ""},
      {"EXECUTE   ", 0, "", "", "", -1, ""},
      {"SELECT 1", 0, "", "", "", -1, ""},
  };
  for (const CutCase &k : cases) {
    SCOPED_TRACE(k.text);
    // Outputs are preset to values no case expects, so a field left untouched fails; after a
    // result of 0 they are not checked.
    std::string q = "?", o = "?", n = "?", rest = "?";
    int32_t number = 99;
    ASSERT_EQ(QelCutProcedure(k.text, q, o, n, number, &rest), k.result);
    if (k.result == 0) continue;
    EXPECT_EQ(q, k.qualifier);
    EXPECT_EQ(o, k.owner);
    EXPECT_EQ(n, k.name);
    EXPECT_EQ(number, k.number);
    EXPECT_EQ(rest, k.rest);
  }
}

struct ArgsCase {
  const char *text;
  int params;
  bool ok;
  std::vector<std::string> args;
};

TEST(SybaseProcedures, ReadsArgumentLists) {
  // With fewer arguments than parameters, the list is padded with empty strings, and an empty text
  // gives all empty arguments; more arguments than parameters fail. Doubled quotes and a backslash
  // escape are unquoted, double-quoted text comes back in single quotes, a leading plus is dropped
  // and NULL is lower-cased.
  const ArgsCase cases[] = {
      {"", 2, true, {"", ""}},
      {"(1, 'x')", 2, true, {"1", "'x'"}},
      {"(?, ?)", 2, true, {"?", "?"}},
      {"('it''s', \"say \"\"hi\"\"\")", 2, true, {"'it's'", "'say \"hi\"'"}},
      {"('a\\'b')", 1, true, {"'a'b'"}},
      {"(12.5, -7, +3)", 3, true, {"12.5", "-7", "3"}},
      {"(NULL, null)", 2, true, {"null", "null"}},
      {"(1)", 3, true, {"1", "", ""}},
      {"( 1 , 2 ) ", 2, true, {"1", "2"}},
      {"()", 0, true, {}},
      {"(1, 2)", 1, false, {}},    // more arguments than parameters
      {" (1)", 1, false, {}},      // the list must follow the name
      {"(1x)", 1, false, {}},      // not a number
      {"(1.2.3)", 1, false, {}},   // a second point
      {"('open", 1, false, {}},    // the text ends in a literal
      {"('a' 'b')", 1, false, {}}, // text after a literal
      {"(NULLS)", 1, false, {}},   // not the word NULL
      {"(?x)", 1, false, {}},      // a marker not followed by a separator
      {"(1", 1, false, {}},        // the list is not closed
      {"(1) extra", 1, false, {}}, // text after the list
      {"(--, 1)", 2, false, {}},   // a sign alone
  };
  for (const ArgsCase &k : cases) {
    SCOPED_TRACE(k.text);
    std::vector<std::string> args;
    ASSERT_EQ(SybParseArgs(k.text, k.params, args), k.ok);
    if (k.ok) {
      EXPECT_EQ(args, k.args);
    }
  }
}

TEST(SybaseProcedures, ReadsCallsWrittenAsLanguageCommands) {
  struct Case {
    const char *text;
    bool ok;
    const char *call;
    std::vector<std::string> names, values;
  };
  // The call comes back as EXECUTE with the name and any ;number. Markers are numbered ?1, ?2 in
  // order, named arguments keep their @name, and literals are normalized as in ReadsArgumentLists.
  const Case cases[] = {
      {"exec p", true, "EXECUTE p", {}, {}},
      {"  EXECUTE\tsales.dbo.p;2 1, 'it''s'",
       true,
       "EXECUTE sales.dbo.p;2",
       {"", ""},
       {"1", "'it's'"}},
      {"exec p ?    , @b = ?    ", true, "EXECUTE p", {"", "@b"}, {"?1", "?2"}},
      {"exec p @b=NULL,@a=+2.5", true, "EXECUTE p", {"@b", "@a"}, {"null", "2.5"}},
      {"exec p -7, \"x\"", true, "EXECUTE p", {"", ""}, {"-7", "'x'"}},
      {"exec @rc = p 1", false, "", {}, {}},    // a status variable
      {"exec p @a = 1, 2", false, "", {}, {}},  // by position after by name
      {"exec p 1 output", false, "", {}, {}},   // an OUTPUT argument
      {"exec p @a = @x", false, "", {}, {}},    // a variable
      {"exec p 1 select 2", false, "", {}, {}}, // more after the call
      {"exec p(1)", false, "", {}, {}},         // the call escape's form
      {"exec p 'open", false, "", {}, {}},      // a literal not closed
      {"exec p 1,", false, "", {}, {}},         // an argument missing
      {"exec ('select 1')", false, "", {}, {}}, // no name
      {"execp 1", false, "", {}, {}},           // no keyword
      {"select 1", false, "", {}, {}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text);
    std::string call;
    std::vector<SybCallArg> args;
    ASSERT_EQ(SybCutLanguageCall(k.text, call, args), k.ok);
    if (!k.ok) continue;
    EXPECT_EQ(call, k.call);
    std::vector<std::string> names, values;
    for (const SybCallArg &a : args) names.push_back(a.name), values.push_back(a.value);
    EXPECT_EQ(names, k.names);
    EXPECT_EQ(values, k.values);
  }
}

TEST(SybaseExecution, TheTableOfLongValues) {
  struct Case {
    const char *text;
    const char *table;
    bool good;
  };
  // The table is the word after INSERT INTO, INSERT or UPDATE, up to a blank or an opening
  // parenthesis. Up to three dot-separated parts, including an empty middle one, are good; a
  // quote, a fourth part or a semicolon is not.
  const Case cases[] = {
      {"insert into longs values(@p001)", "longs", true},
      {"INSERT   INTO\tsales.dbo.longs(k, t) values(@p001, @p002)", "sales.dbo.longs", true},
      {"insert sales..longs values(@p001)", "sales..longs", true},
      {"update dbo.longs set t = @p001", "dbo.longs", true},
      {"insert into \"odd name\" values(@p001)", "\"odd", false},
      {"insert into a.b.c.d values(@p001)", "a.b.c.d", false},
      {"insert into x;drop values(@p001)", "x;drop", false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text);
    const std::string table = SybLongValueTable(k.text);
    EXPECT_EQ(table, k.table);
    EXPECT_EQ(SybGoodTableName(table), k.good);
  }
}

} // namespace
