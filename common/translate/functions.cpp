// Scalar functions: argument splitting, table lookup, template filling.
//
// Templates are filled by plain replacement of their "%s" places, never by a
// printf-style call: argument texts come from the client and a value such as
// a database name may itself hold "%".
#include <string>
#include <vector>

#include "translate_int.h"

namespace {

// Linear scan up to a row with a null name; names compare exactly, so callers pass them
// upper-cased. A null table finds nothing.
const FunctionTemplate *FindRow(const FunctionTemplate *table, const std::string &name) {
  if (table == nullptr) return nullptr;
  for (const FunctionTemplate *row = table; row->name != nullptr; ++row)
    if (name == row->name) return row;
  return nullptr;
}

// Writes args[from..] comma-separated, opening with "(" only when args[0] is written without
// alwaysClose, and closing when any argument exists or alwaysClose is set. With args {a,b,c}, from
// 0 gives "(a,b,c)" and from 1 gives ",b,c)".
void Surplus(const std::vector<std::string> &args, size_t from, bool alwaysClose,
             std::string &out) {
  for (size_t i = from; i < args.size(); ++i) {
    if (i != 0)
      out += ',';
    else if (!alwaysClose)
      out += '(';
    out += args[i];
  }
  if (!args.empty() || alwaysClose) out += ')';
}

// With fewer arguments than the row takes, each "%s" takes the next argument and the call is
// closed at once. Otherwise the k-th "%s" takes the 1-based argument fills[k], one beyond fills
// stays "%s", and arguments from takes onward follow. Takes 2, fills {2,1}, template "F(%s,%s",
// args {x,y,z} give "F(y,x,z)" plus the suffix.
void Fill(const QelFunctionChoice &choice, const std::vector<std::string> &args, bool alwaysClose,
          std::string &out) {
  size_t n = args.size();
  size_t takes = choice.takes > 0 ? size_t(choice.takes) : 0;
  if (choice.literal) {
    out += choice.templ;
  } else {
    bool plain = n < takes;
    size_t k = 0;
    const std::string &t = choice.templ;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '%' && i + 1 < t.size() && t[i + 1] == 's') {
        if (plain) {
          if (k < n) out += args[k];
        } else if (k < choice.fills.size()) {
          // A zero fill wraps to a huge index and writes nothing.
          size_t idx = size_t(choice.fills[k] - 1);
          if (idx < n) out += args[idx];
        } else {
          out += "%s";
        }
        ++k;
        ++i;
      } else {
        out += t[i];
      }
    }
    if (plain) {
      // Missing arguments: the call is closed here and nothing follows.
      out += ')';
      return;
    }
  }
  Surplus(args, takes, alwaysClose, out);
  out += choice.suffix;
}

} // namespace

// The map's first byte is the count of arguments taken, each further byte the 1-based argument for
// the next "%s"; a null or empty map keeps every "%s" as written and passes all arguments on.
void QelChooseRow(const FunctionTemplate &row, QelFunctionChoice &choice) {
  choice = QelFunctionChoice();
  choice.templ = row.templ ? row.templ : "";
  if (row.map != nullptr && row.map[0] != '\0') {
    choice.takes = static_cast<unsigned char>(row.map[0]);
    for (const char *m = row.map + 1; *m; ++m)
      choice.fills.push_back(static_cast<unsigned char>(*m));
  }
}

// args[1] names the target type; when the dialect lists it, it is removed so the rest line up with
// the row's map. Otherwise args stay untouched and 0 is returned.
int QelConvertTarget(const QelDialect &dialect, std::vector<std::string> &args,
                     QelFunctionChoice &choice) {
  if (args.size() < 2) return 0;
  const FunctionTemplate *row = FindRow(dialect.conversions, AsciiUpper(args[1]));
  if (row == nullptr) return 0;
  args.erase(args.begin() + 1);
  QelChooseRow(*row, choice);
  return 1;
}

// Inner quotes are doubled, so it's becomes 'it''s'; the literal flag makes Fill copy this text
// without filling any "%s".
void QelDatabaseLiteral(const char *name, QelFunctionChoice &choice) {
  choice = QelFunctionChoice();
  choice.literal = true;
  if (name == nullptr) {
    choice.templ = "'N/A'";
    return;
  }
  choice.templ = "'";
  for (const char *s = name; *s; ++s) {
    if (*s == '\'') choice.templ += '\'';
    choice.templ += *s;
  }
  choice.templ += '\'';
}

namespace {

// Splits an argument list; each character read spends one unit of *budget
// (when given), and a spent budget ends the split as an unclosed list.
int Extract(std::string_view in, size_t &pos, std::vector<std::string> &args, long long *budget) {
  // pos is behind the opening "(", so depth starts at 1; commas split only at depth 1, and nothing
  // counts inside braces or "--(*" escapes. "a, f(b,c), 'x,y')" gives {"a", "f(b,c)", "'x,y'"} and
  // 3; "  )" gives 0.
  args.clear();
  size_t p = pos;
  QelSkipBlanks(in, p);
  size_t start = p;
  int depth = 1, nested = 0;
  QelQuotes quotes;
  while (p < in.size() && depth != 0) {
    if (budget != nullptr && --*budget <= 0) break;
    char c = in[p];
    if (c == '\'' || c == '"') {
      quotes.step(c); // a quote inside the other kind changes nothing
    } else if (quotes.outside()) {
      if (nested == 0 && c == '(') {
        ++depth;
      } else if (nested == 0 && c == ')') {
        if (--depth == 0) {
          args.emplace_back(in.substr(start, p - start));
          ++p;
          break;
        }
      } else if (nested == 0 && depth == 1 && c == ',') {
        args.emplace_back(in.substr(start, p - start));
        ++p;
        QelSkipBlanks(in, p);
        start = p;
        continue;
      } else if (c == '{') {
        ++nested;
      } else if (c == '}') {
        --nested;
      } else if (QelAtMark(in, p, "--(*")) {
        ++nested;
        p += 4;
        continue;
      } else if (QelAtMark(in, p, "*)--")) {
        --nested;
        p += 4;
        continue;
      }
    }
    ++p;
  }
  // An unclosed list or a spent budget clears args, and pos stays unchanged.
  if (depth != 0) {
    args.clear();
    return -1;
  }
  for (std::string &a : args)
    while (!a.empty() && QelIsBlank(a.back())) a.pop_back();
  if (args.size() == 1 && args[0].empty()) args.clear();
  pos = p;
  return int(args.size());
}

} // namespace

int QelExtract(std::string_view in, size_t &pos, std::vector<std::string> &args) {
  return Extract(in, pos, args, nullptr);
}

// Each argument is translated by QelCopyBody on a scope copy, so nested escapes and markers inside
// it are handled, and the marker count is committed only on success. An unlisted name writes the
// dialect's unknownFunction text and the arguments from the second on; rows with a negative
// special number go to the dialect's specialFunction, whose failure undoes the call.
int QelFunction(QelScope &scope, std::string &out, std::string_view in, size_t &pos) {
  const QelDialect &d = *scope.dialect;
  size_t p = pos;
  size_t nameStart = p;
  while (p < in.size() && in[p] != '\0' && !QelIsBlank(in[p]) && in[p] != '(') ++p;
  std::string name = AsciiUpper(in.substr(nameStart, p - nameStart));
  QelSkipBlanks(in, p);
  if (p >= in.size() || in[p] != '(') return 0;
  ++p;
  const FunctionTemplate *row = FindRow(d.functions, name);

  std::vector<std::string> raw;
  if (scope.budget != nullptr && *scope.budget <= 0) return 0;
  if (Extract(in, p, raw, scope.budget) < 0) return 0;
  QelScope local = scope;
  std::vector<std::string> args;
  args.reserve(raw.size());
  for (const std::string &a : raw) {
    std::string t;
    QelCopyBody(local, t, a);
    args.push_back(std::move(t));
  }

  size_t start = out.size();
  if (row == nullptr) {
    out += d.unknownFunction;
    Surplus(args, 1, d.alwaysClose, out);
  } else {
    QelFunctionChoice choice;
    if (row->special < 0) {
      if (d.specialFunction == nullptr || d.specialFunction(d, row->special, args, choice) != 1) {
        out.resize(start);
        return 0;
      }
    } else {
      QelChooseRow(*row, choice);
    }
    Fill(choice, args, d.alwaysClose, out);
  }
  scope.markers = local.markers;
  pos = p;
  return 1;
}
