// The form of an INSERT of literals, read over the dialect's tokens.
#include "dbinsertform.h"

#include <strings.h>

namespace dbc {

namespace {

// The kind of a number literal's text (no sign) whose value, bound, is
// stored exactly as SQLite reads the literal: 'I' for an integer of up to
// 18 digits, 'R' for up to 15 digits with a point (or, when exponents is
// set, an exponent of up to 3 digits); 0 for another.
char literalNumberKind(std::string_view x, bool exponents) {
  // Counts digits and points up to the exponent mark; for example "12.5" gives 3 digits and 1
  // point, so 'R', and "1e5" with exponents set stops the count at 'e'.
  size_t digits = 0, points = 0, i = 0;
  // Without exponents an 'e' is not a digit or point, so the else branch refuses "1e5".
  for (; i < x.size() && !(exponents && (x[i] == 'e' || x[i] == 'E')); i++) {
    if (x[i] == '.')
      points++;
    else if (x[i] >= '0' && x[i] <= '9')
      digits++;
    else
      return 0;
  }
  const bool exponent = i < x.size();
  if (exponent) {
    size_t k = i + 1;
    if (k < x.size() && (x[k] == '+' || x[k] == '-')) k++;
    // Refuses an exponent with no digits ("1e", "1e+") or with more than 3 digits; for "1e+1000",
    // k is at '1' and 4 digits remain, so 0.
    if (k == x.size() || x.size() - k > 3) return 0;
    for (; k < x.size(); k++)
      if (x[k] < '0' || x[k] > '9') return 0;
  }
  // A lone "." has no digits, and "1.2.3" has two points.
  if (digits == 0 || points > 1) return 0;
  // A 19-digit integer gives 0.
  if (!points && !exponent) return digits <= 18 ? 'I' : 0;
  return digits <= 15 ? 'R' : 0;
}

// Gives null past the last token, so callers can look ahead without checking the count first.
const Token *tokenAt(const InsertForm &f, size_t k) { return k < f.t.size() ? &f.t[k] : nullptr; }

// Whether token k names a table or column of d.
bool nameAt(const InsertForm &f, size_t k, const InsertDialect &d) {
  const Token *x = tokenAt(f, k);
  // Refuses a token whose first byte is in refusedStarts, or that is VALUES, SELECT or a reserved
  // word.
  if (!x || (x->kind != Token::Word && x->kind != Token::Name) ||
      d.refusedStarts.find(f.sql[x->pos]) != std::string_view::npos ||
      isWordAt(f.sql, x, "values") || isWordAt(f.sql, x, "select"))
    return false;
  // Empty entries in the reserved list are skipped.
  for (std::string_view w : d.reserved)
    if (!w.empty() && isWordAt(f.sql, x, w)) return false;
  return true;
}

} // namespace

bool mayHaveInsertForm(std::string_view sql, const InsertDialect &d) {
  // Most texts are no INSERT: their first word tells, before any token.
  const size_t first = sql.find_first_not_of(d.lead);
  // Needs at least six bytes after the lead, starting with "insert" in any case, and no byte 0 or
  // 1; the key later marks each literal with byte 1.
  return first != std::string_view::npos && sql.size() - first >= 6 &&
         strncasecmp(sql.data() + first, "insert", 6) == 0 &&
         sql.find('\0') == std::string_view::npos && sql.find('\1') == std::string_view::npos;
}

// Resets every part of f, then drops blank tokens; a text holding any comment is refused.
bool readFormTokens(std::string_view sql, const InsertDialect &d, InsertForm &f) {
  f.sql = sql;
  f.t = tokenize(sql, d.tokens);
  f.key.clear();
  f.literals.clear();
  f.items.clear();
  size_t n = 0;
  for (size_t i = 0; i < f.t.size(); i++) {
    if (f.t[i].kind == Token::Comment) return false;
    // n never passes i, so compacting in place overwrites only tokens already read.
    if (f.t[i].kind != Token::Blank) f.t[n++] = f.t[i];
  }
  f.t.resize(n);
  return true;
}

// k moves past the literal only on success; on failure f.key and f.literals are left as they were.
bool readFormLiteral(InsertForm &f, size_t &k, const InsertDialect &d) {
  size_t i = k;
  const Token *x = tokenAt(f, i);
  const bool negative = isPunctAt(f.sql, x, '-');
  if (negative) x = tokenAt(f, ++i);
  if (!x) return false;
  const std::string_view s = x->text(f.sql);
  FormLiteral l;
  l.negative = negative;
  // The span starts at the minus sign, so "-5" covers both tokens.
  l.from = negative ? f.t[i - 1].pos : x->pos;
  l.to = x->pos + x->len;
  if (x->kind == Token::Number) {
    l.kind = s.size() <= d.longestNumber ? literalNumberKind(s, d.exponents) : 0;
    if (!l.kind) return false;
    if (negative) l.value = '-';
    l.value += s;
  } else if (!negative && x->kind == Token::String && s.size() >= (d.emptyString ? 2u : 3u) &&
             s.front() == '\'' && s.back() == '\'') {
    l.kind = 'S';
    for (size_t j = 1; j + 1 < s.size(); j++) {
      l.value += s[j];
      // A doubled quote is kept once: 'it''s' gives it's.
      if (s[j] == '\'') j++;
    }
  } else {
    return false;
  }
  f.key += " \1";
  // With signInForm, "-2.5" adds 'r' and "2.5" adds 'R', so the two give different keys.
  f.key += d.signInForm && negative ? (l.kind == 'I' ? 'i' : 'r') : l.kind;
  f.literals.push_back(std::move(l));
  k = i + 1;
  return true;
}

bool readFormValues(InsertForm &f, size_t k, const InsertDialect &d) {
  if (!isPunctAt(f.sql, tokenAt(f, k), '(')) return false;
  f.key += " (";
  for (k++;; k++) {
    const size_t first = k, literals = f.literals.size();
    // Wrong refuses the text; None falls back to NULL or a literal.
    const FormItemRead read = d.item ? d.item(f, k, d) : FormItemRead::None;
    if (read == FormItemRead::Wrong) return false;
    if (read == FormItemRead::None) {
      if (isWordAt(f.sql, tokenAt(f, k), "null"))
        (f.key += ' ') += f.t[k++].text(f.sql);
      else if (!readFormLiteral(f, k, d))
        return false;
    }
    const Token &last = f.t[k - 1];
    // Records the item's byte span, its last token and its first literal's index, or -1 when it
    // added none, as for NULL.
    f.items.push_back({f.t[first].pos, last.pos + last.len, k - 1,
                       f.literals.size() > literals ? static_cast<int>(literals) : -1});
    if (isPunctAt(f.sql, tokenAt(f, k), ')')) {
      f.key += " )";
      // Succeeds only when ')' is the last token, so anything after the row refuses the text.
      return k + 1 == f.t.size();
    }
    if (!isPunctAt(f.sql, tokenAt(f, k), ',')) return false;
    f.key += " ,";
  }
}

bool readInsertForm(std::string_view sql, const InsertDialect &d, InsertForm &f) {
  if (!mayHaveInsertForm(sql, d) || !readFormTokens(sql, d, f)) return false;
  if (!isWordAt(sql, tokenAt(f, 0), "insert")) return false;
  size_t k = 1;
  if (isWordAt(sql, tokenAt(f, 1), "into"))
    k = 2;
  else if (!d.intoOptional)
    return false;
  // ownerNames allows the table to be written as owner.table.
  if (!nameAt(f, k++, d)) return false;
  if (d.ownerNames && isPunctAt(sql, tokenAt(f, k), '.')) {
    if (!nameAt(f, k + 1, d)) return false;
    k += 2;
  }
  if (isPunctAt(sql, tokenAt(f, k), '(')) {
    for (k++;; k += 2) {
      if (!nameAt(f, k, d)) return false;
      if (isPunctAt(sql, tokenAt(f, k + 1), ')')) break;
      if (!isPunctAt(sql, tokenAt(f, k + 1), ',')) return false;
    }
    // The loop stops on the last column name, so stepping by 2 moves past ')'.
    k += 2;
  }
  if (!isWordAt(sql, tokenAt(f, k), "values")) return false;
  // The head tokens enter the key as written, so a change of case or spelling gives another key.
  for (size_t i = 0; i <= k; i++) (f.key += ' ') += f.t[i].text(sql);
  return readFormValues(f, k + 1, d);
}

} // namespace dbc
