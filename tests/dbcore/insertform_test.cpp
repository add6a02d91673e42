// The form of an INSERT of literals: which texts have one, the form two
// texts of literals alike share, the literals' values and the items' places,
// under a dialect of the defaults and one that sets every parameter.
#include "dbinsertform.h"

#include <gtest/gtest.h>

namespace {

// A function of one literal, f(literal), as a dialect's own item beside
// the parameter marker ?.
dbc::FormItemRead ownItem(dbc::InsertForm &f, size_t &k, const dbc::InsertDialect &d) {
  auto at = [&](size_t i) { return i < f.t.size() ? &f.t[i] : nullptr; };
  if (dbc::isPunctAt(f.sql, at(k), '?')) {
    f.key += " ?";
    k++;
    return dbc::FormItemRead::Read;
  }
  if (!dbc::isWordAt(f.sql, at(k), "f") || !dbc::isPunctAt(f.sql, at(k + 1), '('))
    return dbc::FormItemRead::None;
  f.key += " F (";
  k += 2;
  if (!dbc::readFormLiteral(f, k, d) || !dbc::isPunctAt(f.sql, at(k), ')'))
    return dbc::FormItemRead::Wrong;
  f.key += " )";
  k++;
  return dbc::FormItemRead::Read;
}

const dbc::InsertDialect &plain() {
  static const dbc::InsertDialect d = [] {
    dbc::InsertDialect d;
    d.tokens = {true, false, false};
    return d;
  }();
  return d;
}

const dbc::InsertDialect &wide() {
  static const dbc::InsertDialect d = [] {
    dbc::InsertDialect d;
    d.tokens.plainNumbers = true;
    d.lead = " \f";
    d.intoOptional = true;
    d.ownerNames = true;
    d.reserved = {"nextval", ""};
    d.refusedStarts = "#";
    d.longestNumber = std::string_view::npos;
    d.exponents = true;
    d.emptyString = false;
    d.signInForm = true;
    d.item = ownItem;
    return d;
  }();
  return d;
}

// "none", or the form, its literals (kind and value) and its items (their
// text, and the literal they hold).
std::string read(std::string_view sql, const dbc::InsertDialect &d) {
  dbc::InsertForm f;
  if (!dbc::readInsertForm(sql, d, f)) return "none";
  std::string out = f.key;
  for (char &c : out)
    if (c == '\1') c = '^';
  out += " ||";
  for (const dbc::FormLiteral &l : f.literals) ((out += ' ') += l.kind) += l.value;
  out += " ||";
  for (const dbc::FormItem &i : f.items) {
    (out += ' ') += sql.substr(i.from, i.to - i.from);
    if (i.literal >= 0) (out += '=') += std::to_string(i.literal);
    EXPECT_EQ(f.t[i.last].pos + f.t[i.last].len, i.to) << sql;
  }
  return out;
}

TEST(InsertForm, TextsOfLiteralsHaveAForm) {
  using namespace std::string_literals;
  struct Case {
    std::string sql;
    const char *plain, *wide;
  } cases[] = {
      // Blanks and case as written; every kind of literal and NULL.
      {" insert  into T (a,b, c,d) values (1, 'x''y', NULL, - 2.5)",
       " insert into T ( a , b , c , d ) values ( ^I , ^S , NULL , ^R ) || I1 Sx'y R-2.5 ||"
       " 1=0 'x''y'=1 NULL - 2.5=2",
       " insert into T ( a , b , c , d ) values ( ^I , ^S , NULL , ^r ) || I1 Sx'y R-2.5 ||"
       " 1=0 'x''y'=1 NULL - 2.5=2"},
      {"INSERT INTO t VALUES ('')", " INSERT INTO t VALUES ( ^S ) || S || ''=0", "none"},
      {"INSERT INTO t VALUES (1234567890123456)", "none",
       " INSERT INTO t VALUES ( ^I ) || I1234567890123456 || 1234567890123456=0"},
      {"INSERT INTO t VALUES (1.5e3)", "none", " INSERT INTO t VALUES ( ^R ) || R1.5e3 || 1.5e3=0"},
      {"INSERT t VALUES (1)", "none", " INSERT t VALUES ( ^I ) || I1 || 1=0"},
      {"INSERT INTO o.t VALUES (1)", "none", " INSERT INTO o . t VALUES ( ^I ) || I1 || 1=0"},
      {"INSERT INTO #t VALUES (1)", " INSERT INTO #t VALUES ( ^I ) || I1 || 1=0", "none"},
      {"INSERT INTO nextval VALUES (1)", " INSERT INTO nextval VALUES ( ^I ) || I1 || 1=0", "none"},
      {"\finsert into t values (1)", "none", " insert into t values ( ^I ) || I1 || 1=0"},
      {"INSERT INTO t VALUES (?, f('a'), f(-1))", "none",
       " INSERT INTO t VALUES ( ? , F ( ^S ) , F ( ^i ) ) || Sa I-1 || ? f('a')=0 f(-1)=1"},
      // No form: a comment, anything after the list, a NUL or \1, an item
      // that is no literal, a list that is not whole, no list.
      {"INSERT INTO t VALUES (1) -- x", "none", "none"},
      {"INSERT INTO t VALUES (1); SELECT 1", "none", "none"},
      {"INSERT INTO t VALUES ('a\1')", "none", "none"},
      {"INSERT INTO t VALUES ('a\0')"s, "none", "none"},
      {"INSERT INTO t VALUES (-NULL)", "none", "none"},
      {"INSERT INTO t VALUES (-'1')", "none", "none"},
      {"INSERT INTO t VALUES (x)", "none", "none"},
      {"INSERT INTO t VALUES (f(x))", "none", "none"},
      {"INSERT INTO t VALUES (1,)", "none", "none"},
      {"INSERT INTO t VALUES ()", "none", "none"},
      {"INSERT INTO t VALUES (1", "none", "none"},
      {"INSERT INTO t (values) VALUES (1)", "none", "none"},
      {"INSERT INTO t SELECT 1", "none", "none"},
      {"UPDATE t SET a = 1", "none", "none"},
      {"INSERT", "none", "none"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(read(c.sql, plain()), c.plain) << c.sql;
    EXPECT_EQ(read(c.sql, wide()), c.wide) << c.sql;
  }
}

} // namespace
