// A tokenizer of SQL texts with dialect options, for the layers' rewriters
// and batch splitters.
//
// Tokens keep their place in the text, so that a caller may copy the text
// between them unchanged. An unterminated quote or comment runs to the end
// of the text as one token.
#ifndef ZOR_DBTOKENS_H
#define ZOR_DBTOKENS_H

#include <string>
#include <string_view>
#include <vector>

namespace dbc {

struct TokenOptions {
  bool doubleQuoteIsString = false; // "x" is a string, not a name
  bool bracketNames = false;        // [x] is a name
  bool atVariables = false;         // @x and @@x are variables
  // Oracle's lexical rules, which no other dialect shares:
  bool colonMarkers = false;     // :x and :1 are variables (bind markers)
  bool outerJoinMark = false;    // "(+)", blanks or tabs inside, is one punctuation
  bool asciiWords = false;       // words begin with an ASCII letter and hold letters,
                                 // digits, _ $ #; other bytes are punctuation
  bool plainNumbers = false;     // digits, one point, an exponent with digits;
                                 // what follows is another token
  bool namesUndoubled = false;   // "" does not escape a quote inside a name
  bool verticalTabBlank = false; // \v is a blank
  // Two-character operators, as pairs ("||<=>="); empty keeps the default
  // (<> != <= >= and the like).
  std::string_view operators = {};
};

struct Token {
  enum Kind { Word, Number, String, Name, Variable, Punct, Blank, Comment } kind;
  size_t pos;
  size_t len;
  std::string_view text(std::string_view sql) const { return sql.substr(pos, len); }
};

std::vector<Token> tokenize(std::string_view sql, const TokenOptions &opt);
// True when token t of sql is the word w, case-blind.
bool isWord(std::string_view sql, const Token &t, std::string_view w);
// The same for a token that may be missing (null): the word w, or the one
// punctuation character c.
bool isWordAt(std::string_view sql, const Token *t, std::string_view w);
bool isPunctAt(std::string_view sql, const Token *t, char c);

// A client's call of a layer's own functions. A layer's rewriting emits
// calls of functions whose names begin with its prefix ("tsql_", "ora_",
// "esql_"); its allow-list lets them through, so a client's text must not
// name them. The name (without its quotes) of the first call in sql of a
// function whose name begins with prefix, case-blind; empty when there is
// none. A call is a word or quoted name, qualified or not, followed by "("
// (blanks and comments between), where an expression may stand: a name a
// statement gives an object (after TABLE, INTO, PROCEDURE, INDEX name ON,
// ...) is none. Strings, and names that hold the prefix further on, are
// never calls.
std::string internalCall(std::string_view sql, const TokenOptions &opt, std::string_view prefix);

// How an administrator's script divides into statements.
struct ScriptOptions {
  TokenOptions tokens;
  bool semicolons = true;    // a ';' outside quotes and comments ends a statement
  std::string_view endLine;  // a line holding only this word (case-blind) ends one
  bool dropComments = false; // comments are left out (a line comment's newline stays)
  bool trim = false;         // statements lose their leading and trailing blanks
  // A statement that begins a PL/SQL unit (CREATE [OR REPLACE] PROCEDURE,
  // FUNCTION, PACKAGE or TRIGGER, BEGIN, DECLARE) keeps its ';'s and ends
  // only at an end line (or the script's end).
  bool plsqlUnits = false;
};

// True when sql begins a PL/SQL unit: CREATE [OR REPLACE] PROCEDURE,
// FUNCTION, PACKAGE or TRIGGER, BEGIN or DECLARE.
bool beginsPlsqlUnit(std::string_view sql, const TokenOptions &opt);

// The statements of a script, in order; one holding nothing but blanks and
// comments is no statement.
std::vector<std::string> splitScript(std::string_view script, const ScriptOptions &opt);

} // namespace dbc

#endif
