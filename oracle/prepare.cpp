// Statement preparation, native SQL and the description of result columns.
//
// QelReqPrepare serves request 1014, execute-direct (origin 1024), native
// SQL (1029) and the catalog requests (their own codes).  It translates the
// client's text into the Oracle dialect (markers, line ends, escapes, outer
// joins, WHERE CURRENT OF), parses it on the slot's cursor, describes a
// query's columns into the slot's descriptors with their fetch buffers,
// sizes the parameter arrays for the markers and records the statement's
// kind.  A failure is answered in the caller's answer code and leaves the
// slot's previous preparation as it was (a failed parse or describe keeps
// the old descriptors).  Native SQL parses on a cursor of its own, only to
// check the text: nothing runs and no slot is touched.
#include <assert.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <new>
#include <string>
#include <string_view>

#include "asciicase.h"
#include "backend.h"
#include "oraerror.h"
#include "qelcatalog.h"
#include "oraopts.h"
#include "qelhandlers.h"
#include "oracle_dialect.h"
#include "translate.h"

namespace {

// The language flag of every parse: Oracle 7 behaviour.
constexpr uint32_t ParseLanguage = 2;
// Return code of odescr past the last select-list item.
constexpr int EndOfSelectList = ora::ErrNotInSelectList;
// Room of OraColDesc::Name with its terminator.
constexpr size_t NameRoom = sizeof(OraColDesc{}.Name);
// Longest described name kept when it is put between double quotes.
constexpr size_t QuotedNameMax = NameRoom - 3;
// Values of WireTypes 15 and 16 carry an Int2 length.
constexpr int32_t ShortWireMax = 32767;
// The descriptor table grows by this many entries.
constexpr int DescStep = 10;
// Rows of an array fetch.
constexpr int MaxRowsPerFetch = 300;

// The statement text for a trace line: the word after IDENTIFIED BY (a
// password), and the one after its REPLACE (the old password), are
// replaced by asterisks. The text is read as tokens: quoted
// texts are passed over whole, and comments may stand between the words.
std::string MaskSecrets(const std::string &text) {
  std::string out = text;
  // The next token's start from k: blanks and comments skipped.
  auto next = [&out](size_t k) {
    for (;;) {
      while (k < out.size() && QelIsBlank(out[k])) k++;
      if (out.compare(k, 2, "--") == 0) {
        k = out.find('\n', k);
      } else if (out.compare(k, 2, "/*") == 0) {
        k = out.find("*/", k + 2);
        if (k != std::string::npos) k += 2;
      } else {
        return k;
      }
      if (k == std::string::npos) return out.size();
    }
  };
  // The end of the token at k.
  auto end = [&out](size_t k) {
    if (k < out.size() && (out[k] == '"' || out[k] == '\'')) {
      size_t close = out.find(out[k], k + 1);
      return close == std::string::npos ? out.size() : close + 1;
    }
    if (k < out.size() && !QelIsWordChar(out[k])) return k + 1;
    while (k < out.size() && QelIsWordChar(out[k])) k++;
    return k;
  };
  auto word = [&out](size_t k, size_t e, std::string_view w) {
    return e - k == w.size() && QelHasKeyword(out, k, w);
  };
  // Masks the password that starts at the next token from k; the end of
  // the mask (or of what was passed over).
  auto mask = [&](size_t k) {
    size_t secret = next(k);
    size_t secretEnd = secret < out.size() && out[secret] != ';' ? end(secret) : secret;
    // A password of other characters than a word's runs to a blank.
    while (secretEnd < out.size() && !QelIsBlank(out[secretEnd]) && out[secretEnd] != ';' &&
           out.compare(secretEnd, 2, "--") != 0 && out.compare(secretEnd, 2, "/*") != 0)
      secretEnd = end(secretEnd);
    if (secretEnd > secret) out.replace(secret, secretEnd - secret, "********");
    return secret + (secretEnd > secret ? 8 : 0);
  };
  for (size_t i = next(0); i < out.size(); i = next(i)) {
    size_t e = end(i);
    if (word(i, e, "IDENTIFIED")) {
      size_t by = next(e);
      size_t byEnd = end(by);
      if (word(by, byEnd, "BY")) {
        e = mask(byEnd);
        // ALTER USER ... IDENTIFIED BY new REPLACE old: the old one too.
        size_t replace = next(e);
        size_t replaceEnd = end(replace);
        if (word(replace, replaceEnd, "REPLACE")) e = mask(replaceEnd);
      }
    }
    i = e;
  }
  return out;
}

// Parse-error map of a failed parse: the ODBC index for return code rc and
// the statement's opening keywords, or 0 when no row applies.
short ParseErrorIndex(int rc, const std::string &text) {
  auto next = [&](size_t skip, const char *word) {
    size_t k = std::min(skip, text.size());
    while (k < text.size() && text[k] == ' ') k++;
    return QelStrCmp(text.c_str() + k, word) == 0;
  };
  bool create = QelBeginsWith(text, "CREATE");
  bool drop = QelBeginsWith(text, "DROP");
  bool alter = QelBeginsWith(text, "ALTER");
  bool dml = QelBeginsWith(text, "GRANT") || QelBeginsWith(text, "REVOKE") ||
             QelBeginsWith(text, "SELECT") || QelBeginsWith(text, "DELETE") ||
             QelBeginsWith(text, "INSERT") || QelBeginsWith(text, "UPDATE");
  switch (rc) {
  case 900: return QEL_37000;
  case 904:
    if ((create && (next(7, "INDEX") || next(7, "TABLE"))) || dml) return QEL_S0022;
    return 0;
  case 913:
  case 947: return QelBeginsWith(text, "INSERT") ? QEL_21S01 : 0;
  case 942:
    if ((drop && (next(5, "TABLE") || next(5, "VIEW"))) || (alter && next(6, "TABLE")) ||
        (create && (next(7, "INDEX") || next(7, "TABLE") || next(7, "VIEW"))) || dml)
      return QEL_S0002;
    return 0;
  case 955:
    if (create && (next(7, "VIEW") || next(7, "TABLE"))) return QEL_S0001;
    if (create && next(7, "INDEX")) return QEL_S0011;
    return 0;
  case 1418: return drop && next(5, "INDEX") ? QEL_S0012 : 0;
  case 1430: return alter && next(6, "TABLE") ? QEL_S0021 : 0;
  case 1730: return create && next(7, "VIEW") ? QEL_21S02 : 0;
  default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Catalog columns: the shared shape of each catalog origin (qelcatalog.h),
// described as Oracle columns.

void ApplyCatalog(const QelCatColumn &col, OraColDesc &d) {
  int32_t nameSize = NoLower == 0 ? 32 : 30;
  switch (col.kind) {
  case QEL_CAT_TEXT30:
    d.DbType = 1;
    d.DisplaySize = 30;
    break;
  case QEL_CAT_TEXT70:
    d.DbType = 1;
    d.DisplaySize = 70;
    break;
  case QEL_CAT_TEXT128:
  case QEL_CAT_TYPENAME:
    d.DbType = 1;
    d.DisplaySize = 128;
    break;
  case QEL_CAT_NAME: d.DisplaySize = nameSize; break;
  case QEL_CAT_TEXTNAME:
    d.DbType = 1;
    d.DisplaySize = nameSize;
    break;
  case QEL_CAT_SIZE128: d.DisplaySize = 128; break;
  case QEL_CAT_SIZE254: d.DisplaySize = 254; break;
  case QEL_CAT_SMALLINT:
    d.DbType = 2;
    d.Precision = 5;
    d.Scale = 0;
    break;
  case QEL_CAT_INTEGER:
    d.DbType = 2;
    d.Precision = 10;
    d.Scale = 0;
    break;
  case QEL_CAT_CHAR2:
    d.DbType = 96;
    d.DisplaySize = 2;
    break;
  }
  d.Nullable = col.nullable ? 1 : 0;
  snprintf(d.Name, sizeof d.Name, "%s", col.name);
}

// ---------------------------------------------------------------------------
// Type map: how a described column is fetched and sent.  Returns the bytes
// the column's longest value can take (for the one-row rule), 0 for long
// kinds.

int32_t MapType(OraColDesc &d, int32_t &hasLong) {
  const int32_t p = d.Precision, s = d.Scale;
  const int32_t longBuffer = MaxColBlock + 4;
  int32_t need = 0;
  auto set = [&](int16_t sql, int16_t wire, int32_t prec, int16_t scale, int32_t buf, int32_t ext) {
    d.SqlType = sql;
    d.WireType = wire;
    d.PrecisionSent = prec;
    d.ScaleSent = scale;
    d.BufSize = buf;
    d.ExtType = ext;
  };
  auto setLong = [&](int16_t sql, int16_t wire, int32_t ext) {
    set(sql, wire, 2147483647, 0, longBuffer, ext);
    hasLong = 1;
  };
  switch (d.DbType) {
  case 1: // VARCHAR2
    set(QEL_SQL_VARCHAR, QEL_W_SHORTCHAR, d.DisplaySize, 0, std::min(d.DisplaySize, MaxColBlock),
        ORA_EXT_VARCHAR2);
    need = d.DisplaySize;
    break;
  case 2: // NUMBER
    if (s == -127) {
      if (p < 24) {
        set(QEL_SQL_REAL, QEL_W_FLOAT, 7, 0, 4, ORA_EXT_FLOAT);
      } else if (p < 50) {
        set(QEL_SQL_DOUBLE, QEL_W_DOUBLE, 15, 0, 8, ORA_EXT_FLOAT);
      } else {
        int32_t digits = static_cast<int32_t>(std::ceil(p * 0.30103));
        set(QEL_SQL_NUMERIC, QEL_W_SHORTCHAR, digits, 0, digits + 2, ORA_EXT_VARCHAR2);
      }
    } else if (s == 0) {
      if (p == 0)
        set(QEL_SQL_NUMERIC, QEL_W_SHORTCHAR, 38, 0, 40, ORA_EXT_VARCHAR2);
      else if (p <= 3)
        set(QEL_SQL_TINYINT, QEL_W_INT1, 3, 0, 1, ORA_EXT_INTEGER);
      else if (p <= 5)
        set(QEL_SQL_SMALLINT, QEL_W_INT2, 5, 0, 2, ORA_EXT_INTEGER);
      else if (p <= 10)
        set(QEL_SQL_INTEGER, QEL_W_INT4, 10, 0, 4, ORA_EXT_INTEGER);
      else
        set(QEL_SQL_BIGINT, QEL_W_SHORTCHAR, p, 0, p + 1, ORA_EXT_VARCHAR2); // room for the sign
    } else {
      // Room for the longest text: the sign, the digits and the point.
      int32_t digits = p == 0 ? 38 : p;
      int32_t buf = digits + 2;
      if (s < 0)
        buf = digits - s + 1; // digits, the zeros of -s, sign
      else if (s > digits)
        buf = s + 2; // sign, point, s places
      set(QEL_SQL_NUMERIC, QEL_W_SHORTCHAR, p, static_cast<int16_t>(s), buf, ORA_EXT_VARCHAR2);
    }
    break;
  case 8: // LONG
    setLong(QEL_SQL_LONGVARCHAR, QEL_W_CHAR, ORA_EXT_LONGVARCHAR);
    break;
  case 11: // ROWID
    set(QEL_SQL_CHAR, QEL_W_SHORTCHAR, d.DbSize + 2, 0, d.DbSize + 2, ORA_EXT_CHAR);
    need = d.DbSize + 2;
    break;
  case 12: // DATE
    set(QEL_SQL_TIMESTAMP, QEL_W_TIMESTAMP, 19, 0, 7, ORA_EXT_DATE);
    break;
  case 23: // RAW
    set(QEL_SQL_BINARY, QEL_W_SHORTBINARY, d.DbSize, 0, d.DbSize, ORA_EXT_RAW);
    need = d.DbSize;
    break;
  case 24: // LONG RAW
    setLong(QEL_SQL_LONGVARBINARY, QEL_W_BINARY, ORA_EXT_LONGVARRAW);
    break;
  case 96: // CHAR
    set(QEL_SQL_CHAR, QEL_W_SHORTCHAR, d.DbSize, 0, d.DbSize, ORA_EXT_CHAR);
    need = d.DbSize;
    break;
  case 106: // MLSLABEL
    set(QEL_SQL_VARCHAR, QEL_W_SHORTCHAR, d.DisplaySize, 0, d.DisplaySize, ORA_EXT_VARCHAR2);
    need = d.DisplaySize;
    break;
  default: setLong(QEL_SQL_LONGVARBINARY, QEL_W_BINARY, ORA_EXT_LONGVARRAW); break;
  }
  if ((d.WireType == QEL_W_SHORTCHAR || d.WireType == QEL_W_SHORTBINARY) &&
      d.BufSize > ShortWireMax)
    d.BufSize = ShortWireMax;
  if (d.BufSize < 0) d.BufSize = 0;
  return need;
}

// The word FOR outside quotes in a SELECT: fetching then goes one row at a
// time.
bool HasForWord(const std::string &text) {
  if (!QelBeginsWith(text, "SELECT")) return false;
  bool single = false, dbl = false;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '\'' && !dbl)
      single = !single;
    else if (c == '"' && !single)
      dbl = !dbl;
    if (!single && !dbl && QelWordAt(text, i, "FOR")) return true;
  }
  return false;
}

// Writes name up to its first NUL into out with its terminator, between
// double quotes when quoted; the caller has cut name to leave room.
void PutName(char (&out)[NameRoom], std::string_view name, bool quoted) {
  name = name.substr(0, name.find('\0'));
  size_t k = 0;
  if (quoted) out[k++] = '"';
  std::memcpy(out + k, name.data(), name.size());
  k += name.size();
  if (quoted) out[k++] = '"';
  out[k] = '\0';
}

// Moves the arrays of from into to where their room fits rows rows of to's
// width without being more than twice what they need.
void ReuseArrays(OraColDesc &from, OraColDesc &to, int rows) {
  const size_t n = static_cast<size_t>(rows);
  auto fits = [](size_t room, size_t need) { return room >= need && room <= 2 * need; };
  if (fits(from.Lengths.capacity(), n)) to.Lengths.swap(from.Lengths);
  if (fits(from.Indicators.capacity(), n)) to.Indicators.swap(from.Indicators);
  if (fits(from.RetCodes.capacity(), n)) to.RetCodes.swap(from.RetCodes);
  const size_t bytes = std::max<size_t>(n * static_cast<size_t>(std::max(to.BufSize, 0)), 1);
  if (fits(from.Buffer.capacity(), bytes)) to.Buffer.swap(from.Buffer);
}

// The describe step: fills slot's descriptors, ForUpdate (forWord: the
// text has the word FOR, HasForWord), HasLong,
// RowWidth, RowsPerFetch and *columns.  origin is the slot's (an
// execute-direct describes as a prepared statement); request is the code
// of the request being served, whose answer a failure sends.  On failure
// answers, releases the slot's kept text and returns false; the previous
// descriptors stay.
bool Describe(CSHandle c, OraStmtSlot &slot, bool forWord, int origin, int request,
              short &columns) {
  std::vector<OraColDesc> descs;
  descs.reserve(std::max<size_t>(slot.ColDescs.size(), DescStep));
  int32_t rowWidth = 0;
  int32_t hasLong = 0;
  bool oneRow = false;
  const bool catalog = QelIsCatalogOrigin(origin);
  slot.ForUpdate = forWord ? 1 : 0;

  int count = 0;
  int rc = 0;
  for (int pos = 1;; pos++) {
    // Each column is described in its place: no descriptor is made and
    // then copied.
    OraColDesc &d = descs.emplace_back();
    char name[NameRoom] = {};
    int32_t nameLength = static_cast<int32_t>(NameRoom);
    if (odescr(&slot.Cda, pos, &d.DbSize, &d.DbType, name, &nameLength, &d.DisplaySize,
               &d.Precision, &d.Scale, &d.Nullable) != 0) {
      descs.pop_back();
      rc = slot.Cda.rc;
      break;
    }
    d.Nullable = d.Nullable != 0 ? 1 : 0;
    size_t length = std::min(static_cast<size_t>(std::max(nameLength, 0)), NameRoom);
    const std::string_view described(name, length);
    const QelCatColumn *cat = catalog ? QelCatalogColumn(origin, pos - 1) : nullptr;
    if (cat != nullptr)
      ApplyCatalog(*cat, d);
    else if (!catalog && NoLower == 0)
      PutName(d.Name, described.substr(0, QuotedNameMax), true);
    else
      PutName(d.Name, described.substr(0, NameRoom - 1), false);
    int32_t need = MapType(d, hasLong);
    if (need > d.BufSize) oneRow = true;
    rowWidth += d.BufSize + 1;
    if (++count == 32767) { // NbCols is 16-bit
      rc = EndOfSelectList;
      break;
    }
  }
  if (rc != EndOfSelectList) {
    QelSetError(QEL_DBMS_ERROR, QEL_S1000, rc);
    QelAnswerFailure(c, request, slot.ClientHandle, 0, 1);
    slot.SqlText.clear();
    slot.HasSqlText = false;
    return false;
  }

  // A value longer than its buffer is left for request 1009, which reads
  // it on the cursor's current row: such a statement fetches row by row.
  if (oneRow && origin == QEL_REQ_PREPARE) hasLong = 1;

  // The table holds a multiple of DescStep entries; those past the
  // columns stay empty.
  descs.resize((static_cast<size_t>(count) + DescStep - 1) / DescStep * DescStep);
  // The arrays of the descriptors they replace serve again when no more
  // than twice as large as needed: a statement prepared again allocates
  // and clears nothing for them.
  std::vector<OraColDesc> old = std::move(slot.ColDescs);
  freedefreturn(slot);
  slot.HasLong = hasLong;
  slot.RowWidth = rowWidth;
  int rows = 1;
  if (slot.ForUpdate == 0 && slot.HasLong == 0) {
    rows = MaxRowBlock != 0 ? MaxRowBlock : (rowWidth > 0 ? MaxDataSize / rowWidth : 1);
    rows = std::clamp(rows, 1, MaxRowsPerFetch);
  }
  slot.RowsPerFetch = rows;
  for (int i = 0; i < count; i++) {
    OraColDesc &d = descs[i];
    if (static_cast<size_t>(i) < old.size()) ReuseArrays(old[i], d, rows);
    // What a reused array holds is never read: a fetch fills each row it
    // delivers, as it does in the read-ahead's spare arrays.
    d.Lengths.resize(rows);
    d.Indicators.resize(rows);
    d.RetCodes.resize(rows);
    d.Buffer.resize(std::max<size_t>(static_cast<size_t>(rows) * d.BufSize, 1));
  }
  slot.ColDescs = std::move(descs);
  columns = static_cast<short>(count);
  return true;
}

// The answer of a native-SQL request.
int NativeSql(CSHandle c, const QelScanResult &scan) {
  OraCda cursor = {};
  if (oopen(&cursor, &lda, nullptr, -1, -1, nullptr, -1) != 0) {
    QelSetError(QEL_DBMS_ERROR, QEL_37000, cursor.rc);
    QelAswNativeSql(c, nullptr, 0);
    return 1;
  }
  if (oparse(&cursor, scan.text.c_str(), -1, 0, ParseLanguage | ORA_PARSE_CHECK) == 0) {
    // The answer shows a positioned statement as the client wrote it.
    const std::string &shown = scan.positioned ? scan.unpositioned : scan.text;
    QelAswNativeSql(c, shown.c_str(), static_cast<int>(shown.size()));
  } else {
    QelSetError(QEL_DBMS_ERROR, QEL_37000, cursor.rc);
    QelAswNativeSql(c, nullptr, 0);
  }
  oclose(&cursor);
  return 1;
}

// Scans of client texts kept by the text, the escape setting and the
// database ({fn DATABASE()} names ORACLE_SID, which the connect sets) they
// were scanned under, so that a text sent again is not scanned again.  The
// scan reads nothing else; a positioned statement, whose scan asked for
// another cursor's current row, and a refused scan are never kept.  At
// most ScansKept entries, the least recently used going first; a text
// longer than ScanKeptMax is scanned every time.
constexpr size_t ScansKept = 32;
constexpr size_t ScanKeptMax = 16384;

// A scan, and whether its text has the word FOR (HasForWord), looked for
// once.
struct Scanned {
  QelScanResult scan;
  bool forWord = false;
};

struct KeptScan {
  std::string input;
  bool noScan;
  std::string database;
  Scanned scanned;
};
std::list<KeptScan> KeptScans; // the most recently used first

// The scan of input, kept or made now.
const Scanned &ScanOf(std::string_view input, bool noScan, const QelCursorLookup &lookup) {
  const char *sid = std::getenv("ORACLE_SID");
  const std::string_view database = sid != nullptr ? sid : "";
  for (auto it = KeptScans.begin(); it != KeptScans.end(); ++it) {
    if (it->noScan != noScan || it->input != input || it->database != database) continue;
    if (it != KeptScans.begin()) KeptScans.splice(KeptScans.begin(), KeptScans, it);
    return KeptScans.front().scanned;
  }
  static Scanned once;
  once.scan = QelScanStatement(QelOracleDialect, input, noScan, lookup);
  once.forWord = HasForWord(once.scan.text);
  const QelScanResult &scan = once.scan;
  if (scan.status != QEL_SCAN_OK || scan.positioned || input.size() > ScanKeptMax) return once;
  if (KeptScans.size() >= ScansKept) KeptScans.pop_back();
  KeptScans.push_front(KeptScan{std::string(input), noScan, std::string(database), once});
  return KeptScans.front().scanned;
}

// Resolves WHERE CURRENT OF name against the statement table.
QelCursorAnswer LookupCursor(std::string_view name, std::string &replacement) {
  for (int i = 0; i < OraStmt.size(); i++) {
    const OraStmtSlot &other = OraStmt[i];
    if (!other.InUse || other.CursorName != name) continue;
    if (other.ForUpdate == 0) {
      QelSetError(QEL_DBMS_ERROR, QEL_S1000, 900000 + i);
      return QEL_CURSOR_REFUSED;
    }
    if (other.ResultsPending == 0 || other.RowsFetched == 0) {
      QelSetError(QEL_DBMS_ERROR, QEL_S1000, 1023);
      return QEL_CURSOR_REFUSED;
    }
    char rowid[64];
    snprintf(rowid, sizeof rowid, "rowid = '%08x.%04x.%04x'",
             static_cast<unsigned>(other.Cda.rid_block), static_cast<unsigned>(other.Cda.rid_row),
             static_cast<unsigned>(other.Cda.rid_file));
    replacement = rowid;
    return QEL_CURSOR_REPLACED;
  }
  return QEL_CURSOR_REFUSED;
}

int Prepare(CSHandle c, int s, std::string_view input, int origin) {
  const bool catalog = QelIsCatalogOrigin(origin);
  OraStmtSlot *slot = nullptr;
  if (origin != QEL_REQ_NATIVESQL) {
    slot = QelStatementOr(OraStmt, s, [&](int h) { QelAnswerFailure(c, origin, h, 0, 1); });
    if (slot == nullptr) return 0;
    if (slot->ResultsPending) {
      QelSetError(QEL_AGENT_ERROR, QEL_S1000, QEL_RESULT_STATE);
      QelAnswerFailure(c, origin, slot->ClientHandle, 0, 1);
      return 0;
    }
  }

  QelScanResult catalogScan;
  const QelScanResult *scanned = &catalogScan;
  bool forWord = false;
  if (catalog) {
    const std::string &text = catalogScan.text = input;
    catalogScan.isQuery = true;
    catalogScan.isDelete = QelBeginsWith(text, "DELETE");
    catalogScan.isUpdate = !catalogScan.isDelete && QelBeginsWith(text, "UPDATE");
    catalogScan.isInsert =
        !catalogScan.isDelete && !catalogScan.isUpdate && QelBeginsWith(text, "INSERT");
    forWord = HasForWord(text);
  } else {
    bool noScan = origin != QEL_REQ_NATIVESQL && slot->EscapeScan == 0;
    const Scanned &kept = ScanOf(input, noScan, LookupCursor);
    scanned = &kept.scan;
    forWord = kept.forWord;
  }
  const QelScanResult &scan = *scanned;
  if (!catalog) {
    if (scan.status == QEL_SCAN_CURSOR_REFUSED) {
      if (QELComponentError == QEL_NOTHING) QelSetError(QEL_AGENT_ERROR, QEL_34000, 0);
      if (origin == QEL_REQ_NATIVESQL) QELODBCError = QEL_37000;
      QelAnswerFailure(c, origin, slot ? slot->ClientHandle : 0, 0, 1);
      return 0;
    }
  }
  CSIfTracePrintTrace("%s", MaskSecrets(scan.text).c_str());

  if (scan.status == QEL_SCAN_TOO_MANY_MARKERS) {
    // Marker numbers travel as 16-bit values: such a text cannot be used.
    QelSetError(QEL_AGENT_ERROR, QEL_37000, 0);
    if (origin == QEL_REQ_NATIVESQL) {
      QelAswNativeSql(c, nullptr, 0);
      return 1;
    }
    if (origin == QEL_REQ_PREPARE) {
      QelAswPrepare(c, slot->ClientHandle, slot->NbCols != 0 ? 1 : 0, 0, 0, *slot);
      return 1;
    }
    QelAnswerFailure(c, origin, slot->ClientHandle, 0, 1);
    return 0;
  }

  if (origin == QEL_REQ_NATIVESQL) return NativeSql(c, scan);

  const std::string &text = scan.text;
  int deferred = origin == QEL_REQ_PREPARE ? (scan.isQuery ? 1 : 0) : 1;
  if (origin != QEL_REQ_PREPARE) {
    slot->SqlText = text;
    slot->HasSqlText = true;
  }
  if (oparse(&slot->Cda, text.c_str(), -1, deferred, ParseLanguage) != 0) {
    int rc = slot->Cda.rc;
    short index = ParseErrorIndex(rc, text);
    short component = (slot->Cda.wrn & 1) ? QEL_DBMS_WARNING : QEL_DBMS_ERROR;
    QelSetError(component, index != 0 ? index : static_cast<short>(QEL_S1000), index != 0 ? 0 : rc);
    if (origin == QEL_REQ_PREPARE) {
      QelAswPrepare(c, slot->ClientHandle, slot->NbCols != 0 ? 1 : 0, 0, 0, *slot);
      return 1;
    }
    if (component == QEL_DBMS_WARNING) return 1;
    QelAswExecDirect(c, slot->ClientHandle, 0, 1, 0, nullptr, *slot);
    slot->SqlText.clear();
    slot->HasSqlText = false;
    return 0;
  }

  slot->Origin = static_cast<int16_t>(origin == QEL_REQ_EXECDIRECT ? QEL_REQ_PREPARE : origin);
  slot->ForUpdate = 0;
  slot->HasLong = 0;
  short columns = 0;
  if (!scan.isQuery) {
    freedefreturn(*slot);
    slot->ColDescs.clear();
    slot->RowWidth = 0;
  } else if (!Describe(c, *slot, forWord, slot->Origin, origin, columns)) {
    return 0;
  }

  const int m = scan.markers;
  QelParamsForMarkers(*slot, m);

  slot->NbMarkers = static_cast<int16_t>(m);
  slot->NbSets = 1;
  slot->CurSet = 1;
  slot->NbCols = columns;
  slot->RowsSent = 0;
  slot->RowsFetched = 0;
  slot->IsDelete = scan.isDelete ? 1 : 0;
  slot->IsUpdate = scan.isUpdate ? 1 : 0;
  slot->IsInsert = scan.isInsert ? 1 : 0;

  if (slot->Cda.wrn & 1)
    QelSetError(QEL_DBMS_WARNING, QEL_S1000, slot->Cda.rc);
  else
    QelClearError();
  if (origin == QEL_REQ_PREPARE)
    QelAswPrepare(c, slot->ClientHandle, slot->NbCols != 0 ? 1 : 0, static_cast<short>(m), columns,
                  *slot);
  return 1;
}

} // namespace

int QelReqPrepare(CSHandle c, int s, char *text, int origin) {
  if (origin == QEL_REQ_PREPARE) CSIfTracePrintTrace("QelReqPrepare()\n");
  // A catalog handler hands over its own text; it is released here.
  const bool owned = QelIsCatalogOrigin(origin);
  // A client's text is read where it lies: a text sent again is found
  // among the kept scans without a copy.
  std::string ownedText;
  std::string_view input = text != nullptr ? std::string_view(text) : std::string_view();
  if (owned) {
    ownedText = input;
    input = ownedText;
    CSOpaqueFree(text);
  }
  // An earlier warning must not soften this request's outcome.
  QelClearError();
  try {
    return Prepare(c, s, input, origin);
  } catch (const std::bad_alloc &) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    OraStmtSlot *slot = origin == QEL_REQ_NATIVESQL ? nullptr : QelSlot(s);
    if (slot != nullptr) {
      slot->SqlText.clear();
      slot->HasSqlText = false;
    }
    QelAnswerFailure(c, origin, slot ? slot->ClientHandle : 0, 0, 1);
    return 0;
  }
}

void QelReqNativeSql(CSHandle c, char *text) {
  QelClearError();
  QelReqPrepare(c, 0, text, QEL_REQ_NATIVESQL);
}

void QelReqDescribeCol(CSHandle c, int s) {
  CSIfTracePrintTrace("QelReqDescribeCol()\n");
  OraStmtSlot *slot =
      QelStatementOr(OraStmt, s, [&](int h) { QelSendDescribeCol(c, h, 0, QelNoEntry); });
  if (slot == nullptr) return;
  QelClearError();
  QelAswDescribeCol(c, slot->ClientHandle, slot->NbCols, *slot);
}
