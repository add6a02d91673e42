// Fuzz target: the statement scan and the outer-join rewrite of the Oracle
// dialect on arbitrary client text. The first byte picks the options; the
// rest is the statement.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "translate_int.h"
#include "translate_oracle.h"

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
  QelScanResult r = QelScanStatement(QelOracleDialect, text, (flags & 1) != 0, lookup);
  if (r.status == QEL_SCAN_OK) {
    // The rewrite again over its own output must not fault either.
    std::string again = QelParseOJ(QelOracleDialect, r.text);
    (void)again;
  }
  std::string direct = QelParseOJ(QelOracleDialect, text);
  (void)direct;
  return 0;
}
