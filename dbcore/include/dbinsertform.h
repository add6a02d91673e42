// The form of an INSERT of literals, for the layers that keep such a
// statement compiled.
//
// A script that loads a table sends many INSERTs that differ only in their
// literals. Such a text,
//
//   INSERT [INTO] table [(column, ...)] VALUES (item, ...)
//
// with nothing after the list and each item a number (a minus before it
// allowed), a single-quoted string, NULL or one of the dialect's own items,
// has a form: its tokens, blanks and case as written, with each literal's
// place marked by \1 and the literal's kind. Two texts of one form differ
// only in their literals, so a statement compiled from the first with its
// literals as parameters serves the second with the second's literals
// bound. A text holding a comment, a NUL or \1 has no form (the marks are
// \1, and a NUL ends the text SQLite reads).
//
// What counts as a literal, a name and an item differs between dialects and
// is the reader's parameter; what a layer does with a form (when it may keep
// the compiled statement, how it binds a literal) stays with the layer.
#ifndef ZOR_DBINSERTFORM_H
#define ZOR_DBINSERTFORM_H

#include "dbtokens.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dbc {

// A literal of the VALUES list.
struct FormLiteral {
  char kind = 0;         // 'I' an integer, 'R' a number with a point or an exponent,
                         // 'S' a string
  bool negative = false; // a number written after a minus
  size_t from = 0;       // its text in the statement, the minus included
  size_t to = 0;
  std::string value; // the string's content, or the number's text ('-' before it when negative)
};

// An item of the VALUES list.
struct FormItem {
  size_t from = 0, to = 0; // its text in the statement
  size_t last = 0;         // its last token (in InsertForm::t)
  int literal = -1;        // the (first) literal it holds, or -1
};

// A text read by the reader: its significant tokens and what was read.
struct InsertForm {
  std::string_view sql;
  std::vector<Token> t; // the tokens but blanks (and no comment)
  std::string key;      // the form
  std::vector<FormLiteral> literals;
  std::vector<FormItem> items;
};

struct InsertDialect;

// What a dialect's own item reader found at a list item.
enum class FormItemRead { None, Read, Wrong };

// A dialect's INSERTs.
struct InsertDialect {
  TokenOptions tokens;
  std::string_view lead = " \t\r\n"; // what may stand before INSERT
  bool intoOptional = false;         // INSERT table is INSERT INTO table
  bool ownerNames = false;           // owner.table names a table
  // Besides VALUES and SELECT, words that name no table or column (empty
  // entries are none), and the characters a name may not begin with.
  std::array<std::string_view, 2> reserved = {};
  std::string_view refusedStarts = {};
  size_t longestNumber = 15; // the characters of the longest number taken
  bool exponents = false;    // a number may have an exponent (up to 3 digits)
  bool emptyString = true;   // '' is a literal (not NULL, nor a blank)
  // A negative number is marked apart (\1i, \1r) from a positive one, for a
  // dialect whose adapter may write the two differently.
  bool signInForm = false;
  // The dialect's own items (parameters, a function of a literal, another
  // spelling of NULL's place in the form), looked for first at each item
  // at token k: Read with k past the item, its part of the form added to
  // f.key and its literals read with readFormLiteral; None when there is
  // none at k; Wrong when the text has no form. Null when there are none.
  FormItemRead (*item)(InsertForm &f, size_t &k, const InsertDialect &d) = nullptr;
};

// Whether sql may have a form: its first word (after lead) is INSERT and it
// holds no NUL or \1. A quick look before any token.
bool mayHaveInsertForm(std::string_view sql, const InsertDialect &d);

// Reads sql into f (which it resets): false when sql has no form, f then
// being of no use.
bool readInsertForm(std::string_view sql, const InsertDialect &d, InsertForm &f);

// The pieces of readInsertForm, for a dialect's own items and for a layer
// that reads an adapted text again:
//
// Resets f to sql and its significant tokens; false when sql holds a
// comment.
bool readFormTokens(std::string_view sql, const InsertDialect &d, InsertForm &f);
// Reads the list at token k (its parenthesis) to the end of the text: its
// items in f.items, their literals in f.literals, the form of the list
// added to f.key. False when an item is no item of d or anything follows
// the list.
bool readFormValues(InsertForm &f, size_t k, const InsertDialect &d);
// Reads a literal at token k (a minus before a number included): true, k
// past it, the literal in f.literals and its mark added to f.key, when
// there is one.
bool readFormLiteral(InsertForm &f, size_t &k, const InsertDialect &d);

} // namespace dbc

#endif
