// Administrator's scripts divided into statements over the SQL tokenizer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbtokens.h"

namespace {

using Statements = std::vector<std::string>;

// With default options the script is split at semicolons alone; segments that hold only blanks and
// comments are dropped, and an empty script gives no statements.
dbc::ScriptOptions semicolons() { return {}; }

// Semicolons do not split here; a line whose only word is "go", in any case and with blanks around
// it, ends a batch, and the batch keeps its trailing newline; "go" beside other words on a line,
// or inside a string or comment, does not split.
dbc::ScriptOptions goLines() {
  dbc::ScriptOptions o;
  o.tokens = {true, true, true};
  o.semicolons = false;
  o.endLine = "go";
  return o;
}

dbc::ScriptOptions slashLines() {
  dbc::ScriptOptions o;
  o.endLine = "/";
  o.dropComments = true;
  o.trim = true;
  return o;
}

// A statement that opens with BEGIN, DECLARE or CREATE [OR REPLACE] PROCEDURE or FUNCTION keeps
// its inner semicolons and runs to the next slash line or to the script's end; leading comments
// are skipped when the first words are looked for, and "beginning" does not count as BEGIN.
dbc::ScriptOptions plsqlUnits() {
  dbc::ScriptOptions o = slashLines();
  o.plsqlUnits = true;
  return o;
}

TEST(Scripts, SplitOutsideQuotesAndComments) {
  struct Case {
    const char *name;
    dbc::ScriptOptions opt;
    const char *script;
    Statements want;
  } cases[] = {
      {"semicolons", semicolons(), "a; b;c", {"a", " b", "c"}},
      {"in a string", semicolons(), "insert 'x; y'; b", {"insert 'x; y'", " b"}},
      {"doubled quote", semicolons(), "'it''s; ok'; b", {"'it''s; ok'", " b"}},
      {"in a line comment", semicolons(), "a -- not; here\nb; c", {"a -- not; here\nb", " c"}},
      {"in a block comment", semicolons(), "a /* ; */ b; c", {"a /* ; */ b", " c"}},
      {"only comments and blanks", semicolons(), "a;\n -- done; really\n ;", {"a"}},
      {"empty", semicolons(), "", {}},
      {"go lines",
       goLines(),
       "select 1\ngo\n  GO \nselect 2\nselect 3\n",
       {"select 1\n", "select 2\nselect 3\n"}},
      {"go without newline", goLines(), "a\ngo", {"a\n"}},
      {"go inside text",
       goLines(),
       "select 'x\ngo\ny'\n/*\ngo\n*/ select 2\ngo\n",
       {"select 'x\ngo\ny'\n/*\ngo\n*/ select 2\n"}},
      {"go within a line", goLines(), "select go\ngo\n", {"select go\n"}},
      {"semicolons kept for batches", goLines(), "a; b\ngo\n", {"a; b\n"}},
      {"slash lines",
       slashLines(),
       "begin x; end;\n/\nselect 1 from dual\n /\n",
       {"begin x", "end", "select 1 from dual"}},
      {"comments dropped",
       slashLines(),
       "select 1 -- one; two\nfrom dual /* ; */;",
       {"select 1 \nfrom dual"}},
      {"PL/SQL units end at their slash line",
       plsqlUnits(),
       "create or replace procedure p is begin insert into t values (1); end;\n/\n"
       "select 1 from dual; select 2 from dual;\n"
       "BEGIN p; END;\n/\nDECLARE n number; BEGIN n := 1; END;\n/\n"
       "create table t2 (a number); create function f return number is begin return 1; end;",
       {"create or replace procedure p is begin insert into t values (1); end;",
        "select 1 from dual", "select 2 from dual", "BEGIN p; END;",
        "DECLARE n number; BEGIN n := 1; END;", "create table t2 (a number)",
        "create function f return number is begin return 1; end;"}},
      {"a unit's first words after a comment",
       plsqlUnits(),
       "-- load\nbegin x; y; end;\n/\nbeginning; b",
       {"begin x; y; end;", "beginning", "b"}},
      {"slash in a string",
       slashLines(),
       "select '\n/\n' from dual;",
       {"select '\n/\n' from dual"}},
  };
  // Each case uses its own option set, and the case name is printed when a case fails.
  for (const Case &c : cases) EXPECT_EQ(dbc::splitScript(c.script, c.opt), c.want) << c.name;
}

} // namespace

namespace {

// Each token as kind letter and text: W word, N number, S string, Q name,
// V variable, P punctuation; blanks and comments as "_".
std::vector<std::string> tokenTexts(std::string_view sql, const dbc::TokenOptions &opt) {
  std::vector<std::string> out;
  for (const dbc::Token &t : dbc::tokenize(sql, opt)) {
    if (t.kind == dbc::Token::Blank || t.kind == dbc::Token::Comment) {
      out.push_back("_");
      continue;
    }
    // The letter is picked by the kind's value, so every kind other than Blank and Comment must
    // fall between 0 and 5 in the order of these letters; Blank and Comment are handled above and
    // never reach this index.
    char k = "WNSQVP"[t.kind];
    out.push_back(std::string(1, k) + ":" + std::string(t.text(sql)));
  }
  return out;
}

// Each switch shows up in one case below: ":1" and ":ab" become variables, "(+ )" becomes one
// mark, an exponent needs its digits ("1e" splits into two tokens), "_" cannot start a word, a
// doubled quote ends a name, and a vertical tab counts as a blank.
dbc::TokenOptions oracleRules() {
  dbc::TokenOptions o;
  o.colonMarkers = true;
  o.outerJoinMark = true;
  o.asciiWords = true;
  o.plainNumbers = true;
  o.namesUndoubled = true;
  o.verticalTabBlank = true;
  // Only the operators listed here are joined into one token, so "<>" splits into "<" and ">"
  // under these rules, while the default rules keep it whole.
  o.operators = "||<=>=:=";
  return o;
}

// Every text is tokenized twice, once with default options and once with oracleRules, so each case
// also shows that the defaults leave these rules off.
TEST(Tokens, OracleRulesOnlyWhenAsked) {
  struct Case {
    const char *sql;
    std::vector<std::string> plain, oracle;
  } cases[] = {
      {":1+:ab", {"P::", "N:1", "P:+", "P::", "W:ab"}, {"V::1", "P:+", "V::ab"}},
      {"a(+ )", {"W:a", "P:(", "P:+", "_", "P:)"}, {"W:a", "P:(+ )"}},
      {"1.5e+3x", {"N:1.5e", "P:+", "N:3x"}, {"N:1.5e+3", "W:x"}},
      {"1e", {"N:1e"}, {"N:1", "W:e"}},
      {"_a", {"W:_a"}, {"P:_", "W:a"}},
      {"\"a\"\"b\"", {"Q:\"a\"\"b\""}, {"Q:\"a\"", "Q:\"b\""}},
      {"a\vb", {"W:a", "P:\v", "W:b"}, {"W:a", "_", "W:b"}},
      {"a||b:=c",
       {"W:a", "P:|", "P:|", "W:b", "P::", "P:=", "W:c"},
       {"W:a", "P:||", "W:b", "P::=", "W:c"}},
      {"a<>b", {"W:a", "P:<>", "W:b"}, {"W:a", "P:<", "P:>", "W:b"}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(tokenTexts(c.sql, {}), c.plain) << c.sql;
    EXPECT_EQ(tokenTexts(c.sql, oracleRules()), c.oracle) << c.sql;
  }
}

} // namespace
