// Row ids: the file/block/row forms the client layer shows for a SQLite rowid.
#include "oradict.h"

#include <cstdio>

// The same layout as the client layer's cursor area: block in the low 32
// bits, row in the next 16, file in the top 16.
void OraRowidSplit(int64_t rowid, uint16_t *file, uint32_t *block, uint16_t *row) {
  uint64_t r = static_cast<uint64_t>(rowid);
  *block = static_cast<uint32_t>(r & 0xffffffffu);
  *row = static_cast<uint16_t>((r >> 32) & 0xffff);
  *file = static_cast<uint16_t>(r >> 48);
}

bool OraRowidParse(std::string_view text, int64_t *rowid) {
  if (text.size() != 18 || text[8] != '.' || text[13] != '.') return false;
  uint64_t parts[3] = {0, 0, 0};
  const size_t start[3] = {0, 9, 14}, len[3] = {8, 4, 4};
  for (int p = 0; p < 3; ++p)
    for (size_t i = start[p]; i < start[p] + len[p]; ++i) {
      char c = text[i];
      int v = (c >= '0' && c <= '9')   ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      if (v < 0) return false;
      parts[p] = parts[p] * 16 + static_cast<uint64_t>(v);
    }
  *rowid = static_cast<int64_t>(parts[0] | parts[1] << 32 | parts[2] << 48);
  return true;
}

std::string OraRowidText(int64_t rowid) {
  uint16_t file, row;
  uint32_t block;
  OraRowidSplit(rowid, &file, &block, &row);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%08x.%04x.%04x", static_cast<unsigned>(block),
                static_cast<unsigned>(row), static_cast<unsigned>(file));
  return buf;
}
