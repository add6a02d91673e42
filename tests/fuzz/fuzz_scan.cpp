// Fuzz target: the statement scan and the outer-join rewrite of the
// dialects on arbitrary client text. The first byte picks the options (bit
// 0 no-scan, bit 1 a cursor lookup, bits 2 and 3 the dialect: Oracle,
// Sybase, Informix, Oracle); the rest is the statement.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "informix_dialect.h"
#include "sybase_dialect.h"
#include "translate_int.h"
#include "oracle_dialect.h"

namespace {

// An Informix session with a currency prefix, a database and cursors.
std::string_view Money() { return "$"; }
const char *Database() { return "db'x"; }
int Slot(std::string_view name) { return name.size() % 3 == 0 ? int(name.size()) : -1; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const unsigned flags = data[0];
  std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
  QelCursorLookup lookup;
  if (flags & 2) {
    // A cursor lookup that answers all three ways, by the name's length.
    lookup = [](std::string_view name, std::string &replacement) {
      switch (name.size() % 3) {
      case 0: replacement = "ROWID = :9"; return QEL_CURSOR_REPLACED;
      case 1: return QEL_CURSOR_KEEP;
      default: return QEL_CURSOR_REFUSED;
      }
    };
  }
  bool noScan = (flags & 1) != 0;
  const QelDialect *dialect = &QelOracleDialect;
  QelScanResult r;
  switch ((flags >> 2) & 3) {
  case 1:
    dialect = &QelSybaseDialect;
    r = QelScanStatement(*dialect, text, noScan, lookup);
    break;
  case 2:
    dialect = &QelInformixDialect;
    IfxMoneyPrefix = (flags & 2) ? Money : nullptr;
    IfxCurrentDatabase = Database;
    IfxCursorSlot = Slot;
    r = QelTranslateStatement(text, !noScan);
    break;
  default: r = QelScanStatement(*dialect, text, noScan, lookup); break;
  }
  if (r.status == QEL_SCAN_OK) {
    // The rewrite again over its own output must not fault either.
    std::string again = QelParseOJ(*dialect, r.text);
    (void)again;
  }
  std::string direct = QelParseOJ(*dialect, text);
  (void)direct;
  return 0;
}
