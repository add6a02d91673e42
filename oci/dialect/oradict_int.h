// Internals shared by the files of the Oracle dictionary module: the
// statement tokenizer and its parenthesis tree, name helpers, small SQLite
// helpers.  Nothing here is part of the module's interface.
#ifndef ZOR_ORADICT_INT_H
#define ZOR_ORADICT_INT_H

#include "asciicase.h"
#include "dbtokens.h"
#include "oradict.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace oradict {

enum class TokKind { Word, QIdent, Str, Num, Param, Op };

struct Tok {
  TokKind kind = TokKind::Op;
  std::string text; // as written; quoted forms keep their quotes
  bool sp = false;  // blank (or comment) before it
};

// A token, or a parenthesised group whose children are the tokens between
// "(" and ")".  Groups keep the "(" token in tok.
struct Node {
  Tok tok;
  bool group = false;
  std::vector<Node> kids;
};
using Seq = std::vector<Node>;

// Splits a statement into a tree.  Returns 0 or an Oracle error number
// (ORA-01756 unterminated literal, ORA-01740 unterminated quoted name,
// ORA-00907/ORA-00917 unbalanced parentheses).
int Lex(std::string_view text, Seq *out);

// Oracle's lexical rules for the database core's tokenizer.
const dbc::TokenOptions &OracleTokens();

// Writes a tree back as text, one blank where the source had blanks and
// wherever two words would otherwise run together.
std::string Render(const Seq &s);
std::string RenderNode(const Node &n);

Node MakeWord(std::string text, bool sp = true);
Node MakeOp(std::string text, bool sp = true);
Node MakeGroup(Seq kids, bool sp = false);

bool IsWord(const Node &n, std::string_view upper_word); // case-blind keyword test
bool IsOp(const Node &n, std::string_view op);

// Oracle name of an identifier token: unquoted names upper-cased, quoted
// names without their quotes.
std::string IdentName(const Node &n);
bool IsIdent(const Node &n);

// SQLite spelling of an object stored as OWNER.NAME: "OWNER.NAME" with
// inner double quotes doubled.
std::string StoredName(const std::string &owner, const std::string &name);
// The same without quotes, as sqlite_master holds it.  SQLite compares
// names without regard to case and Oracle does not, so each lower-case
// letter is written after a '~' (and a '~' twice): names that differ only in
// case stay apart.  DecodeName gives back the Oracle name of either part.
std::string StoredKey(const std::string &owner, const std::string &name);
std::string EncodeName(const std::string &name);
std::string DecodeName(const std::string &stored);
std::string QuoteIdent(const std::string &s);
std::string QuoteLiteral(const std::string &s);

// Text of a string literal token without its quotes.
std::string LiteralValue(const std::string &tok_text);

// Runs a query and returns the first column of its first row as text, or
// "" when there is none (found says which).
std::string QueryText(sqlite3 *db, const std::string &sql, const std::vector<std::string> &args,
                      bool *found = nullptr);

// Registers the Oracle functions on db.
int RegisterFunctions(sqlite3 *db, OraSession *session);
// The aggregate that holds a single-row sub-query to one row (ORA-01427
// past it; see dbsinglerow.h).
inline constexpr const char *SingleRowFunction = "ora_single";

// What SQLite knows of one column of a stored table.
struct TableColumn {
  std::string decl; // the declared type, "" when none
  bool notnull = false;
  bool computed = false; // a view's column that is no plain column reference
};
// Looks column up in table of schema ("" is main); false when the table or
// the column is not there (out is then left alone).
bool FindTableColumn(sqlite3 *db, const std::string &schema, const std::string &table,
                     const std::string &column, TableColumn *out = nullptr);

// A stored procedure or function as its kept text (from the PROCEDURE or
// FUNCTION keyword) reads: IN arguments, and a body of statements whose
// argument names are the markers :ZA1, :ZA2, ... (a function: the one
// RETURN expression).
struct RoutineArg {
  std::string name, type;
};
struct Routine {
  bool function = false;
  std::string owner, name; // owner "" when the text names none
  std::vector<RoutineArg> args;
  std::string returns; // a function's return type
  std::vector<std::string> body;
};
// 0, a tokenizer error, or ORA-06550 with the PLS- text in *detail.
int ParseRoutine(std::string_view text, Routine *r, std::string *detail);

// A kept procedure or function.
struct RoutineRef {
  long long obj = -1;
  bool function = false;
  std::string owner, name;
  long long owner_uid = -1;
};
bool FindRoutine(sqlite3 *db, const std::string &owner, const std::string &name, RoutineRef *out);
// The owner, an administrator, or a grantee of EXECUTE (or PUBLIC's).
bool MayExecute(sqlite3 *db, const OraSession &ses, const RoutineRef &r);
// ora_call(owner, name, args...), ora_fcall(...): runs a kept routine.
void FnCall(sqlite3_context *ctx, int argc, sqlite3_value **argv);
// ora_nextval(obj#, name), ora_currval(obj#, name), ora_seqlast(obj#): a
// sequence's next number, the session's current one, its high-water mark.
void FnNextval(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void FnCurrval(sqlite3_context *ctx, int argc, sqlite3_value **argv);
void FnSeqLast(sqlite3_context *ctx, int argc, sqlite3_value **argv);

// The row limit a test "ROWNUM op v" comes to (adapt_select.cpp): the
// number of rows that pass, RownumUnlimited when every row does, -1 when
// op is no comparison.
constexpr long long RownumUnlimited = -2;
long long RownumLimitOf(std::string_view op, double v);

// Error with message helper: sets *message from the code and returns it.
int Fail(std::string *message, int code, const std::string &detail = "");

} // namespace oradict

#endif
