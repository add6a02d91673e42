// The compiler of language batches and procedure bodies (the Compiler
// class is in program.h): reading EXEC, DECLARE, assignments and
// literals.
#include "catalog/catalog.h"
#include "program.h"

#include <strings.h>

#include "dbdecimal.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace ct {

bool eqWord(std::string_view a, const char *b) {
  // Compares the whole word without regard to case: "SELECT" matches "select", while "selects"
  // does not.
  return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// A literal's value: a number, a quoted string or NULL.
bool literal(std::string_view sql, const std::vector<dbc::Token> &t, size_t &i, Value &v) {
  bool negative = false;
  // A leading minus is accepted only before a number; "-'x'" and "-null" return false.
  if (i < t.size() && t[i].kind == dbc::Token::Punct && t[i].text(sql) == "-") {
    negative = true;
    i++;
  }
  if (i >= t.size()) return false;
  std::string x(t[i].text(sql));
  if (t[i].kind == dbc::Token::Number) {
    // More digits than a double holds (a money or numeric argument): the
    // exact text, which the exact functions read digit for digit.
    if (std::optional<dbc::Decimal> d =
            x.find('.') != std::string::npos && x.find_first_of("eE") == std::string::npos
                ? dbc::Decimal::parse(x)
                : std::nullopt;
        d && d->precision() - (d->integerDigits() == 0 ? 1 : 0) > 15) {
      v.kind = Value::Text;
      v.s = (negative ? "-" : "") + x;
    } else if (x.find_first_of(".eE") == std::string::npos) {
      v.kind = Value::Int;
      v.i = std::strtoll(x.c_str(), nullptr, 10) * (negative ? -1 : 1);
    } else {
      v.kind = Value::Real;
      v.r = std::strtod(x.c_str(), nullptr) * (negative ? -1 : 1);
    }
    i++;
    return true;
  }
  if (negative) return false;
  // The outer quotes are dropped and a doubled quote character becomes one, so 'it''s' gives it's.
  // The k + 2 test stops the closing quote from being read as a doubling.
  if (t[i].kind == dbc::Token::String && x.size() >= 2) {
    char q = x[0];
    v.kind = Value::Text;
    v.s.clear();
    for (size_t k = 1; k + 1 < x.size(); k++) {
      if (x[k] == q && x[k + 1] == q && k + 2 < x.size()) k++;
      v.s += x[k];
    }
    i++;
    return true;
  }
  if (t[i].kind == dbc::Token::Word && eqWord(x, "null")) {
    v = Value{};
    i++;
    return true;
  }
  return false;
}

// The kind of a body statement: 0 refused, 1 rows or changes, 2 an
// assignment, 3 RETURN.
int statementKind(std::string_view stmt) {
  std::vector<dbc::Token> t = significant(stmt);
  if (t.empty() || t[0].kind != dbc::Token::Word) return 0;
  std::string_view w = t[0].text(stmt);
  if (eqWord(w, "return")) return 3;
  if (eqWord(w, "select"))
    return t.size() > 2 && t[1].kind == dbc::Token::Variable && t[2].text(stmt) == "=" ? 2 : 1;
  if (eqWord(w, "insert") || eqWord(w, "update") || eqWord(w, "delete")) return 1;
  return 0;
}

// "SELECT @a = x, @b = y FROM ..." as "SELECT x, y FROM ..." with the
// variables in order.
bool splitAssignment(const std::string &stmt, std::string &query, std::vector<std::string> &vars) {
  std::vector<dbc::Token> t = significant(stmt);
  std::string list;
  size_t i = 1, end = stmt.size();
  int depth = 0;
  size_t itemStart = 0;
  bool expectVar = true;
  for (; i < t.size(); i++) {
    std::string_view x = t[i].text(stmt);
    if (expectVar) {
      if (t[i].kind != dbc::Token::Variable || i + 1 >= t.size() || t[i + 1].text(stmt) != "=")
        return false;
      vars.emplace_back(x);
      i++;
      itemStart = i + 1 < t.size() ? t[i + 1].pos : stmt.size();
      expectVar = false;
      continue;
    }
    if (x == "(")
      depth++;
    else if (x == ")")
      depth--;
    if (depth == 0 && (x == "," || (t[i].kind == dbc::Token::Word &&
                                    (eqWord(x, "from") || eqWord(x, "where"))))) {
      if (!list.empty()) list += ", ";
      list += stmt.substr(itemStart, t[i].pos - itemStart);
      if (x == ",") {
        expectVar = true;
        continue;
      }
      end = t[i].pos;
      break;
    }
  }
  // A statement that ends where a variable is expected, such as after a trailing comma, is
  // refused.
  if (expectVar) return false;
  // Without FROM or WHERE the last item runs to the end of the statement.
  if (i >= t.size()) {
    if (!list.empty()) list += ", ";
    list += stmt.substr(itemStart);
    end = stmt.size();
  }
  query = "SELECT " + list + " " + stmt.substr(end);
  return true;
}

// Strips leading whitespace and trailing whitespace or semicolons; text with no non-whitespace
// character gives "".
std::string trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n;");
  return std::string(s.substr(b, e + 1 - b));
}

// Reads "EXEC[UTE] [@status =] name[;n] [args]"; false with the reason.
bool parseExec(std::string_view piece, ExecCall &call, std::string &why) {
  std::vector<dbc::Token> t = significant(piece);
  size_t i = 1;
  auto at = [&](size_t k) { return k < t.size() ? t[k].text(piece) : std::string_view(); };
  if (i + 1 < t.size() && t[i].kind == dbc::Token::Variable && at(i + 1) == "=") {
    call.statusVar = std::string(at(i));
    i += 2;
  }
  // [db.[owner].]name[;n]: a part follows only a "." and the number a ";".
  bool wantPart = true;
  while (i < t.size()) {
    std::string_view x = at(i);
    bool part = t[i].kind == dbc::Token::Word || t[i].kind == dbc::Token::Name;
    if (wantPart && part) {
      wantPart = false;
    } else if (x == ".") {
      wantPart = true;
    } else if (x == ";" && !wantPart && i + 1 < t.size() && t[i + 1].kind == dbc::Token::Number) {
      call.name += x;
      call.name += at(i + 1);
      i += 2;
      break;
    } else {
      break;
    }
    call.name += x;
    i++;
  }
  if (call.name.empty()) {
    why = "Incorrect syntax near 'exec'.";
    return false;
  }
  while (i < t.size()) {
    ExecArg a;
    if (t[i].kind == dbc::Token::Variable && at(i + 1) == "=") {
      a.name = std::string(at(i));
      i += 2;
    }
    // A local variable passes by reference; a "@@" name falls through to literal, which refuses
    // it.
    if (i < t.size() && t[i].kind == dbc::Token::Variable && at(i).substr(0, 2) != "@@") {
      a.var = std::string(at(i++));
    } else if (i < t.size() && t[i].kind == dbc::Token::Word && !eqWord(at(i), "null") &&
               !eqWord(at(i), "default")) {
      // A bare name stands for its text (sp_help titles).
      a.value.kind = Value::Text;
      a.value.s = std::string(at(i++));
    } else if (!literal(piece, t, i, a.value)) {
      // The error quotes the offending token, or the last one when the text ran out.
      why = "Incorrect syntax near '" + std::string(i < t.size() ? at(i) : at(i - 1)) + "'.";
      return false;
    }
    if (eqWord(at(i), "output") || eqWord(at(i), "out")) {
      a.output = true;
      i++;
    }
    call.args.push_back(a);
    if (at(i) == ",") {
      i++;
      continue;
    }
    // An argument must be followed by a comma, a ';' or the end of the statement.
    if (i < t.size() && at(i) != ";") {
      why = "Incorrect syntax near '" + std::string(at(i)) + "'.";
      return false;
    }
    break;
  }
  return true;
}

// "@a int, @b varchar(10)": the names and their types.
bool parseDeclare(const std::string &text, std::vector<std::pair<std::string, std::string>> &out,
                  std::string &why) {
  std::vector<dbc::Token> t = significant(text);
  size_t i = 0;
  while (i < t.size()) {
    if (t[i].kind != dbc::Token::Variable || t[i].text(text).substr(0, 2) == "@@") {
      why = "Incorrect syntax near '" + std::string(t[i].text(text)) + "'.";
      return false;
    }
    std::string name(t[i].text(text));
    i++;
    size_t from = i < t.size() ? t[i].pos : text.size(), to = from;
    int depth = 0;
    while (i < t.size() && !(depth == 0 && t[i].text(text) == ",")) {
      if (t[i].text(text) == "(") depth++;
      if (t[i].text(text) == ")") depth--;
      to = t[i].pos + t[i].len;
      i++;
    }
    std::string type = text.substr(from, to - from);
    tsql::ColumnType ct;
    if (type.empty() || !tsql::columnType(type, true, ct)) {
      why = "Unknown datatype '" + type + "' for variable " + name + ".";
      return false;
    }
    out.emplace_back(name, type);
    if (i < t.size()) i++; // the comma
  }
  return !out.empty();
}

} // namespace ct
