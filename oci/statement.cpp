// Statement text as SQLite needs it.
//
// Every text given to oparse passes through adaptStatement before SQLite
// compiles it. COMMIT and ROLLBACK are the session's own; everything else
// goes to the dictionary and dialect module, which rewrites Oracle's dialect
// and the dictionary's names for SQLite, adds a hidden row id column to
// queries on one table and says what kind of statement the text is.
#include "ociint.h"

namespace ora {

void rowidSplit(int64_t rowid, uint32_t &block, uint16_t &row, uint16_t &file) {
  OraRowidSplit(rowid, &file, &block, &row);
}

Adapted adaptStatement(Session &s, std::string_view text) {
  Adapted a;
  s.internal = true;
  a.error = OraAdapt(s.db.handle(), &s.ora, text, &a, &a.message);
  s.internal = false;
  if (!a.error && a.kind == OraKind::Empty) a.error = ErrInvalidSql;
  // A text that cannot run is nothing but its error.
  if (a.error) static_cast<OraAdapted &>(a) = OraAdapted();
  return a;
}

} // namespace ora
