// Internals shared by the files of the statement adapter (adapt*.cpp): the
// state of one adaptation and the steps each file offers the others.
// Nothing here is part of the module's interface.
//
// Every step records its first failure in the context (SetErr) and returns
// early; later steps see c.err and change nothing more, so OraAdapt reports
// the first Oracle error the text runs into.
#ifndef ZOR_ADAPT_INT_H
#define ZOR_ADAPT_INT_H

#include "oradict_int.h"
#include "oraerror.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace oradict {

// A table reference resolved to the stored object it reads.
struct TableRef {
  std::string schema; // "" = main, else the attached link schema
  std::string user;   // who reads and writes it: the session's or the link's user
  std::string stored; // OWNER.NAME without quotes
  std::string alias;  // upper-cased name used to qualify columns
  bool view = false;  // the stored object is a view
};

// One adaptation in progress.
struct Ctx {
  sqlite3 *db = nullptr;
  OraSession *ses = nullptr;
  std::string *msg = nullptr;
  OraAdapted *out = nullptr;
  int err = 0;
  // Select-list descriptions, per compound branch of the top-level query.
  std::vector<std::vector<OraColumnDesc>> branches;
  bool star = false;  // the top-level select list holds '*'
  int case_depth = 0; // CASE expressions being rewritten, one inside the other
  // Sequences whose NEXTVAL the statement takes (by obj#), and those whose
  // reference taking it has been written: one number per row for all of a
  // sequence's references, NEXTVAL and CURRVAL alike.
  std::set<long long> nextval_seqs, nextval_written;
  // The compound query being rewritten: the type family (TypeFamily) of
  // each select item of each of its branches; null outside one.
  std::vector<std::vector<char>> *families = nullptr;
  // The statement writes through a view whose rights were checked: its
  // table is written with the view owner's.
  bool through_view = false;
  // INSERT ... SELECT: which columns its select items go to take text,
  // for the query it names (taken by its first select block).
  const std::vector<bool> *into_text = nullptr;
};

// The tables one query block (or DML statement) reads, for describing the
// columns its expressions name.
struct Scope {
  std::vector<TableRef> tables;
  // Columns the statement itself declares (CREATE TABLE's CHECK reads
  // them): Oracle name -> declared type.
  std::map<std::string, std::string> declared;
};

// The prefix of the dialect's own functions (funcs.cpp), which adapted texts
// call and client texts may not.
inline constexpr std::string_view InternalPrefix = "ora_";

// OraAdapt past its check of the client's text: for the texts the adapter
// writes itself (a call block's SELECT of ora_call).
int AdaptChecked(sqlite3 *db, OraSession *session, std::string_view text, OraAdapted *out,
                 std::string *message);

// Records code (and its message) unless an error is already recorded;
// returns code.
int SetErr(Ctx &c, int code, const std::string &detail = "");
bool IsAdmin(const OraSession *s);

// Names (adapt_names.cpp).
bool NeedsQuote(const std::string &w);
// The SQLite spelling of a name token: '#' and '$' names quoted, case kept.
Node NameNode(const Node &n);
// "schema." for an attached link schema, "" for main.
std::string SchemaPrefix(const std::string &schema);
// True when schema holds the table or view stored (any_case: also one whose
// name differs only in case); *view tells which.
bool ObjectExists(Ctx &c, const std::string &schema, const std::string &stored,
                  bool any_case = false, bool *view = nullptr);
// Resolves "[owner.]name[@link]" through synonyms and links.  An unknown
// name resolves to the owner's schema (SQLite reports it); ORA-00942 when it
// would reach a stored object of another case.
int Resolve(Ctx &c, const std::string &owner, const std::string &name, const std::string &link,
            TableRef *out);
// The SQLite text naming a resolved table.
std::string TableSql(const TableRef &t);
// Reads "[owner .] name [@ link[.part...]]" at s[*i] and moves *i past it;
// false when no name stands there.  written: the name token as written.
bool ReadObjectName(const Seq &s, size_t *i, std::string *owner, std::string *name,
                    std::string *link, std::string *written = nullptr);

// Rights (adapt_dml.cpp).
// 0 when the target t may be written by the statement's kind: its owner is
// the acting user (the session's, or a link's), an administrator acts in
// the session's own database, or a grant of the privilege to that user or
// PUBLIC exists; ORA-01031 otherwise.
int MayWrite(Ctx &c, const TableRef &t);
// GRANT or REVOKE of object privileges of which INSERT, UPDATE or DELETE
// (or ALL) are kept: true when s is one (the command is set, or an error);
// false for any other grant, which the caller accepts as before.
bool AdaptGrant(Ctx &c, Seq &s);

// Expressions (adapt_expr.cpp).
// Keywords that end an expression, so never an alias.
bool IsKeywordNoAlias(const Node &n);
// End of the operand starting at s[i] (no signs): a literal, a bind
// marker, NULL, CASE ... END, a (qualified) name, a call with its OVER
// clause, or a group; i when none starts there (a keyword never does).
size_t OperandEnd(const Seq &s, size_t i);
// End of the operand starting at s[i] after any signs; i when none.
size_t PrimaryEnd(const Seq &s, size_t i);

// An arithmetic expression as Oracle's precedence reads it: terms joined
// by "+", "-" and "||", each a product of factors joined by "*" and "/",
// each factor unary signs and an operand.  Positions index the parsed
// sequence.
struct ArithFactor {
  size_t b = 0, e = 0; // the factor's tokens
  size_t signs = 0;    // s[b, b + signs) are its signs, s[b + signs, e) its operand
};
struct ArithTerm {
  std::vector<ArithFactor> factors;
  std::vector<char> ops; // '*' or '/' between factors
};
struct Arith {
  std::vector<ArithTerm> terms;
  std::vector<char> ops; // '+', '-' or '|' (for "||") between terms
  size_t end = 0;        // past the expression; the start when none starts there
  bool complete = true;  // false: an operator or sign lacks its operand at end
};
// Reads the longest arithmetic expression starting at s[i].
Arith ParseArith(const Seq &s, size_t i);

// One part of CASE ... END: its operand ('o', simple CASE), a WHEN
// condition ('w'), a THEN result ('t') or the ELSE result ('e'), as
// s[b, e).
struct CasePart {
  char role;
  size_t b, e;
};
// Splits CASE ... END at s[b, e) (as OperandEnd found it) into its parts;
// false when they are not in CASE's order or one is empty.
bool CaseParts(const Seq &s, size_t b, size_t e, std::vector<CasePart> *parts);
// CASE ... END at s[b, e) written again from its parts (CaseParts), each
// part's tokens as texts holds them now.
Seq CaseOfParts(const Seq &s, size_t b, size_t e, const std::vector<CasePart> &parts,
                std::vector<Seq> texts);

// The operands of the condition whose left operand is s[i, leftEnd): the
// left one, a comparison's right one, BETWEEN's bounds ([b, e) ranges of
// s); IN's group (a list or a sub-query); whether LIKE follows; and where
// a walk over conditions goes on.
struct Condition {
  std::vector<std::pair<size_t, size_t>> operands;
  Node *in = nullptr;
  bool like = false;
  size_t next = 0;
};
Condition ConditionAt(Seq &s, size_t i, size_t leftEnd);

// Rewrites an expression (and the sub-queries in it) in place.
void RewriteExpr(Ctx &c, Seq &s);
// Oracle's implicit conversion where a DATE meets text in the conditions
// or assignments s (comparisons, IN lists, BETWEEN; over the tables of
// sc): the text becomes ora_date(text), read by the session's date format
// or the layer's own "YYYY-MM-DD[ HH24:MI:SS]", else Oracle's error; and
// where CHAR meets CHAR or a text literal, the blank-padded comparison
// (text literals padded to the CHAR's length).  Runs before RewriteExpr, on
// the statement as written.  assignments: s holds "column = value" items
// (at its start, after SET or a comma), whose column is never rewritten.
void ConvertDateTexts(Ctx &c, const Scope &sc, Seq &s, bool assignments = false);
// The comparisons made inside the expressions of s (over the tables of
// sc), at any depth outside sub-queries: a searched CASE's conditions as
// ConvertDateTexts converts conditions, and the blank-padded comparison
// where a simple CASE's operand or DECODE's first argument meets its CHAR
// values.  ConvertDateTexts does it first; a select list, GROUP BY and
// ORDER BY, which hold no conditions of their own, have this alone.
void ComparisonsInside(Ctx &c, const Scope &sc, Seq &s);
// Oracle's implicit conversion of a DATE into text (the session's date
// format, DD-MON-YY) where text is due: a DATE operand of "||" or LIKE, a
// DATE argument of CONCAT and the character functions becomes
// TO_CHAR(date). Runs before RewriteExpr on an expression, condition or
// select item s over the tables of sc.
void DatesAsText(Ctx &c, const Scope &sc, Seq &s);

// Exact numbers (adapt_numbers.cpp).
// True when a number token has more significant digits than a real keeps.
bool LongNumber(std::string_view number);
// A number token whose text is the stored form of number (a literal's
// text, a sign allowed) as a BLOB literal; false when number is no number.
bool KeyLiteral(std::string_view number, Node &out);
// Where numbers held in the stored form meet other values in s (over the
// tables of sc): comparisons, BETWEEN and IN read every operand in that
// form (a literal written in it, others through ora_key, a stored column
// as it is, so that its index serves); NVL, NVL2, DECODE, COALESCE,
// GREATEST, LEAST and CASE give their results in it when one is; LIKE and
// SQLite's own functions read such a number's text. Runs after
// ConvertDateTexts, before RewriteExpr, on the statement as written.
// assignments: s holds "column = value" items (see ConvertDateTexts), each
// value taking its NUMBER column's form (FitNumber).
void ExactNumbers(Ctx &c, const Scope &sc, Seq &s, bool assignments = false);
// The item of a VALUES list, SET or INSERT's select list that a NUMBER
// column of type d takes: ora_fit(item, p, s), but a bound value or a
// literal as it is for a column of whole numbers (its triggers fit what
// they must).
void FitNumber(const OraColumnDesc &d, Seq &item);
// The select items of INSERT INTO t [(columns)] query (each branch of a
// compound) fitted to their NUMBER columns of t (FitNumber).
void FitQueryItems(Ctx &c, const TableRef &t, const std::vector<std::string> &columns, Seq &query);

// Describe (adapt_describe.cpp).
// Splits s at top-level sep_op tokens; always at least one part.
std::vector<Seq> SplitTop(const Seq &s, const char *sep_op);
// How Oracle describes expression s over the tables of sc.
OraColumnDesc ExprDesc(Ctx &c, const Scope &sc, const Seq &s);
// The family of types (of those whose values Oracle will not mix in a
// compound query) of a select item s over the tables of sc, where it is
// plain: 'c' text, 'n' number, 'd' date, 'r' raw, 'i' row id, '-' NULL;
// '\0' for an item of another kind or a type not known here.
char TypeFamily(Ctx &c, const Scope &sc, const Seq &s);
// The name Oracle gives an unaliased select item.
std::string ItemName(const Seq &s);
// Splits a trailing alias ("expr alias" or "expr AS alias") off an item.
std::string TakeAlias(Seq &item);
// The select list's descriptions, combined over the branches of a compound.
std::vector<OraColumnDesc> CombinedItems(const Ctx &c);
// Declared-type text for a description ("NUMBER(7,2)", "VARCHAR2(32)", ...).
std::string DeclText(const OraColumnDesc &d);

// SELECT (adapt_select.cpp).
// Rewrites a query (compound or not) in place.  top: the statement's own
// query (FOR UPDATE, hidden row id); describe: collect the select list's
// descriptions in c.branches.
void RewriteQuery(Ctx &c, Seq &s, bool top, bool describe = false);
// Appends part to out with a blank before it.
void AppendWithSpace(Seq &out, Seq part);

// DML (adapt_dml.cpp): INSERT, UPDATE, DELETE.
int AdaptDml(Ctx &c, Seq &s);
// The same through the view at s[at, end) (its name as written: name),
// whose writer's rights are checked (adapt_views.cpp): the statement
// becomes one on the view's table, the view's condition and columns
// applied; ORA-01732 for a view Oracle writes through no table of,
// ORA-01733 for a column that is an expression.
int AdaptViewDml(Ctx &c, Seq &s, size_t at, size_t end, const TableRef &view,
                 const std::string &name);

// DDL (adapt_ddl.cpp).
// Stored name of an object the statement creates or drops in the
// creator's schema (no synonyms, no links).
int OwnName(Ctx &c, const Seq &s, size_t *i, std::string *owner, std::string *name);
int AdaptCreate(Ctx &c, Seq &s);
int AdaptDrop(Ctx &c, Seq &s);
int AdaptAlter(Ctx &c, Seq &s);
int AdaptComment(Ctx &c, Seq &s);
// CREATE [OR REPLACE] PROCEDURE|FUNCTION and DROP PROCEDURE|FUNCTION (text
// is the statement as written); false when s is another statement.
bool AdaptRoutine(Ctx &c, Seq &s, std::string_view text);
// BEGIN p(args); ... END;
int AdaptCallBlock(Ctx &c, const Seq &s);
// A kept function called at s[i] ("f(" or "owner.f(") becomes ora_fcall.
bool RewriteRoutineCall(Ctx &c, Seq &s, size_t i);

// Sequences (sequences.cpp): "[owner.]seq.NEXTVAL" or "...CURRVAL" at s[i]
// becomes ora_nextval or ora_currval of the sequence, found in the owner's
// (the session user's) schema or through a synonym; true when s[i] starts
// one (ORA-02289 recorded for a sequence missing or not the user's to use).
bool RewriteSequenceRef(Ctx &c, Seq &s, size_t i);
// Notes in c.nextval_seqs the sequences whose NEXTVAL the statement s
// takes; before any rewriting, so that a CURRVAL written before its NEXTVAL
// gives the row's number too.
void FindNextvals(Ctx &c, const Seq &s);

} // namespace oradict

#endif
