// INSERT ... VALUES statements kept compiled by their form.
//
// A script that loads a table sends many INSERTs that differ only in their
// literals. Such a text, INSERT INTO table [(columns)] VALUES (items) with
// each item a number, a string, NULL or TO_DATE(string, format), has a
// form: the text with each literal's place marked by its kind. The first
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
#include <cstring>
#include <strings.h>

namespace ora {

namespace {

// One item's literal at token k (a sign included); false when there is none.
bool literalAt(std::string_view sql, const std::vector<const dbc::Token *> &t, size_t &k,
               std::vector<FormLiteral> &lits, std::string &key) {
  const dbc::Token *x = k < t.size() ? t[k] : nullptr;
  const bool negative = dbc::isPunctAt(sql, x, '-');
  if (negative) x = ++k < t.size() ? t[k] : nullptr;
  if (!x) return false;
  const std::string_view s = x->text(sql);
  const size_t from = negative ? t[k - 1]->pos : x->pos;
  FormLiteral l;
  l.at = from;
  l.source = std::string(sql.substr(from, x->pos + x->len - from));
  if (x->kind == dbc::Token::Number) {
    l.kind = dbc::literalNumberKind(s, true);
    if (!l.kind) return false;
    l.value = (negative ? "-" : "") + std::string(s);
  } else if (!negative && x->kind == dbc::Token::String && s.size() > 2 && s.front() == '\'' &&
             s.back() == '\'') {
    // '' is NULL to Oracle: such a text takes the usual road.
    l.kind = 'S';
    for (size_t i = 1; i + 1 < s.size(); i++) {
      l.value += s[i];
      if (s[i] == '\'') i++;
    }
  } else {
    return false;
  }
  key += l.kind == 'S' ? " \1S" : l.kind == 'I' ? " \1I" : " \1R";
  lits.push_back(std::move(l));
  k++;
  return true;
}

} // namespace

bool insertForm(std::string_view sql, std::string &key, std::vector<FormLiteral> &lits) {
  // Most texts are no INSERT: their first word tells, before any token.
  const size_t first = sql.find_first_not_of(" \t\r\n\f");
  if (first == std::string_view::npos || sql.size() - first < 6 ||
      strncasecmp(sql.data() + first, "insert", 6) != 0 || sql.find('\1') != std::string_view::npos)
    return false;
  std::vector<dbc::Token> all = dbc::tokenize(sql, oradict::OracleTokens());
  std::vector<const dbc::Token *> t;
  for (const dbc::Token &x : all) {
    if (x.kind == dbc::Token::Comment) return false;
    if (x.kind != dbc::Token::Blank) t.push_back(&x);
  }
  auto at = [&](size_t i) { return i < t.size() ? t[i] : nullptr; };
  auto name = [&](size_t i) {
    return at(i) && (t[i]->kind == dbc::Token::Word || t[i]->kind == dbc::Token::Name) &&
           !dbc::isWordAt(sql, t[i], "values") && !dbc::isWordAt(sql, t[i], "select") &&
           !dbc::isWordAt(sql, t[i], "nextval") && !dbc::isWordAt(sql, t[i], "currval");
  };
  if (!dbc::isWordAt(sql, at(0), "insert") || !dbc::isWordAt(sql, at(1), "into") || !name(2))
    return false;
  size_t k = 3;
  if (dbc::isPunctAt(sql, at(k), '.')) {
    if (!name(k + 1)) return false;
    k += 2;
  }
  if (dbc::isPunctAt(sql, at(k), '(')) {
    for (k++;; k += 2) {
      if (!name(k)) return false;
      if (dbc::isPunctAt(sql, at(k + 1), ')')) break;
      if (!dbc::isPunctAt(sql, at(k + 1), ',')) return false;
    }
    k += 2;
  }
  if (!dbc::isWordAt(sql, at(k), "values") || !dbc::isPunctAt(sql, at(k + 1), '(')) return false;
  k++;
  for (size_t i = 0; i <= k; i++) (key += ' ') += t[i]->text(sql);
  for (k++;; k++) {
    if (dbc::isWordAt(sql, at(k), "null")) {
      key += " NULL";
      k++;
    } else if (dbc::isWordAt(sql, at(k), "to_date") && dbc::isPunctAt(sql, at(k + 1), '(')) {
      // TO_DATE(text, format): the text bound, the format part of the form.
      key += " TO_DATE (";
      k += 2;
      if (!literalAt(sql, t, k, lits, key) || lits.back().kind != 'S') return false;
      if (!dbc::isPunctAt(sql, at(k), ',') || !at(k + 1) || at(k + 1)->kind != dbc::Token::String ||
          !dbc::isPunctAt(sql, at(k + 2), ')'))
        return false;
      ((key += " , ") += t[k + 1]->text(sql)) += " )";
      k += 3;
    } else if (!literalAt(sql, t, k, lits, key)) {
      return false;
    }
    if (dbc::isPunctAt(sql, at(k), ')')) return k + 1 == t.size() && !lits.empty();
    if (!dbc::isPunctAt(sql, at(k), ',')) return false;
    key += " ,";
  }
}

std::string markedText(std::string_view sql, const std::vector<FormLiteral> &lits) {
  std::string out;
  size_t from = 0;
  for (size_t i = 0; i < lits.size(); i++) {
    const size_t at = lits[i].at;
    out.append(sql, from, at - from);
    out += ':' + std::to_string(i + 1);
    from = at + lits[i].source.size();
  }
  out.append(sql, from);
  return out;
}

bool sameWithLiterals(std::string_view adapted, std::string_view marked,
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
    std::string put = l.source;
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
