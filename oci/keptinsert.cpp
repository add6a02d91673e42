// INSERT ... VALUES statements kept compiled by their form.
//
// Oracle's texts of a form (dbinsertform.h): INSERT INTO [owner.]table
// [(columns)] VALUES (items), each item a number (an exponent allowed), a
// string, NULL or TO_DATE(string, format), one literal at least. The first
// text of a form is adapted twice, as it is and with its literals turned
// into markers; when the second, with the literals put back where its
// markers stand, is the first (a CHAR column's ora_charpad(marker, n)
// standing for the literal padded as the dialect pads it), the compiled
// second is kept by the form, and the next text of that form runs it with
// its own literals bound, each as SQLite reads the literal. Any other text,
// and a form whose adapted texts differ, takes the usual road. Kept forms
// go where the session's kept texts go (DDL, another connection's commit).
#include "dialect/oradict_int.h"
#include "keptinsert.h"

#include <cstdlib>

namespace ora {

namespace {

// Oracle's own items: NULL (one place in the form, however it is spelled)
// and TO_DATE(text, format), the text bound and the format part of the form.
dbc::FormItemRead oracleItem(dbc::InsertForm &f, size_t &k, const dbc::InsertDialect &d) {
  auto at = [&](size_t i) { return i < f.t.size() ? &f.t[i] : nullptr; };
  if (dbc::isWordAt(f.sql, at(k), "null")) {
    f.key += " NULL";
    k++;
    return dbc::FormItemRead::Read;
  }
  if (!dbc::isWordAt(f.sql, at(k), "to_date") || !dbc::isPunctAt(f.sql, at(k + 1), '('))
    return dbc::FormItemRead::None;
  f.key += " TO_DATE (";
  k += 2;
  if (!dbc::readFormLiteral(f, k, d) || f.literals.back().kind != 'S')
    return dbc::FormItemRead::Wrong;
  if (!dbc::isPunctAt(f.sql, at(k), ',') || !at(k + 1) || at(k + 1)->kind != dbc::Token::String ||
      !dbc::isPunctAt(f.sql, at(k + 2), ')'))
    return dbc::FormItemRead::Wrong;
  ((f.key += " , ") += f.t[k + 1].text(f.sql)) += " )";
  k += 3;
  return dbc::FormItemRead::Read;
}

} // namespace

bool insertForm(std::string_view sql, std::string &key, std::vector<FormLiteral> &lits) {
  static const dbc::InsertDialect Oracle = [] {
    dbc::InsertDialect d;
    d.tokens = oradict::OracleTokens();
    d.lead = " \t\r\n\f";
    d.ownerNames = true;
    d.reserved = {"nextval", "currval"};
    d.longestNumber = std::string_view::npos;
    d.exponents = true;
    // '' is NULL to Oracle: such a text takes the usual road.
    d.emptyString = false;
    d.item = oracleItem;
    return d;
  }();
  dbc::InsertForm f;
  if (!dbc::readInsertForm(sql, Oracle, f) || f.literals.empty()) return false;
  key = std::move(f.key);
  lits = std::move(f.literals);
  return true;
}

std::string markedText(std::string_view sql, const std::vector<FormLiteral> &lits) {
  std::string out;
  size_t from = 0;
  for (size_t i = 0; i < lits.size(); i++) {
    out.append(sql, from, lits[i].from - from);
    out += ':' + std::to_string(i + 1);
    from = lits[i].to;
  }
  out.append(sql, from);
  return out;
}

bool sameWithLiterals(std::string_view adapted, std::string_view marked, std::string_view sql,
                      const std::vector<FormLiteral> &lits) {
  std::vector<dbc::Token> all = dbc::tokenize(marked, oradict::OracleTokens());
  std::string expect;
  size_t from = 0, seen = 0;
  for (size_t i = 0; i < all.size(); i++) {
    const dbc::Token &x = all[i];
    if (x.kind != dbc::Token::Variable) continue;
    const std::string_view v = x.text(marked);
    const size_t n = static_cast<size_t>(std::atoi(std::string(v.substr(1)).c_str()));
    if (n != ++seen || n > lits.size()) return false;
    const FormLiteral &l = lits[n - 1];
    size_t begin = x.pos, end = x.pos + x.len;
    std::string put(sql.substr(l.from, l.to - l.from));
    // ora_charpad(:n, width): the literal padded as the dialect pads a
    // CHAR column's literal (text shorter than width bytes).
    static constexpr std::string_view Pad = "ora_charpad(";
    if (l.kind == 'S' && begin >= Pad.size() &&
        marked.substr(begin - Pad.size(), Pad.size()) == Pad && marked.substr(end, 2) == ", ") {
      size_t close = marked.find(')', end);
      std::string_view width = marked.substr(end + 2, close - end - 2);
      if (close == std::string_view::npos || width.empty() ||
          width.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
      const size_t w = static_cast<size_t>(std::atol(std::string(width).c_str()));
      begin -= Pad.size();
      end = close + 1;
      if (l.value.size() <= w)
        put = oradict::QuoteLiteral(l.value + std::string(w - l.value.size(), ' '));
    }
    if (begin < from) return false;
    expect.append(marked, from, begin - from);
    expect += put;
    from = end;
  }
  expect.append(marked, from);
  return seen == lits.size() && expect == adapted;
}

int bindLiteral(sqlite3 *db, const FormLiteral &l, BoundValue &out, dbc::Statement &number) {
  if (l.kind == 'S') {
    out.type = BoundValue::Text;
    out.s = l.value;
    return 0;
  }
  if (l.kind == 'I') {
    out.type = BoundValue::Int;
    out.i = std::strtoll(l.value.c_str(), nullptr, 10);
    return 0;
  }
  // SQLite's own reading of the number, as its parser reads a literal.
  if (!dbc::readLiteralReal(number, db, l.value, out.r)) return -1;
  out.type = BoundValue::Real;
  return 0;
}

} // namespace ora
