// SQL dialect translation: the shared engine.
//
// A client writes SQL with ODBC escape clauses ({d '...'}, {fn ...},
// {call ...}, {oj ...} and their long "--(*vendor(Microsoft),product(ODBC)
// ... *)--" form) and "?" parameter markers. The engine walks such text and
// rewrites it into one DBMS dialect. Everything that differs between dialects
// (marker spelling, date literals, procedure-call forms, the scalar-function
// tables, special functions, outer-join syntax) is reached through a
// QelDialect policy; the walking, quoting, nesting and argument splitting are
// written once here.
//
// Conventions of every function below:
//   - a "blank" is a space, tab, LF or CR;
//   - keywords are compared without regard to case, ASCII letters only;
//   - a single quote toggles the single-quoted state unless inside double
//     quotes, and the reverse; escapes, markers and keywords count only
//     outside both;
//   - output is appended to a std::string; a function that fails leaves the
//     output, the input position and the marker count as they were;
//   - nesting of clauses is bounded (QEL_MAX_NESTING); deeper clauses are left
//     as written. Work per statement is bounded too, so hostile text costs
//     time linear in its length and is then left untranslated.
#ifndef TRANSLATE_H
#define TRANSLATE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datevalue.h"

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

// Removes, in place, every backslash outside single- and double-quoted runs;
// the character after a backslash is kept and never opens or closes a run.
// Inside a run a backslash is kept. A final unquoted backslash is dropped.
char *QelDelSlash(char *text);

// One-pass LIKE match (no backtracking): "%" any run, "_" one character
// (none right after a "%"), backslash makes the next character literal.
// Case matters. Returns 1 on a match, else 0.
int QelIsMatch(const char *pattern, const char *text);

// Normal form of a table reference for comparisons: letters outside quotes
// upper-cased, runs of blanks one space, blanks around "." removed, no
// trailing blank. "scott . emp  e" and "SCOTT.EMP E" give the same text.
std::string QelNorm(std::string_view reference);

// ---------------------------------------------------------------------------
// Small scanning helpers shared with the dialect policies.

inline bool QelIsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Characters of a word (keyword boundaries, column names): letters, digits,
// "_", "$" and "#".
bool QelIsWordChar(char c);
// Moves pos over blanks.
void QelSkipBlanks(std::string_view in, size_t &pos);
// Case-blind: does in hold the whole keyword at pos?
bool QelHasKeyword(std::string_view in, size_t pos, std::string_view keyword);
// Does in hold the end mark at pos?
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

// Walkers of statement text call this at each position outside quotes.
// Returns the end of a stretch that is no SQL of the statement itself and is
// copied unchanged: a comment ("--" through its line end, "/* ... */"), the
// opening prefix of a long escape left in the text (longOpen raised), or the
// "*)--" that closes one (longOpen lowered; only while longOpen > 0, so the
// "--" of an end mark never starts a comment). Otherwise returns pos.
size_t QelSkipNonCode(std::string_view in, size_t pos, int &longOpen);

// Nesting bound for clauses, parenthesised joins and sub-selects.
inline constexpr int QEL_MAX_NESTING = 64;
// Highest marker count a statement may hold (its count travels as int16).
inline constexpr int QEL_MAX_MARKERS = 32767;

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
    std::vector<int> fills;  // 1-based argument numbers, one per "%s"
    int takes = 0;           // ODBC arguments the template consumes
    bool literal = false;    // templ is written as it stands
    std::string suffix;      // written behind the closing parenthesis
};

// Loads a table row into a choice.
void QelChooseRow(const FunctionTemplate &row, QelFunctionChoice &choice);
// The CONVERT rule shared by dialects: at least two arguments, the second
// (upper-cased) names a row of the dialect's conversion table; that argument
// is removed and the row chosen. Returns 0 when either test fails.
struct QelDialect;
int QelConvertTarget(const QelDialect &dialect, std::vector<std::string> &args,
                     QelFunctionChoice &choice);

// ---------------------------------------------------------------------------
// Outer-join pieces.

// One join of an outer-join escape.
struct JoinTriple {
    std::string optional;   // the side whose rows may be missing
    std::string preserved;
    std::string condition;  // the ON condition, as written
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

    const FunctionTemplate *functions;    // scalar functions
    const FunctionTemplate *conversions;  // CONVERT targets (QelConvertTarget)
    // Rows with a negative special code. May rewrite args. 0 = not translated.
    int (*specialFunction)(const QelDialect &dialect, int code, std::vector<std::string> &args,
                           QelFunctionChoice &choice);
    const char *unknownFunction;  // written for a name outside the table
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

    // Trace of the outer-join pieces (their name on entry); may be null.
    void (*trace)(const char *name);

    // Statement scan: called outside quotes before a character is handled;
    // returns 1 when it consumed input (pos moved, output written), else 0.
    // May be null.
    int (*scanHook)(QelScope &scope, std::string &out, std::string_view in, size_t &pos);
};

// Working state of one translation, passed by reference through nested calls.
struct QelScope {
    const QelDialect *dialect = nullptr;
    int markers = 0;        // markers counted so far in the statement
    int nesting = 0;        // clause nesting level
    int valuesDepth = 0;    // > 0 inside a VALUES list (dialects that care)
    long long *budget = nullptr;  // remaining work; set by the first QelConvert
};

// ---------------------------------------------------------------------------
// Escape clauses.

// Translates one escape clause. pos stands behind the opening ("{" or the long
// prefix), where the keyword search starts (blanks allowed); mark is the
// form's end mark. atStart: nothing has been written to the statement yet.
// Result 1: the translation appended, pos behind the end mark, scope.markers
// raised by the markers inside. Result 0: nothing changed; the caller copies
// the opening as written.
int QelConvert(QelScope &scope, std::string &out, std::string_view in, size_t &pos,
               std::string_view mark, bool atStart);

// Copies a clause body up to the end mark (outside quotes), translating
// nested clauses and markers and turning tab, LF and CR outside quotes into
// blanks. Result 1: pos on the end mark's first character. Result 0: the text
// ended first; nothing changed.
int QelGetString(QelScope &scope, std::string &out, std::string_view in, size_t &pos,
                 std::string_view mark);

// Copies a whole text as a clause body (no end mark): nested clauses anywhere
// in it and markers are translated. Used for function arguments.
void QelCopyBody(QelScope &scope, std::string &out, std::string_view in);

// Copies a procedure text up to the end mark outside quotes: markers are
// counted and written by the dialect (dialectMarkers) or as a plain "?";
// with dropGroup a ";" outside quotes and the digits behind it are dropped
// (a second ";" right behind them is kept). Nested clauses are not
// recognised. Result 1: pos behind the end mark. 0: the text ended first.
int QelCopyProcedure(QelScope &scope, std::string &out, std::string_view in, size_t &pos,
                     std::string_view mark, bool dropGroup, bool dialectMarkers);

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

// Reads a date, time or timestamp escape as a value; pos as for QelConvert.
// kind is set to 'd', 't' or 's' as soon as the keyword is read. Result 1:
// the record filled (the fraction is dropped), pos behind the end mark.
// Result 0: pos unchanged, the record may be partly filled.
int QelToDate(DateValue &date, std::string_view in, size_t &pos, std::string_view mark,
              char &kind);

// The literal part of QelToDate for a known kind ('d', 't' or 's'): pos
// stands right behind the keyword (a blank or a single quote must follow).
// Same results; dialects that format dates themselves start here.
int QelReadDate(DateValue &date, std::string_view in, size_t &pos, std::string_view mark, char kind);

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

// Walks an ON condition: finds names of the optional table (its table name,
// else its alias) that stand as qualifiers, copies them with the column
// behind them and calls the hooks; returns "(" + condition + ")", or "" for
// an empty condition. Names inside single-quoted literals are never matched.
std::string QelJoinExpr(std::string_view condition, const TableRef &optional,
                        const QelJoinMarks &marks);

// Table-reference lists. Collect mode (known empty on entry): known receives
// the normal form of every plain reference of text (one empty entry when
// there is none). Filter mode: references of text already in known are
// removed from text, the others are added to known.
void QelFindTables(std::string &text, std::vector<std::string> &known);

#endif
