// The loaders and the direct readers of the fetch benchmark: the table in
// the Oracle layer's database (loaded through the layer, read back by
// SQLite's own API) and in PostgreSQL (loaded with COPY, read with libpq in
// single-row mode with binary results).
#include "bench_sources.h"

#include <arpa/inet.h>
#include <sqlite3.h>
#include <string.h>

#include <string>
#include <vector>

#include "dbdeckey.h"
#include "oci7.h"

namespace zorbench {

namespace {

// Opens a cursor, then parses and executes only while each previous step returned 0; the cursor is
// always closed, and the first nonzero code is returned.
int RunSql(OraLda &lda, const char *sql) {
  OraCda c{};
  int rc = oopen(&c, &lda, nullptr, -1, -1, nullptr, -1);
  if (!rc) rc = oparse(&c, sql, -1, 0, 2);
  if (!rc) rc = oexec(&c);
  oclose(&c);
  return rc;
}

} // namespace

// The seven bytes are century + 100, year in century + 100, month, day, and hour, minute and
// second each + 1; 2024-03-05 12:34:56 gives 120, 124, 3, 5, 13, 35, 57.
void OracleDate(const DateTime &d, uint8_t out[7]) {
  out[0] = static_cast<uint8_t>(d.y / 100 + 100);
  out[1] = static_cast<uint8_t>(d.y % 100 + 100);
  out[2] = static_cast<uint8_t>(d.mo);
  out[3] = static_cast<uint8_t>(d.d);
  out[4] = static_cast<uint8_t>(d.h + 1);
  out[5] = static_cast<uint8_t>(d.mi + 1);
  out[6] = static_cast<uint8_t>(d.s + 1);
}

// Creates the table, then inserts rows 1 to rows through one parsed statement, binding every value
// again for each row; a single ocom after the loop commits them all.
bool LoadOracle(OraLda &lda, int64_t rows, std::string &error) {
  if (RunSql(lda, kOracleTable)) {
    error = "CREATE TABLE failed: " + std::to_string(lda.rc);
    return false;
  }
  ocof(&lda);
  OraCda c{};
  std::string insert = std::string("INSERT INTO wide (") + kColumns +
                       ") VALUES (:1, :2, :3, :4, :5, :6, :7, :8, :9, :10, :11, :12, :13,"
                       " :14, :15, :16)";
  if (oopen(&c, &lda, nullptr, -1, -1, nullptr, -1) || oparse(&c, insert.c_str(), -1, 0, 2)) {
    error = "INSERT parse failed: " + std::to_string(c.rc);
    return false;
  }
  RowSource src;
  // Indicator -1 is bound for text columns whose row value is NULL; every other bind passes no
  // indicator.
  int16_t null = -1;
  for (int64_t key = 1; key <= rows; key++) {
    src.Make(key);
    const TypedRow &t = src.typed;
    int32_t ints[5];
    uint8_t dates[2][7];
    // The keys are narrowed to 32 bits to match the 4-byte integer binds.
    for (int k = 0; k < 5; k++) ints[k] = static_cast<int32_t>(t.ints[k]);
    OracleDate(t.dates[0], dates[0]);
    OracleDate(t.dates[1], dates[1]);
    int rc = 0;
    int pos = 1;
    // pos runs from 1 to 16 in the order of the placeholders: five integers, three amounts as
    // text, two CHAR values, two dates and four texts.
    for (int k = 0; k < 5; k++)
      rc |= obndrn(&c, pos++, reinterpret_cast<uint8_t *>(&ints[k]), 4, ORA_EXT_INTEGER, -1,
                   nullptr, nullptr, -1, -1);
    for (int k = 0; k < 3; k++)
      rc |= obndrn(&c, pos++, reinterpret_cast<uint8_t *>(src.a[k]), -1, ORA_EXT_STRING, -1,
                   nullptr, nullptr, -1, -1);
    rc |= obndrn(&c, pos++, reinterpret_cast<const uint8_t *>(src.c1.c_str()), -1, ORA_EXT_STRING,
                 -1, nullptr, nullptr, -1, -1);
    rc |= obndrn(&c, pos++, reinterpret_cast<const uint8_t *>(src.c2.c_str()), -1, ORA_EXT_STRING,
                 -1, nullptr, nullptr, -1, -1);
    for (int k = 0; k < 2; k++)
      rc |= obndrn(&c, pos++, dates[k], 7, ORA_EXT_DATE, -1, nullptr, nullptr, -1, -1);
    for (int k = 0; k < 4; k++)
      rc |= obndrn(&c, pos++, reinterpret_cast<const uint8_t *>(src.v[k].c_str()), -1,
                   ORA_EXT_STRING, -1, t.textNull[k] ? &null : nullptr, nullptr, -1, -1);
    // rc collects every bind result with |=, so one failed bind stops the load and names the row.
    if (rc || oexec(&c)) {
      error = "INSERT of row " + std::to_string(key) + " failed: " + std::to_string(c.rc);
      oclose(&c);
      return false;
    }
  }
  oclose(&c);
  if (ocom(&lda)) {
    error = "COMMIT failed";
    return false;
  }
  ocon(&lda);
  return true;
}

namespace {

int64_t CentsOf(sqlite3_stmt *st, int col) {
  switch (sqlite3_column_type(st, col)) {
  // Integers count as whole units, so 7 gives 700 cents.
  case SQLITE_INTEGER: return sqlite3_column_int64(st, col) * 100;
  case SQLITE_FLOAT: {
    double v = sqlite3_column_double(st, col) * 100;
    // Rounds half away from zero: 0.125 gives 12.5 and then 13, and -0.125 gives -13.
    return static_cast<int64_t>(v < 0 ? v - 0.5 : v + 0.5);
  }
  case SQLITE_BLOB: {
    // The exact stored form of a DECIMAL, read by the layers' own decoder
    // at the column's two places.
    const char *b = static_cast<const char *>(sqlite3_column_blob(st, col));
    std::string_view key(b ? b : "", static_cast<size_t>(sqlite3_column_bytes(st, col)));
    char text[48];
    int64_t c = 0;
    // The 48-byte buffer is tried first; when keyChars returns 0, keyText writes into a string
    // instead, and if both fail the result stays 0 cents.
    if (size_t n = dbc::keyChars(key, 2, text, sizeof text)) {
      CentsFromText(std::string_view(text, n), c);
    } else if (std::string t; dbc::keyText(key, 2, t)) {
      CentsFromText(t, c);
    }
    return c;
  }
  default: {
    int64_t c = 0;
    const char *p = reinterpret_cast<const char *>(sqlite3_column_text(st, col));
    // A NULL text is read as an empty string.
    CentsFromText(p ? p : "", c);
    return c;
  }
  }
}

std::string_view TextOf(sqlite3_stmt *st, int col) {
  const char *p = reinterpret_cast<const char *>(sqlite3_column_text(st, col));
  // NULL gives an empty view; the view points into the statement's memory and lasts only until the
  // next step.
  return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(st, col)))
           : std::string_view();
}

int Num(std::string_view s, size_t at, size_t n) {
  int v = 0;
  // Reads n digits starting at offset at, stopping at the end of the string, without checking that
  // they are digits; in "2024-03-05 12:34:56", Num(s, 5, 2) is 3.
  for (size_t i = at; i < at + n && i < s.size(); i++) v = v * 10 + (s[i] - '0');
  return v;
}

void DateOf(std::string_view s, DateTime &d) {
  // Expects "YYYY-MM-DD HH:MM:SS"; a shorter string leaves the missing fields at 0, so
  // "2024-03-05" reads as midnight.
  d.y = Num(s, 0, 4);
  d.mo = Num(s, 5, 2);
  d.d = Num(s, 8, 2);
  d.h = Num(s, 11, 2);
  d.mi = Num(s, 14, 2);
  d.s = Num(s, 17, 2);
}

} // namespace

int64_t ScanSqlite(const std::string &path, const std::string &table, uint64_t &check) {
  sqlite3 *db = nullptr;
  // sqlite3_open_v2 can allocate a handle even when it fails, so the handle is closed on that path
  // too.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  std::string sql = std::string("SELECT ") + kColumns + " FROM \"" + table + "\"";
  sqlite3_stmt *st = nullptr;
  int64_t rows = 0;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    // One TypedRow is reused for every row; its views point into the current row, so RowCheck must
    // run before the next step.
    TypedRow t;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int k = 0; k < 5; k++) t.ints[k] = sqlite3_column_int64(st, k);
      for (int k = 0; k < 3; k++) t.cents[k] = CentsOf(st, 5 + k);
      // Both readers pass CHAR values through TrimBlanks, so padding does not change RowCheck.
      for (int k = 0; k < 2; k++) t.chars[k] = TrimBlanks(TextOf(st, 8 + k));
      for (int k = 0; k < 2; k++) DateOf(TextOf(st, 10 + k), t.dates[k]);
      for (int k = 0; k < 4; k++) {
        // A NULL text is flagged and given an empty view.
        t.textNull[k] = sqlite3_column_type(st, 12 + k) == SQLITE_NULL;
        t.texts[k] = t.textNull[k] ? std::string_view() : TextOf(st, 12 + k);
      }
      check += RowCheck(t);
      rows++;
    }
  } else {
    rows = -1;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

bool LoadPg(PGconn *c, int64_t rows, std::string &error) {
  // Creates the table, then streams every row with COPY in text format: values separated by tabs,
  // \N for NULL and a newline after each row.
  PGresult *r = PQexec(c, kPgTable);
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  if (!ok) {
    error = PQerrorMessage(c);
    return false;
  }
  r = PQexec(c, (std::string("COPY wide (") + kColumns + ") FROM STDIN").c_str());
  ok = PQresultStatus(r) == PGRES_COPY_IN;
  PQclear(r);
  if (!ok) {
    error = PQerrorMessage(c);
    return false;
  }
  RowSource src;
  std::string buf;
  for (int64_t key = 1; key <= rows; key++) {
    src.Make(key);
    const TypedRow &t = src.typed;
    for (int k = 0; k < 5; k++) buf += std::to_string(t.ints[k]) + '\t';
    for (int k = 0; k < 3; k++) buf += std::string(src.a[k]) + '\t';
    buf += src.c1 + '\t' + src.c2 + '\t';
    buf += DateText(t.dates[0]) + '\t' + DateText(t.dates[1]) + '\t';
    for (int k = 0; k < 4; k++) {
      buf += t.textNull[k] ? std::string("\\N") : src.v[k];
      buf += k == 3 ? '\n' : '\t';
    }
    // Sends once the buffer passes 1 MiB (1048576 bytes), and again at the last row, so rows of 0
    // send nothing.
    if (buf.size() > (1 << 20) || key == rows) {
      if (PQputCopyData(c, buf.data(), static_cast<int>(buf.size())) != 1) {
        error = PQerrorMessage(c);
        return false;
      }
      buf.clear();
    }
  }
  if (PQputCopyEnd(c, nullptr) != 1) {
    error = PQerrorMessage(c);
    return false;
  }
  // The first result after the end of the copy carries its status; any later ones are drained so
  // the connection is ready for the next command.
  r = PQgetResult(c);
  ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  while ((r = PQgetResult(c))) PQclear(r);
  if (!ok) {
    error = PQerrorMessage(c);
    return false;
  }
  r = PQexec(c, "VACUUM ANALYZE wide");
  PQclear(r);
  return true;
}

namespace {

// memcpy reads the bytes without an unaligned access, and ntohl turns network order into host
// order.
int32_t Be32(const char *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return static_cast<int32_t>(ntohl(v));
}

int16_t Be16(const char *p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return static_cast<int16_t>(ntohs(v));
}

int64_t Be64(const char *p) {
  // Built from two big-endian halves, high half first.
  uint64_t hi = static_cast<uint32_t>(Be32(p)), lo = static_cast<uint32_t>(Be32(p + 4));
  return static_cast<int64_t>(hi << 32 | lo);
}

// numeric in binary form: ndigits, weight, sign, dscale, base-10000 digits.
int64_t CentsOfNumeric(const char *p, int len) {
  // A value needs at least the 8-byte header.
  if (len < 8) return 0;
  const int ndigits = Be16(p), weight = Be16(p + 2);
  const uint16_t sign = static_cast<uint16_t>(Be16(p + 4));
  int64_t acc = 0;
  // Digits are base 10000; this stops early if the value is shorter than ndigits claims.
  for (int k = 0; k < ndigits && 8 + 2 * k + 1 < len; k++) acc = acc * 10000 + Be16(p + 8 + 2 * k);
  // lastExp is the base-10000 exponent of the last digit. For 12.34, the digits 12 and 3400 with
  // weight 0 give acc 123400 and lastExp -1, so shift is 2 and the result is 1234 cents; for
  // 50000, one digit 5 with weight 1 gives 5 × 100 × 10000.
  int lastExp = weight - ndigits + 1;
  int64_t cents;
  if (ndigits == 0) {
    cents = 0;
  } else if (lastExp >= 0) {
    cents = acc * 100;
    for (int e = 0; e < lastExp; e++) cents *= 10000;
  } else {
    cents = acc;
    int shift = -lastExp * 4 - 2; // decimal places beyond hundredths
    // Places beyond hundredths are dropped by integer division, which truncates toward zero.
    for (int e = 0; e < shift; e++) cents /= 10;
    for (int e = 0; e > shift; e--) cents *= 10;
  }
  return sign == 0x4000 ? -cents : cents;
}

// timestamp: microseconds since 2000-01-01 00:00:00.
void DateOfTimestamp(const char *p, DateTime &d) {
  const int64_t us = Be64(p);
  // Division truncates toward zero, so a negative remainder borrows a day: -1000000 µs gives days
  // -1 and rest 86399, which is 1999-12-31 23:59:59.
  int64_t secs = us / 1000000;
  int64_t days = secs / 86400;
  int64_t rest = secs % 86400;
  if (rest < 0) {
    rest += 86400;
    days--;
  }
  CivilFromDays(days + DaysFromCivil(2000, 1, 1), d);
  d.h = static_cast<int>(rest / 3600);
  d.mi = static_cast<int>(rest / 60 % 60);
  d.s = static_cast<int>(rest % 60);
}

} // namespace

bool DecodePgRow(const PGresult *r, int row, TypedRow &t) {
  // Expects the 16 columns in binary form; columns 2 and 3 are 16-bit integers and the other keys
  // are 32-bit.
  if (PQnfields(r) != 16) return false;
  t.ints[0] = Be32(PQgetvalue(r, row, 0));
  t.ints[1] = Be32(PQgetvalue(r, row, 1));
  t.ints[2] = Be16(PQgetvalue(r, row, 2));
  t.ints[3] = Be16(PQgetvalue(r, row, 3));
  t.ints[4] = Be32(PQgetvalue(r, row, 4));
  for (int k = 0; k < 3; k++)
    t.cents[k] = CentsOfNumeric(PQgetvalue(r, row, 5 + k), PQgetlength(r, row, 5 + k));
  for (int k = 0; k < 2; k++)
    t.chars[k] = TrimBlanks(std::string_view(PQgetvalue(r, row, 8 + k),
                                             static_cast<size_t>(PQgetlength(r, row, 8 + k))));
  for (int k = 0; k < 2; k++) DateOfTimestamp(PQgetvalue(r, row, 10 + k), t.dates[k]);
  for (int k = 0; k < 4; k++) {
    t.textNull[k] = PQgetisnull(r, row, 12 + k);
    t.texts[k] = t.textNull[k] ? std::string_view()
                               : std::string_view(PQgetvalue(r, row, 12 + k),
                                                  static_cast<size_t>(PQgetlength(r, row, 12 + k)));
  }
  return true;
}

int64_t ScanPg(PGconn *c, uint64_t &check) {
  std::string sql = std::string("SELECT ") + kColumns + " FROM wide";
  // The final 1 asks for binary results; single-row mode must be set right after sending, before
  // any result is read.
  if (!PQsendQueryParams(c, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1) ||
      !PQsetSingleRowMode(c))
    return -1;
  int64_t rows = 0;
  bool ok = true;
  TypedRow t;
  // Each row arrives as its own PGRES_SINGLE_TUPLE result and the query ends with a
  // PGRES_TUPLES_OK result; the loop drains everything even after a failure, so the connection
  // stays usable.
  while (PGresult *r = PQgetResult(c)) {
    ExecStatusType s = PQresultStatus(r);
    if (s == PGRES_SINGLE_TUPLE) {
      if (DecodePgRow(r, 0, t)) {
        check += RowCheck(t);
        rows++;
      } else {
        ok = false;
      }
    } else if (s != PGRES_TUPLES_OK) {
      ok = false;
    }
    PQclear(r);
  }
  return ok ? rows : -1;
}

} // namespace zorbench
