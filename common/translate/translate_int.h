// Internals of the SQL translation engine: the pieces its files share
// with one another and with its tests.  No back end or dialect includes
// this header.
#ifndef TRANSLATE_INT_H
#define TRANSLATE_INT_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "translate_dialect.h"

// ---------------------------------------------------------------------------
// Shared by the engine's files.

// Lower-cases an ASCII letter; any other character is returned unchanged.
inline char QelLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The quote state of a walk: a single quote toggles the single-quoted state
// unless inside double quotes, and the reverse.
struct QelQuotes {
  bool single = false;
  bool dbl = false;
  bool outside() const { return !single && !dbl; }
  void step(char c) {
    if (c == '\'' && !dbl)
      single = !single;
    else if (c == '"' && !single)
      dbl = !dbl;
  }
};

// The work budget of one statement of length characters: a translation
// that has spent it leaves the rest of the statement as written.
inline long long QelWorkBudget(size_t length) {
  return 2000000 + 256 * static_cast<long long>(length);
}

// Walkers of statement text call this at each position outside quotes.
// Returns the end of a stretch that is no SQL of the statement itself and is
// copied unchanged: a comment ("--" through its line end, "/* ... */"), the
// opening prefix of a long escape left in the text (longOpen raised), or the
// "*)--" that closes one (longOpen lowered; only while longOpen > 0, so the
// "--" of an end mark never starts a comment). Otherwise returns pos.
size_t QelSkipNonCode(std::string_view in, size_t pos, int &longOpen);

// Nesting bound for clauses, parenthesised joins and sub-selects.
inline constexpr int QEL_MAX_NESTING = 64;
// Normal form of a table reference for comparisons: letters outside quotes
// upper-cased, runs of blanks one space, blanks around "." removed, no
// trailing blank. "scott . emp  e" and "SCOTT.EMP E" give the same text.
std::string QelNorm(std::string_view reference);

// ---------------------------------------------------------------------------
// Escape clauses and functions.

// Loads a table row into a choice.
void QelChooseRow(const FunctionTemplate &row, QelFunctionChoice &choice);
// Translates one escape clause. pos stands behind the opening ("{" or the long
// prefix), where the keyword search starts (blanks allowed); mark is the
// form's end mark. atStart: nothing has been written to the statement yet.
// Result 1: the translation appended, pos behind the end mark, scope.markers
// raised by the markers inside. Result 0: nothing changed; the caller copies
// the opening as written.
int QelConvert(QelScope &scope, std::string &out, std::string_view in, size_t &pos,
               std::string_view mark, bool atStart);

// Copies a whole text as a clause body (no end mark): nested clauses anywhere
// in it and markers are translated. Used for function arguments.
void QelCopyBody(QelScope &scope, std::string &out, std::string_view in);

// Appends the translation of the next marker and counts it.
void QelWriteMarker(QelScope &scope, std::string &out);

// Translates a scalar function: pos on the function name. Result 1: the
// translation appended, pos behind the ")" of the argument list. 0: nothing
// changed (no "(", list not closed, or the dialect refused the row).
int QelFunction(QelScope &scope, std::string &out, std::string_view in, size_t &pos);

// Splits an argument list; pos stands behind its "(". Commas split at depth
// 1 outside quotes and nested escapes; arguments are trimmed. Returns the
// count (0 for "()"), pos then behind the ")"; -1 when the text ends first
// (args empty, pos unchanged).
int QelExtract(std::string_view in, size_t &pos, std::vector<std::string> &args);

// ---------------------------------------------------------------------------
// Outer-join rewriting of a whole statement (after the statement scan).

// Rewrites every outer-join escape of the statement's FROM lists (and of
// sub-selects that stand directly in parentheses of its WHERE clause) into
// the dialect's form. Never fails: what cannot be rewritten stays as written.
std::string QelParseOJ(const QelDialect &dialect, std::string_view statement);

// Rewrites one FROM list. Entry 0 of the result is the new FROM text, the
// others the rewritten ON conditions in order; at least one entry.
std::vector<std::string> QelParseFrom(const QelDialect &dialect, std::string_view from);

// Rewrites one escape: text[pos] is behind "oj" and its blanks. Fills entries
// (0: the escape's table list; 1..: one condition per join), sets end behind
// the end mark and extends known (when the dialect filters known tables).
// Returns false when the escape cannot be rewritten.
bool QelParseOJ2(const QelDialect &dialect, std::string_view text, size_t pos,
                 std::string_view mark, size_t &end, std::vector<std::string> &known,
                 std::vector<std::string> &entries);

// Splits one join chain (outermost join first). kind: 1 LEFT (or a bare
// OUTER JOIN), 2 RIGHT, of the outermost join. end: behind the end mark.
bool QelParsePart(std::string_view text, size_t pos, std::string_view mark,
                  std::vector<JoinTriple> &triples, size_t &end, int &kind);

// Reads "[owner.]table [alias]"; nullopt when the text is no valid reference.
std::optional<TableRef> QelParseTable(std::string_view text);

// Table-reference lists. Collect mode (known empty on entry): known receives
// the normal form of every plain reference of text (one empty entry when
// there is none). Filter mode: references of text already in known are
// removed from text, the others are added to known.
void QelFindTables(std::string &text, std::vector<std::string> &known);

#endif
