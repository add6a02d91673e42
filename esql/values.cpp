// Column values into host variables, and host variables into statement
// parameters. Every write stays within the entry's length; a text that
// does not fit is cut and reported through its indicator.
#include "esqlint.h"

#include "dbdeckey.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace esql {

bool roundDecimal(std::string_view text, int scale, std::string &out) {
  std::string_view s = text;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  size_t point = s.find('.');
  std::string ip(s.substr(0, point)),
      fp(point == std::string_view::npos ? "" : s.substr(point + 1));
  if (ip.empty() && fp.empty()) return false;
  for (char c : ip + fp)
    if (c < '0' || c > '9') return false;
  if (ip.empty()) ip = "0";
  bool up = static_cast<int>(fp.size()) > scale && fp[static_cast<size_t>(scale)] >= '5';
  fp.resize(static_cast<size_t>(scale), '0');
  std::string digits = ip + fp;
  if (up) {
    int k = static_cast<int>(digits.size()) - 1;
    while (k >= 0 && digits[static_cast<size_t>(k)] == '9') digits[static_cast<size_t>(k--)] = '0';
    if (k < 0)
      digits.insert(0, "1");
    else
      digits[static_cast<size_t>(k)]++;
  }
  std::string intPart = digits.substr(0, digits.size() - static_cast<size_t>(scale));
  size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
  std::string frac = digits.substr(digits.size() - static_cast<size_t>(scale));
  bool zero = intPart == "0" && frac.find_first_not_of('0') == std::string::npos;
  out = (neg && !zero ? "-" : "") + intPart + (scale > 0 ? "." + frac : "");
  return true;
}

namespace {

// A real value at s decimals without printf: the nearest multiple of
// 10^-s, unless the value lies so near a half that the decimal digits
// SQLite shows for it decide (false: take the slow road).
bool fastDecimal(double v, int s, std::string &out) {
  static const double Pow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  if (s > 9 || !(std::fabs(v) < 1e14 / Pow10[s])) return false;
  double x = v * Pow10[s];
  double a = std::fabs(x);
  if (std::fabs(a - std::floor(a) - 0.5) < 1e-6) return false;
  long long n = std::llround(x);
  unsigned long long u =
      n < 0 ? static_cast<unsigned long long>(-n) : static_cast<unsigned long long>(n);
  char digits[24];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u > 0 || k <= s);
  out.clear();
  if (n < 0) out += '-';
  for (int j = k - 1; j >= 0; j--) {
    out += digits[j];
    if (j == s && s > 0) out += '.';
  }
  return true;
}

// A DECIMAL or MONEY text of n characters without the 0 before its point
// when it is longer than precision p allows (p + 2 characters); its length.
size_t withoutLeadingZero(char *text, size_t n, int p) {
  if (n <= static_cast<size_t>(p + 2)) return n;
  const size_t zero = text[0] == '-' ? 1 : 0;
  if (n < zero + 2 || text[zero] != '0' || text[zero + 1] != '.') return n;
  std::memmove(text + zero, text + zero + 1, n - zero - 1);
  return n - 1;
}

// DECIMAL or MONEY text: s decimals (floating: as many as needed), at most
// p + 2 characters when the leading 0 can go.
std::string decimalText(const Cell &st, int kind, int16_t len) {
  int p = (len >> 8) & 255, s = len & 255;
  char buf[400];
  std::string out;
  if (kind == SQLITE_BLOB && dbc::keyText(st.blob(), s, out)) {
    // The exact stored form.
  } else if (s == 255) {
    if (kind == SQLITE_FLOAT) {
      std::snprintf(buf, sizeof buf, "%.*g", std::min(std::max(p, 1), 17), st.real());
      return buf;
    }
    return std::string(st.text());
  } else if (bool done =
                 (kind == SQLITE_FLOAT || kind == SQLITE_INTEGER) && fastDecimal(st.real(), s, out);
             !done) {
    // (Whole values stored as integers take the same road as reals.)
    // The digits SQLite shows for the value; a text that is not a
    // plain decimal (an exponent form) goes through the real value.
    std::string_view text = st.text();
    if (kind == SQLITE_FLOAT)
      text = std::string_view(
          buf, static_cast<size_t>(std::snprintf(buf, sizeof buf, "%.15g", st.real())));
    if (!roundDecimal(text, s, out)) {
      std::snprintf(buf, sizeof buf, "%.*f", s, st.real());
      out = buf;
    }
  }
  out.resize(withoutLeadingZero(out.data(), out.size(), p));
  return out;
}

// The value as text for the character hosts; scratch holds it when it is
// not SQLite's own text.
std::string_view textOf(const Cell &st, int kind, const IfxType &t, std::string &scratch) {
  switch (t.type & 15) {
  case SQLDECIMAL:
  case SQLMONEY: scratch = decimalText(st, kind, t.len); return scratch;
  case SQLDATE:
    if (kind == SQLITE_INTEGER) {
      int y, m, d;
      dateOfDayNumber(static_cast<int32_t>(st.integer()), y, m, d);
      char buf[16];
      std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", m, d, y);
      scratch = buf;
      return scratch;
    }
    break;
  case SQLBYTES:
  case SQLTEXT: break;
  case SQLSMINT:
  case SQLINT:
  case SQLSERIAL:
    // A whole number computed as a real (Mod, Round) shows as an integer.
    if (kind == SQLITE_FLOAT && std::isfinite(st.real()) && std::fabs(st.real()) < 1e18 &&
        st.real() == std::trunc(st.real())) {
      scratch = std::to_string(static_cast<long long>(st.real()));
      return scratch;
    }
    break;
  default: break;
  }
  // An exact number where the statement's typing saw none.
  if (kind == SQLITE_BLOB && (t.type & 15) != SQLBYTES && (t.type & 15) != SQLTEXT &&
      dbc::keyText(st.blob(), 255, scratch))
    return scratch;
  return st.text();
}

// The text of a value read as a number: an exact number's digits.
std::string numberText(const Cell &st, int kind) {
  std::string out;
  if (kind == SQLITE_BLOB && dbc::keyText(st.blob(), 255, out)) return out;
  return std::string(st.text());
}

int toInteger(const Cell &st, int kind, int64_t lo, int64_t hi, int64_t &v) {
  if (kind == SQLITE_INTEGER) {
    v = st.integer();
  } else {
    std::string s = numberText(st, kind);
    char *end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    while (end && *end == ' ') end++;
    if (s.empty() || !end || *end != '\0' || !std::isfinite(d)) return ErrNumber;
    if (d < static_cast<double>(lo) - 1 || d > static_cast<double>(hi) + 1) return ErrOverflow;
    v = static_cast<int64_t>(d);
  }
  return v < lo || v > hi ? ErrOverflow : 0;
}

// A whole number into the host's integer of type T, range checked.
template <typename T> int storeInteger(const Cell &st, int kind, void *data) {
  int64_t v;
  int rc = toInteger(st, kind, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v);
  if (rc == 0) {
    T x = static_cast<T>(v);
    std::memcpy(data, &x, sizeof x);
  }
  return rc;
}

int toReal(const Cell &st, int kind, double &v) {
  if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT) {
    v = st.real();
    return 0;
  }
  std::string s = numberText(st, kind);
  char *end = nullptr;
  v = std::strtod(s.c_str(), &end);
  while (end && *end == ' ') end++;
  return s.empty() || !end || *end != '\0' ? ErrNumber : 0;
}

int copyText(std::string_view s, bool pad, int len, char *data) {
  if (len <= 0) return s.empty() ? 0 : static_cast<int>(std::min<size_t>(s.size(), 32767));
  size_t room = static_cast<size_t>(len - 1);
  size_t n = std::min(s.size(), room);
  std::memcpy(data, s.data(), n);
  if (pad) {
    std::memset(data + n, ' ', room - n);
    data[room] = '\0';
  } else {
    data[n] = '\0';
  }
  return s.size() > room ? static_cast<int>(std::min<size_t>(s.size(), 32767)) : 0;
}

// The qualifier a DATETIME host of length len asks for: its length, or for
// a length that is none the column's own (YEAR TO FRACTION(5) for others).
int16_t hostQualifier(const IfxType &t, int len) {
  const auto q = static_cast<int16_t>(len);
  if (((q >> 4) & 15) > (q & 15) || (q & 15) > TU_F5)
    return (t.type & 15) == SQLDTIME ? t.len : TU_DTENCODE(19, TU_YEAR, TU_F5);
  return q;
}

// A whole number into the host's integer of type T when it fits; false
// (nothing written) when it does not.
template <typename T> bool storeFitting(int64_t v, char *data) {
  if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
  const auto x = static_cast<T>(v);
  std::memcpy(data, &x, sizeof x);
  return true;
}

// fetchValue beyond its everyday cases, in a function of its own so that
// those do not pay for the room the others need.
[[gnu::noinline]] int fetchGeneral(const Cell &st, int kind, const IfxType &t, int host, int len,
                                   char *data) {
  if (kind == SQLITE_NULL) {
    if (host == CLOCATORTYPE) {
      loc_t l;
      std::memcpy(&l, data, sizeof l);
      l.loc_indicator = -1;
      l.loc_size = 0;
      std::memcpy(data, &l, sizeof l);
      // A NULL leaves no earlier value in a locator's file.
      if (l.loc_loctype == LOCFNAME && l.loc_fname && !writeLocatorFile(l.loc_fname, {}))
        return ErrInternal;
    }
    return -1;
  }
  switch (host) {
  case CCHARTYPE:
  case CFIXCHARTYPE: {
    std::string scratch;
    return copyText(textOf(st, kind, t, scratch), true, len, data);
  }
  case CSTRINGTYPE:
  case CVCHARTYPE: {
    std::string scratch;
    std::string_view s = textOf(st, kind, t, scratch);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return copyText(s, false, len, data);
  }
  case CSHORTTYPE: return storeInteger<int16_t>(st, kind, data);
  case CINTTYPE:
  case CLONGTYPE:
  case CDATETYPE: return storeInteger<int32_t>(st, kind, data);
  case CFLOATTYPE:
  case CDOUBLETYPE: {
    double v;
    int rc = toReal(st, kind, v);
    if (rc == 0 && host == CFLOATTYPE) {
      float x = static_cast<float>(v);
      std::memcpy(data, &x, sizeof x);
    } else if (rc == 0) {
      std::memcpy(data, &v, sizeof v);
    }
    return rc;
  }
  case CDTIMETYPE: {
    // The entry's length names the qualifier wanted.
    const int16_t q = hostQualifier(t, len);
    dtime_t out{};
    DtFields f;
    int16_t own = TU_DTENCODE(8, TU_YEAR, TU_DAY);
    const bool date = (t.type & 15) == SQLDATE && kind == SQLITE_INTEGER;
    if (date) {
      dateOfDayNumber(static_cast<int32_t>(st.integer()), f.year, f.month, f.day);
    } else {
      own = (t.type & 15) == SQLDTIME ? t.len : q;
      if (!dtParseText(st.text(), (own >> 4) & 15, own & 15, f)) return ErrDateTimeField;
    }
    int rc = dtExtendFields(f, own, q, &out, !date);
    if (rc == 0) std::memcpy(data, &out, sizeof out);
    return rc;
  }
  case CLOCATORTYPE: {
    // A BYTE or TEXT value: into the locator's buffer (kind 1, cut to
    // its size) or written whole into its file (kind 2); the size
    // fetched goes into the locator.
    loc_t l;
    std::memcpy(&l, data, sizeof l);
    std::string_view value = st.blob();
    if (l.loc_loctype == LOCMEMORY) {
      if (l.loc_bufsize < 0 || (l.loc_bufsize > 0 && !l.loc_buffer)) return ErrInternal;
      size_t n = std::min(value.size(), static_cast<size_t>(l.loc_bufsize));
      if (n > 0) std::memcpy(l.loc_buffer, value.data(), n);
    } else if (l.loc_loctype == LOCFNAME && l.loc_fname) {
      if (!writeLocatorFile(l.loc_fname, value)) return ErrInternal;
    } else {
      return ErrInternal;
    }
    l.loc_size = static_cast<int32_t>(value.size());
    l.loc_indicator = 0;
    std::memcpy(data, &l, sizeof l);
    return 0;
  }
  case CINVTYPE: {
    // Intervals come in the column's own qualifier.
    if ((t.type & 15) != SQLINTERVAL) return ErrQualifier;
    intrvl_t out{};
    if (!invFromText(st.text(), t.len, &out)) return ErrDateTimeField;
    std::memcpy(data, &out, sizeof out);
    return 0;
  }
  default: return ErrInternal;
  }
}

// fetchValue's work, inline in fetchEntry's loop over a row.
[[gnu::always_inline]] inline int fetchInline(const Cell &st, const IfxType &t, int host, int len,
                                              char *data) {
  const int kind = st.type();
  const int type = t.type & 15;
  // The everyday cases, without the general reading.
  switch (host) {
  case CSTRINGTYPE:
  case CVCHARTYPE:
    if (kind == SQLITE_TEXT && type != SQLDECIMAL && type != SQLMONEY) {
      // A text of any other type is SQLite's own (textOf's rule).
      std::string_view s = st.text();
      while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
      return copyText(s, false, len, data);
    }
    // A DECIMAL or MONEY value in its stored form at its column's scale is
    // written on the stack (decimalText's rules).
    if (kind == SQLITE_BLOB && (type == SQLDECIMAL || type == SQLMONEY)) {
      char buf[64];
      if (size_t n = dbc::keyChars(st.blob(), t.len & 255, buf, sizeof buf)) {
        n = withoutLeadingZero(buf, n, (t.len >> 8) & 255);
        return copyText(std::string_view(buf, n), false, len, data);
      }
    }
    break;
  case CSHORTTYPE:
    if (kind == SQLITE_INTEGER && storeFitting<int16_t>(st.integer(), data)) return 0;
    break;
  case CINTTYPE:
  case CLONGTYPE:
  case CDATETYPE:
    if (kind == SQLITE_INTEGER && storeFitting<int32_t>(st.integer(), data)) return 0;
    break;
  case CDTIMETYPE:
    // A DATETIME column's value in its stored form.
    if (type == SQLDTIME && kind == SQLITE_TEXT) {
      dtime_t out{};
      if (dtStoredValue(st.text(), t.len, hostQualifier(t, len), &out)) {
        std::memcpy(data, &out, sizeof out);
        return 0;
      }
    }
    break;
  default: break;
  }
  return fetchGeneral(st, kind, t, host, len, data);
}

// Sizes of the binary host types; 0 for the others.
size_t hostSize(int host) {
  switch (host) {
  case CSHORTTYPE: return 2;
  case CINTTYPE:
  case CLONGTYPE:
  case CDATETYPE:
  case CFLOATTYPE: return 4;
  case CDOUBLETYPE: return 8;
  case CDTIMETYPE:
  case CINVTYPE: return sizeof(dtime_t);
  case CLOCATORTYPE: return sizeof(loc_t);
  default: return 0;
  }
}

} // namespace

int fetchValue(const Cell &st, const IfxType &t, int host, int len, char *data) {
  return fetchInline(st, t, host, len, data);
}

namespace {

// Column i of st's current row into one entry; false with sqlca set.
[[gnu::always_inline]] inline bool fetchEntry(const dbc::Statement &st, const Column &col, int i,
                                              sqlvar_struct &v) {
  size_t need = hostSize(v.sqltype);
  // A binary entry with a length gives its room (a DATETIME's length is
  // its qualifier, never below 256).
  if (need && v.sqllen > 0 && static_cast<size_t>(v.sqllen) < need) {
    sqlcaSet(ErrInternal, "entry too short");
    return false;
  }
  if (!v.sqldata) {
    if (v.sqlind) *v.sqlind = st.type(i) == SQLITE_NULL ? -1 : 0;
    return true;
  }
  int ind = fetchInline(Cell(st, i), col.type, v.sqltype, v.sqllen, v.sqldata);
  if (ind < -1) {
    sqlcaSet(ind, col.name);
    return false;
  }
  if (v.sqlind) *v.sqlind = static_cast<int16_t>(ind);
  return true;
}

} // namespace

bool fetchEntries(const Prepared &p, sqlda &d, int n) {
  for (int i = 0; i < n; i++)
    if (!fetchEntry(p.st, p.columns[static_cast<size_t>(i)], i, d.sqlvar[i])) return false;
  return true;
}

namespace {

// Binds the n bytes of text, a zero behind them: bound with the zero, so
// that the functions that read the value as text find it ready.
int bindTerminated(dbc::Statement &st, int i, const char *text, size_t n, bool copy = true) {
  if (n > static_cast<size_t>(dbc::MaxValueLength)) return SQLITE_TOOBIG;
  return sqlite3_bind_text(st.handle(), i, text, -1, copy ? SQLITE_TRANSIENT : SQLITE_STATIC);
}

} // namespace

int bindValue(dbc::Statement &st, int i, const sqlvar_struct &v, bool steppedNow,
              std::string *room) {
  if ((v.sqlind && *v.sqlind == -1) || !v.sqldata)
    return st.bindNull(i) == SQLITE_OK ? 0 : ErrInternal;
  // An operand of date arithmetic or a comparison the adapter marked.
  const char *name = sqlite3_bind_parameter_name(st.handle(), i);
  const bool dated =
      name && std::strncmp(name, DatetimeParameter, std::strlen(DatetimeParameter)) == 0;
  const bool typed =
      dated || (name && std::strncmp(name, TypedParameter, std::strlen(TypedParameter)) == 0);
  if (dated && (v.sqltype == CSHORTTYPE || v.sqltype == CINTTYPE || v.sqltype == CLONGTYPE ||
                v.sqltype == CFLOATTYPE || v.sqltype == CDOUBLETYPE))
    return ErrDateTimeConvert;
  int rc = SQLITE_OK;
  switch (v.sqltype) {
  case CCHARTYPE:
  case CFIXCHARTYPE:
  case CSTRINGTYPE:
  case CVCHARTYPE: {
    size_t room = v.sqllen > 0 ? static_cast<size_t>(v.sqllen) : 0;
    const size_t n = strnlen(v.sqldata, room);
    rc = n < room ? bindTerminated(st, i, v.sqldata, n, !steppedNow)
                  : st.bindText(i, std::string_view(v.sqldata, n));
    break;
  }
  case CSHORTTYPE: {
    int16_t x;
    std::memcpy(&x, v.sqldata, sizeof x);
    rc = st.bindInt(i, x);
    break;
  }
  case CINTTYPE:
  case CLONGTYPE:
  case CDATETYPE: {
    int32_t x;
    std::memcpy(&x, v.sqldata, sizeof x);
    rc = st.bindInt(i, x);
    break;
  }
  case CFLOATTYPE: {
    float x;
    std::memcpy(&x, v.sqldata, sizeof x);
    rc = st.bindReal(i, x);
    break;
  }
  case CDOUBLETYPE: {
    double x;
    std::memcpy(&x, v.sqldata, sizeof x);
    rc = st.bindReal(i, x);
    break;
  }
  case CDTIMETYPE: {
    dtime_t d;
    std::memcpy(&d, v.sqldata, sizeof d);
    char text[DtTextRoom + 1];
    size_t n = dtEncodedText(&d, text);
    if (n == 0) {
      DtFields f;
      if (!dtDecode(&d, f)) return ErrDateTimeField;
      n = dtFormatInto(f, (d.dt_qual >> 4) & 15, d.dt_qual & 15, text);
    }
    text[n] = '\0';
    if (typed) {
      rc = st.bindText(i, hostTagged('D', d.dt_qual, std::string_view(text, n)));
    } else if (steppedNow && room != nullptr) {
      room->assign(text, n);
      rc = bindTerminated(st, i, room->c_str(), n, false);
    } else {
      rc = bindTerminated(st, i, text, n);
    }
    break;
  }
  case CINVTYPE: {
    intrvl_t d;
    std::memcpy(&d, v.sqldata, sizeof d);
    std::string text;
    if (!invToText(&d, text)) return ErrDateTimeField;
    rc = st.bindText(i, typed ? hostTagged('I', d.in_qual, text) : text);
    break;
  }
  case CLOCATORTYPE: {
    loc_t l;
    std::memcpy(&l, v.sqldata, sizeof l);
    if (l.loc_loctype != LOCMEMORY || l.loc_size < 0 || l.loc_size > l.loc_bufsize ||
        (l.loc_size > 0 && !l.loc_buffer))
      return ErrInternal;
    if (l.loc_indicator == -1)
      rc = st.bindNull(i);
    else
      rc = st.bindBlob(
          i, std::string_view(l.loc_buffer ? l.loc_buffer : "", static_cast<size_t>(l.loc_size)));
    break;
  }
  default: return ErrInternal;
  }
  return rc == SQLITE_OK ? 0 : ErrInternal;
}

} // namespace esql
