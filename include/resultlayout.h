// The one layout in which the command-line tools (zorodbc-query, oradmin,
// sybadmin, ifxadmin) print what a statement gives back, as users of psql
// and sqlite3 read it:
//
//   EMPNO | ENAME
//   7369 | SMITH
//   7499 | ALLEN
//   (2 rows)
//
// A result set is its column names on one line, then each row on a line of
// its own (a NULL as an empty value), both separated by " | ", then the
// count of its rows in parentheses.  A field holding "|", a double quote or
// a line end is written in double quotes, its double quotes doubled (as
// psql and CSV quote), so that every line splits back into its fields.  A statement without a
// result set prints only the count of the rows it changed: "(3 rows processed)". Everything goes to
// the given stream (the tools' standard output); their messages go elsewhere.
#ifndef ZOR_RESULTLAYOUT_H
#define ZOR_RESULTLAYOUT_H

#include <cstdio>
#include <string>
#include <vector>

namespace results {

constexpr const char *Separator = " | ";

// One line: the fields separated by Separator, each quoted where it must be.
inline void PrintLine(std::FILE *out, const std::vector<std::string> &fields) {
  std::string line;
  for (size_t k = 0; k < fields.size(); k++) {
    if (k) line += Separator;
    const std::string &field = fields[k];
    if (field.find_first_of("|\"\r\n") == std::string::npos) {
      line += field;
      continue;
    }
    line += '"';
    for (char c : field) line.append(c == '"' ? 2 : 1, c);
    line += '"';
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), out);
}

// The column names of a result set.
inline void PrintHeader(std::FILE *out, const std::vector<std::string> &names) {
  PrintLine(out, names);
}

// One row of a result set; a NULL is passed as an empty value.
inline void PrintRow(std::FILE *out, const std::vector<std::string> &values) {
  PrintLine(out, values);
}

// The end of a result set: "(1 row)", "(n rows)".
inline void PrintRowCount(std::FILE *out, long rows) {
  std::fprintf(out, "(%ld row%s)\n", rows, rows == 1 ? "" : "s");
}

// What a statement without a result set did: "(1 row processed)",
// "(n rows processed)".
inline void PrintProcessed(std::FILE *out, long rows) {
  std::fprintf(out, "(%ld row%s processed)\n", rows, rows == 1 ? "" : "s");
}

} // namespace results

#endif
