// Translations kept by their text: a client sends the same statement text
// again and again (an execute-direct's language command, its dynamic
// prepare and its cursor open translate one text two or three times per
// request), and its translation costs far more than the look-up.
//
// A kept translation is given back only when everything it was made from
// is as it was: the text, the session's settings it read (the user, the
// current database, ANSINULL, the declared types of the variables of the
// batch), the schema version of every schema of the connection (temp
// included), and, where the name resolution read catalog rows that may
// change without a schema change, the current database's data version.
// A translation that read anything else, or whose passes note state for
// the statement's run (CS_CONNECTION::translationReads.unkept), is not
// kept, nor one made inside the session's own write transaction (its
// schema may yet be rolled back). Only data statements are kept (SELECT,
// INSERT, UPDATE, DELETE), never one that reads an @@ value (the value is
// written into the text) or a money variable.
#ifndef ZOR_CTLIB_TRANSLATIONS_H
#define ZOR_CTLIB_TRANSLATIONS_H

#include "connection.h"

#include <string>
#include <string_view>
#include <vector>

namespace ct {

// One translation of text on con's current database: found() gives the
// kept one; otherwise the caller translates and hands the result to
// keep(). Construct it before the translation reads anything: the stamp it
// takes is what the kept translation is checked against later.
class KeptTranslation {
public:
  KeptTranslation(CS_CONNECTION *con, std::string_view text);
  KeptTranslation(const KeptTranslation &) = delete;
  KeptTranslation &operator=(const KeptTranslation &) = delete;

  const std::string *found() const { return found_; }
  // Keeps out, the translation of the text, unless what it read rules that
  // out (con->translationReads).
  void keep(const std::string &out);

private:
  CS_CONNECTION *con_;
  std::string_view text_;
  CS_CONNECTION::Base *base_ = nullptr; // the database kept on; null for a text never kept
  const std::string *found_ = nullptr;
  // The stamp taken before the translation: each schema's version, and the
  // current database's data version (-1: not read).
  std::vector<int64_t> versions_;
  int64_t dataVersion_ = -1;
};

} // namespace ct

#endif
