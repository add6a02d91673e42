// SQL dialect translation: what a dialect policy needs.
//
// Everything that differs between dialects (marker spelling, date literals,
// procedure-call forms, the scalar-function tables, special functions,
// outer-join syntax) is reached through a QelDialect policy; the walking,
// quoting, nesting and argument splitting are written once in the engine
// (common/translate).  A dialect's hooks build their output with the
// engine's pieces declared here.  Conventions as in translate.h.
#ifndef TRANSLATE_DIALECT_H
#define TRANSLATE_DIALECT_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "translate.h"

// ---------------------------------------------------------------------------
// Function tables.

// One row of a scalar-function table. A row with a null name ends a table.
// templ is the dialect's text of the call without its closing parenthesis,
// with one "%s" per argument use; when special is negative the row has no
// template and the dialect's specialFunction hook decides (codes are the
// dialect's own). map: first byte = number of ODBC arguments the template
// takes, then the 1-based argument that fills each "%s" in order; ends at 0.
struct FunctionTemplate {
  const char *name;
  const char *templ;
  int special;
  const char *map;
};

// What a function call is written with: a template with its fill map, or a
// literal text (no "%s" processing), plus a text written behind the call.
struct QelFunctionChoice {
  std::string templ;
  std::vector<int> fills; // 1-based argument numbers, one per "%s"
  int takes = 0;          // ODBC arguments the template consumes
  bool literal = false;   // templ is written as it stands
  std::string suffix;     // written behind the closing parenthesis
};

struct QelDialect;
// The CONVERT rule shared by dialects: at least two arguments, the second
// (upper-cased) names a row of the dialect's conversion table; that argument
// is removed and the row chosen. Returns 0 when either test fails.
struct QelDialect;
int QelConvertTarget(const QelDialect &dialect, std::vector<std::string> &args,
                     QelFunctionChoice &choice);

// The DATABASE rule shared by dialects: the call is written as the literal
// 'name' (quotes in it doubled), or 'N/A' when name is null; never as a
// template.
void QelDatabaseLiteral(const char *name, QelFunctionChoice &choice);

// ---------------------------------------------------------------------------
// Outer-join pieces.

// One join of an outer-join escape.
struct JoinTriple {
  std::string optional; // the side whose rows may be missing
  std::string preserved;
  std::string condition; // the ON condition, as written
};

// A table reference: owner.table alias. Unquoted names upper-cased, quoted
// ones kept as written without their quotes.
struct TableRef {
  std::optional<std::string> owner;
  std::string table;
  std::optional<std::string> alias;
};

// Hooks of the ON-condition walk (QelJoinExpr). Either may be null.
struct QelJoinMarks {
  // Called after a name of the optional table was copied; column is true
  // when a "." and a column name followed and were copied too.
  void (*match)(std::string &out, bool column, void *state);
  // Called at each "=" outside quotes before it is written; returns true
  // when it has written the text for it itself.
  bool (*equals)(std::string &out, void *state);
  void *state;
};

// ---------------------------------------------------------------------------
// The dialect policy.

struct QelScope;

struct QelDialect {
  const char *name;

  // Writes the translation of the marker numbered `number` (1-based).
  void (*writeMarker)(std::string &out, int number);

  // Date ({d}, kind 'd'), time ({t}, 't') and timestamp ({ts}, 's')
  // clauses. pos stands right behind the keyword; the hook checks what
  // follows it. Returns 1 with pos behind the end mark, or 0.
  int (*dateClause)(QelScope &scope, std::string &out, std::string_view in, size_t &pos,
                    std::string_view mark, char kind);

  // Procedure calls. pos stands on the procedure text (keywords and the
  // blanks behind "call" consumed); withResult for the "?=call" form;
  // atStart when nothing has been written to the statement yet.
  // Returns 1 with pos behind the end mark, or 0.
  int (*procedureCall)(QelScope &scope, std::string &out, std::string_view in, size_t &pos,
                       std::string_view mark, bool withResult, bool atStart);

  const FunctionTemplate *functions;   // scalar functions
  const FunctionTemplate *conversions; // CONVERT targets (QelConvertTarget)
  // Rows with a negative special code. May rewrite args. 0 = not translated.
  int (*specialFunction)(const QelDialect &dialect, int code, std::vector<std::string> &args,
                         QelFunctionChoice &choice);
  const char *unknownFunction; // written for a name outside the table
  // false: ")" closes a call only when it has arguments, and a first
  // surplus argument opens with "(". true: templates of calls without
  // arguments end with "(", and ")" closes every call.
  bool alwaysClose;

  // First word of a query for the statement scan's kind test.
  const char *selectWord;

  // Outer joins: the rewritten ON condition of one join.
  std::string (*joinCondition)(std::string_view condition, const TableRef &optional);
  // The table list that replaces one escape (kind of the outermost join:
  // 1 LEFT, 2 RIGHT).
  std::string (*joinTables)(const std::vector<JoinTriple> &triples, int kind);
  // true: tables of an escape already named in the FROM list are dropped.
  bool joinFilterKnown;
  // true: only an escape that opens its FROM list and is not followed by a
  // comma is rewritten.
  bool joinSingleEscape;

  // Trace of the clause translator ("QelConvert") and the outer-join pieces
  // (their name on entry); may be null.
  void (*trace)(const char *name);

  // Statement scan: called outside quotes before a character is handled;
  // returns 1 when it consumed input (pos moved, output written), else 0.
  // May be null.
  int (*scanHook)(QelScope &scope, std::string &out, std::string_view in, size_t &pos);
};

// Working state of one translation, passed by reference through nested calls.
struct QelScope {
  const QelDialect *dialect = nullptr;
  int markers = 0;             // markers counted so far in the statement
  int nesting = 0;             // clause nesting level
  int valuesDepth = 0;         // > 0 inside a VALUES list (dialects that care;
                               // clauses nested in a clause see 0)
  long long *budget = nullptr; // remaining work; set by the first QelConvert
};

// ---------------------------------------------------------------------------
// Engine pieces for the dialects' hooks.

// Copies a clause body up to the end mark (outside quotes), translating
// nested clauses and markers and turning tab, LF and CR outside quotes into
// blanks. Result 1: pos on the end mark's first character. Result 0: the text
// ended first; nothing changed.
int QelGetString(QelScope &scope, std::string &out, std::string_view in, size_t &pos,
                 std::string_view mark);

// Copies a procedure text up to the end mark outside quotes: markers are
// counted and written by the dialect (dialectMarkers) or as a plain "?";
// with dropGroup a ";" outside quotes and the digits behind it are dropped
// (a second ";" right behind them is kept). Nested clauses are not
// recognised. Result 1: pos behind the end mark. 0: the text ended first.
int QelCopyProcedure(QelScope &scope, std::string &out, std::string_view in, size_t &pos,
                     std::string_view mark, bool dropGroup, bool dialectMarkers);

// Date literals of the three kinds ('d', 't', 's'), read as QelToDate
// does but keeping the fraction: its digits as millionths of a second
// (".5" gives 500000, ".123456" 123456).
// QelReadDate starts at a known kind: pos stands right behind the keyword,
// where a blank or a single quote must follow. QelReadDateEscape starts
// where QelToDate does and reads the keyword first (kind set as soon as it
// is read). Results and positions as for QelToDate.
int QelReadDate(DateValue &date, std::string_view in, size_t &pos, std::string_view mark,
                char kind);
int QelReadDateEscape(DateValue &date, std::string_view in, size_t &pos, std::string_view mark,
                      char &kind);

// Walks an ON condition: finds names of the optional table (its table name,
// else its alias) that stand as qualifiers, copies them with the column
// behind them and calls the hooks; returns "(" + condition + ")", or "" for
// an empty condition. Names inside single-quoted literals are never matched.
std::string QelJoinExpr(std::string_view condition, const TableRef &optional,
                        const QelJoinMarks &marks);

// The comma-separated table list of a join chain, each join's two tables in
// the order given by optionalFirst; a table that the next (nested) join
// names is left to that join.
std::string QelJoinTableList(const std::vector<JoinTriple> &triples, bool optionalFirst);

#endif
