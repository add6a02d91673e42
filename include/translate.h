// SQL dialect translation: what a back end that translates its clients'
// statements needs.
//
// A client writes SQL with ODBC escape clauses ({d '...'}, {fn ...},
// {call ...}, {oj ...} and their long "--(*vendor(Microsoft),product(ODBC)
// ... *)--" form) and "?" parameter markers.  QelScanStatement rewrites such
// a statement into one DBMS dialect, given that dialect's policy (see
// translate_dialect.h; a back end names its dialect through its own header,
// such as oracle/dialect/oracle_dialect.h).  The text helpers below serve the back ends'
// own parsing of statement and catalog texts.
//
// Conventions of every function below:
//   - a "blank" is a space, tab, LF or CR;
//   - keywords are compared without regard to case, ASCII letters only;
//   - a single quote toggles the single-quoted state unless inside double
//     quotes, and the reverse; escapes, markers and keywords count only
//     outside both;
//   - output is appended to a std::string; a function that fails leaves the
//     output, the input position and the marker count as they were;
//   - work per statement is bounded, so hostile text costs time linear in
//     its length and is then left untranslated.
//
// The statement scan, in one pass over the client's text: leading blanks
// dropped, tab, LF and CR outside quotes turned into spaces, "?" markers
// written by the dialect and counted, escape clauses translated (unless the
// no-scan option is set), outer-join escapes counted and then rewritten over
// the whole text, comments copied unchanged (line ends inside them kept).
// Then the statement's kind is read and a positioned UPDATE or DELETE
// ("WHERE CURRENT OF name") is resolved through the caller's cursor lookup.
#ifndef TRANSLATE_H
#define TRANSLATE_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "datevalue.h"

struct QelDialect;

// ---------------------------------------------------------------------------
// Text helpers on NUL-terminated texts (case mapping is ASCII only).

// Upper- / lower-cases a..z / A..Z in place; returns the text (null for null).
char *QelUp(char *text);
char *QelDown(char *text);

// Case-blind prefix test: walks both texts while neither has ended and returns
// the difference (left minus right, as signed chars, after upper-casing) of
// the first pair that differs, else 0. "SEL" and "SELECTX" both give 0
// against "SELECT"; the empty text gives 0 against anything.
int QelStrCmp(const char *left, const char *right);

// The keyword tests of the back ends' own reading of statement texts, by the
// same case-blind comparison.  QelBeginsWith: text begins with word as
// QelStrCmp compares them (a text that ends, or holds a NUL, before word
// ends counts as beginning with it).  QelWordAt: word stands at i as a word
// followed by a blank: no letter before it, a blank (QelIsBlank) after it.
// The whole keyword at a position is QelHasKeyword (below).
bool QelBeginsWith(std::string_view text, std::string_view word);
bool QelWordAt(std::string_view text, size_t i, std::string_view word);

// Removes, in place, every backslash outside single- and double-quoted runs;
// the character after a backslash is kept and never opens or closes a run.
// Inside a run a backslash is kept. A final unquoted backslash is dropped.
char *QelDelSlash(char *text);

// One-pass LIKE match (no backtracking): "%" any run, "_" one character
// (none right after a "%"), backslash makes the next character literal.
// Case matters. Returns 1 on a match, else 0.
int QelIsMatch(const char *pattern, const char *text);

// ---------------------------------------------------------------------------
// Scanning helpers.

inline bool QelIsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Characters of a word (keyword boundaries, column names): letters, digits,
// "_", "$" and "#".
bool QelIsWordChar(char c);
// Moves pos over blanks.
void QelSkipBlanks(std::string_view in, size_t &pos);
// Case-blind: does in hold the whole keyword at pos?
bool QelHasKeyword(std::string_view in, size_t pos, std::string_view keyword);
// Does in hold mark (an end mark, or any text, compared exactly) at pos?
bool QelAtMark(std::string_view in, size_t pos, std::string_view mark);
// End marks of the two escape forms.
inline constexpr std::string_view QEL_BRACE_END = "}";
inline constexpr std::string_view QEL_LONG_END = "*)--";

// Recognises the opening of an escape clause at pos: "{", or "--(*" followed
// by the vendor prefix (the words vendor, Microsoft, product and ODBC with
// their parentheses and comma; blanks allowed between all parts). Returns the
// position behind the opening (blanks behind it not skipped) and sets *mark to
// its end mark; npos when no opening stands at pos.
size_t QelEscapeOpening(std::string_view in, size_t pos, std::string_view *mark);

// Highest marker count a statement may hold (its count travels as int16).
inline constexpr int QEL_MAX_MARKERS = 32767;

// Reads a date, time or timestamp escape as a value; pos as for QelConvert.
// kind is set to 'd', 't' or 's' as soon as the keyword is read. Result 1:
// the record filled (the fraction is dropped), pos behind the end mark.
// Result 0: pos unchanged, the record may be partly filled.
int QelToDate(DateValue &date, std::string_view in, size_t &pos, std::string_view mark, char &kind);

// ---------------------------------------------------------------------------
// The statement scan.

// Answer of the cursor lookup for "WHERE CURRENT OF name".
enum QelCursorAnswer {
  QEL_CURSOR_REPLACED, // replacement takes the place of "CURRENT OF name"
  QEL_CURSOR_KEEP,     // the text stays as written
  QEL_CURSOR_REFUSED,  // the statement must not be prepared
};

// Called with the cursor name (compared with case by the caller); on
// QEL_CURSOR_REPLACED it has filled replacement. The caller records the
// reason of a refusal itself.
using QelCursorLookup =
    std::function<QelCursorAnswer(std::string_view name, std::string &replacement)>;

enum QelScanStatus {
  QEL_SCAN_OK,
  QEL_SCAN_CURSOR_REFUSED,   // the lookup refused the positioned statement
  QEL_SCAN_TOO_MANY_MARKERS, // more than QEL_MAX_MARKERS markers
};

struct QelScanResult {
  QelScanStatus status = QEL_SCAN_OK;
  std::string text;        // the translated statement
  int markers = 0;         // parameter markers counted
  int outerJoins = 0;      // outer-join escapes counted
  bool isQuery = false;    // a SELECT without INTO
  bool selectInto = false; // a SELECT ... INTO
  bool isExecute = false;  // the first word is EXECUTE (a prefix of it, as for SELECT)
  bool isDelete = false;
  bool isUpdate = false;
  bool isInsert = false;    // INSERT, or SELECT ... INTO
  bool positioned = false;  // CURRENT OF was replaced
  std::string unpositioned; // when positioned: the text before that
};

// Translates a client's statement. noScan leaves escape clauses as written
// (markers and line ends are still converted). lookup may be empty: then no
// positioned statement is resolved.
QelScanResult QelScanStatement(const QelDialect &dialect, std::string_view text, bool noScan,
                               const QelCursorLookup &lookup);

// The positions of the "?" markers of a translated text, in order: those
// outside quotes and comments, the ones the scan counted.
std::vector<size_t> QelMarkerPositions(std::string_view text);

#endif
