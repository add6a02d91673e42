// Oracle scalar functions as SQLite application-defined functions.
//
// They follow Oracle's rules where SQLite's differ: the empty string is
// NULL, concatenation ignores NULL operands, numbers print as Oracle prints
// them (".5", "12"), DATE values are texts "YYYY-MM-DD HH:MM:SS", and
// errors carry Oracle's numbers ("ORA-01476: ..." for a zero divisor).
#include "oradict_int.h"
#include "dates.h"
#include "numbers.h"
#include "numtext.h"
#include "oraerror.h"

#include "dbdeckey.h"
#include "dbsinglerow.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <limits>
#include <vector>

namespace oradict {

namespace {

void ResultError(sqlite3_context *ctx, int code) { OraResultError(ctx, code); }

// A number as Oracle's SQL functions write it (numtext.h): fifteen
// significant digits, no zero before a fraction's point.
std::string NumberText(sqlite3_value *v) {
  if (std::string key; OraKeyText(v, key)) return key;
  if (sqlite3_value_type(v) == SQLITE_INTEGER) {
    char b[32];
    std::snprintf(b, sizeof b, "%lld", static_cast<long long>(sqlite3_value_int64(v)));
    return b;
  }
  char b[64];
  size_t n = ora::numberText(sqlite3_value_double(v), b, sizeof b,
                             ora::NumberForm{.digits = ora::NumberDigits::Fifteen});
  return std::string(b, n);
}

bool IsNull(sqlite3_value *v) {
  int t = sqlite3_value_type(v);
  return t == SQLITE_NULL ||
         ((t == SQLITE_TEXT || t == SQLITE_BLOB) && sqlite3_value_bytes(v) == 0);
}

// A NULL first argument makes the result NULL; true when it did.
bool NullFirst(sqlite3_context *ctx, sqlite3_value **argv) {
  if (!IsNull(argv[0])) return false;
  sqlite3_result_null(ctx);
  return true;
}

std::string Text(sqlite3_value *v) {
  int t = sqlite3_value_type(v);
  if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return NumberText(v);
  if (std::string key; OraKeyText(v, key)) return key;
  const unsigned char *p = sqlite3_value_text(v);
  return p ? std::string(reinterpret_cast<const char *>(p), sqlite3_value_bytes(v)) : std::string();
}

// True when a result of n bytes stays within the connection's value limit;
// otherwise the call fails as SQLite fails a value too long, before the
// text is built.
bool Fits(sqlite3_context *ctx, size_t n) {
  int limit = sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1);
  if (n <= static_cast<size_t>(limit)) return true;
  sqlite3_result_error_toobig(ctx);
  return false;
}

void ResultText(sqlite3_context *ctx, const std::string &s) {
  if (s.empty())
    sqlite3_result_null(ctx);
  else
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Reads a number from text the way TO_NUMBER does; false when it is none.
bool ParseNumber(const std::string &in, bool *is_int, long long *iv, double *dv) {
  size_t b = 0, e = in.size();
  while (b < e && std::isspace(static_cast<unsigned char>(in[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(in[e - 1]))) --e;
  if (b == e) return false;
  std::string s = in.substr(b, e - b);
  char *end = nullptr;
  errno = 0;
  long long l = std::strtoll(s.c_str(), &end, 10);
  if (*end == '\0' && errno == 0) {
    *is_int = true;
    *iv = l;
    *dv = static_cast<double>(l);
    return true;
  }
  // strtod accepts forms Oracle refuses (hex, inf, nan): allow digits,
  // one point, sign and exponent only.
  for (char c : s)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-' ||
          c == 'e' || c == 'E'))
      return false;
  double d = std::strtod(s.c_str(), &end);
  if (*end != '\0') return false;
  *is_int = false;
  *dv = d;
  return true;
}

// Numeric value of an argument; false (and the error set) when it is text
// that is no number.
bool Number(sqlite3_context *ctx, sqlite3_value *v, bool *is_int, long long *iv, double *dv) {
  int t = sqlite3_value_type(v);
  if (t == SQLITE_INTEGER) {
    *is_int = true;
    *iv = sqlite3_value_int64(v);
    *dv = static_cast<double>(*iv);
    return true;
  }
  if (t == SQLITE_FLOAT) {
    *is_int = false;
    *dv = sqlite3_value_double(v);
    return true;
  }
  if (!ParseNumber(Text(v), is_int, iv, dv)) {
    ResultError(ctx, ora::ErrInvalidNumber);
    return false;
  }
  return true;
}

void ResultNumber(sqlite3_context *ctx, bool is_int, long long iv, double dv) {
  if (is_int)
    sqlite3_result_int64(ctx, iv);
  else if (dv == std::floor(dv) && std::fabs(dv) < 9e15)
    sqlite3_result_int64(ctx, static_cast<long long>(dv));
  else
    sqlite3_result_double(ctx, dv);
}

OraSession *Session(sqlite3_context *ctx) {
  return static_cast<OraSession *>(sqlite3_user_data(ctx));
}

// NULL and '' compare equal (both are NULL); numbers compare by value
// (a text with a number, as Oracle converts it).
bool DecodeEqual(sqlite3_value *a, sqlite3_value *b) {
  bool an = IsNull(a), bn = IsNull(b);
  if (an || bn) return an && bn;
  if (OraIsNumber(a) || OraIsNumber(b)) {
    std::string ka, kb;
    if (dbc::keyOfValue(a, ka) != dbc::KeyRead::Key || dbc::keyOfValue(b, kb) != dbc::KeyRead::Key)
      return Text(a) == Text(b);
    return ka == kb;
  }
  return Text(a) == Text(b);
}

void FnDecode(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (argc < 3) {
    ResultError(ctx, ora::ErrNotEnoughArgs);
    return;
  }
  int i = 1;
  for (; i + 1 < argc; i += 2) {
    if (DecodeEqual(argv[0], argv[i])) {
      sqlite3_result_value(ctx, argv[i + 1]);
      return;
    }
  }
  if (i < argc)
    sqlite3_result_value(ctx, argv[i]);
  else
    sqlite3_result_null(ctx);
}

void FnNvl(sqlite3_context *ctx, int, sqlite3_value **argv) {
  sqlite3_result_value(ctx, IsNull(argv[0]) ? argv[1] : argv[0]);
}

void FnNvl2(sqlite3_context *ctx, int, sqlite3_value **argv) {
  sqlite3_result_value(ctx, IsNull(argv[0]) ? argv[2] : argv[1]);
}

void FnConcat(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  std::string r;
  for (int i = 0; i < argc; ++i)
    if (!IsNull(argv[i])) {
      std::string t = Text(argv[i]);
      if (!Fits(ctx, r.size() + t.size())) return;
      r += t;
    }
  ResultText(ctx, r);
}

// TO_CHAR of a number by a format model: digits 9 (blank where the number
// has none) and 0 (a zero from there on), group separators ',' and G, one
// point '.' or D, '$', B (blanks for zero), a sign S (first or last), MI
// or PR (last), EEEE (scientific), and FM first (no padding, and a
// fraction's trailing zeros where the model has 9s dropped).  Where no
// sign element stands the value takes one place for its sign, a blank
// when it is positive; a value with more integer digits than the model
// holds is '#'s over the whole width.  Returns 0 or ORA-01481.
int FormatNumber(sqlite3_value *v, std::string fmt, std::string *out) {
  std::string f = AsciiUpper(fmt);
  const bool fm = f.rfind("FM", 0) == 0;
  if (fm) f.erase(0, 2);
  bool dollar = false, blankZero = false, sci = false;
  char sign = 0; // 'S' first, 's' last, 'M' MI, 'P' PR; 0: a leading place
  if (f.rfind("S", 0) == 0) sign = 'S', f.erase(0, 1);
  auto cutEnd = [&f](const char *x) {
    const size_t n = std::strlen(x);
    if (f.size() < n || f.compare(f.size() - n, n, x) != 0) return false;
    f.erase(f.size() - n);
    return true;
  };
  if (!sign && cutEnd("MI")) sign = 'M';
  if (!sign && cutEnd("PR")) sign = 'P';
  if (!sign && cutEnd("S")) sign = 's';
  if (cutEnd("EEEE")) sci = true;
  // The digits part: 9, 0, groups and one point, with $ and B anywhere.
  std::string model; // '9', '0', ',' and '.' only
  for (char c : f) {
    if (c == '$' && !dollar)
      dollar = true;
    else if (c == 'B' && !blankZero)
      blankZero = true;
    else if (c == '9' || c == '0' || c == ',' || c == 'G')
      model.push_back(c == 'G' ? ',' : c);
    else if ((c == '.' || c == 'D') && model.find('.') == std::string::npos)
      model.push_back('.');
    else
      return ora::ErrNumberFormat;
  }
  const size_t point = std::min(model.find('.'), model.size());
  int intPlaces = 0, fracPlaces = 0;
  for (size_t i = 0; i < model.size(); ++i)
    if (model[i] == '9' || model[i] == '0') ++(i < point ? intPlaces : fracPlaces);
  if (model.find(',') > point && model.find(',') != std::string::npos)
    return ora::ErrNumberFormat; // a group after the point
  if (intPlaces + fracPlaces == 0 || (sci && (model.find(',') != std::string::npos)))
    return ora::ErrNumberFormat;
  dbc::Decimal value;
  if (dbc::decimalOfValue(v, value) != dbc::DecimalRead::Value) return ora::ErrInvalidNumber;
  const bool negative = value.negative();
  std::string body; // the digits part, one character per model character
  std::string exponent;
  if (sci) {
    // d.dddE+nn: one digit before the point.
    char b[64];
    std::snprintf(b, sizeof b, "%.*E", fracPlaces, std::fabs(value.toDouble()));
    std::string t = b;
    const size_t e = t.find('E');
    int ex = std::atoi(t.c_str() + e + 1);
    std::snprintf(b, sizeof b, "E%c%02d", ex < 0 ? '-' : '+', ex < 0 ? -ex : ex);
    exponent = b;
    t.erase(e);
    // One more place before the digits: an exponent may take three.
    body = std::string(static_cast<size_t>(std::max(intPlaces - 1, 0) + 1), ' ') + t;
    if (fracPlaces == 0 && point < model.size()) body += '.';
  } else {
    const std::string digits = value.rounded(fracPlaces).text(); // "-12.50", "0.5"
    const size_t dot = std::min(digits.find('.'), digits.size());
    std::string whole = digits.substr(negative ? 1 : 0, dot - (negative ? 1 : 0));
    if (whole == "0") whole.clear();
    const std::string frac = dot < digits.size() ? digits.substr(dot + 1) : std::string();
    if (static_cast<int>(whole.size()) > intPlaces) {
      *out = std::string(model.size() + (dollar ? 1 : 0) + (sign == 'P' ? 2 : 1), '#');
      return 0;
    }
    // Integer places from the left: the k-th is filled when the number
    // reaches it or a 0 of the model stands at or before it.
    const size_t firstZero = std::min(model.find('0'), point);
    int k = 0, from = intPlaces - static_cast<int>(whole.size());
    if (whole.empty() && fracPlaces == 0 && firstZero >= point) from = intPlaces - 1, whole = "0";
    bool filled = false;
    for (size_t i = 0; i < point; ++i) {
      if (model[i] == ',') {
        body += filled ? ',' : ' ';
        continue;
      }
      const bool zero = i >= firstZero;
      if (k >= from) {
        body += whole[static_cast<size_t>(k - from)];
        filled = true;
      } else if (zero) {
        body += '0';
        filled = true;
      } else {
        body += ' ';
      }
      ++k;
    }
    if (point < model.size()) body += '.';
    body += frac;
    if (fm) {
      // Trailing zeros of the fraction where the model has 9s.
      size_t end = body.size();
      for (size_t i = model.size(); i-- > point + 1 && model[i] == '9' && body[end - 1] == '0';)
        --end;
      body.erase(end);
    }
  }
  if (blankZero && value.isZero()) {
    *out = fm ? std::string() : std::string(body.size() + exponent.size() + 1, ' ');
    return 0;
  }
  body += exponent;
  // The sign and the dollar go before the first character shown.
  const size_t lead = std::min(body.find_first_not_of(' '), body.size());
  std::string pre = dollar ? "$" : "";
  std::string post;
  switch (sign) {
  case 0: pre = (negative ? "-" : (fm ? "" : " ")) + pre; break;
  case 'S': pre = (negative ? "-" : "+") + pre; break;
  case 's': post = negative ? "-" : "+"; break;
  case 'M': post = negative ? "-" : " "; break;
  case 'P':
    pre = (negative ? "<" : " ") + pre;
    post = negative ? ">" : " ";
    break;
  }
  std::string r = body.substr(0, lead) + pre + body.substr(lead) + post;
  if (fm) {
    r.erase(0, r.find_first_not_of(' '));
    r.erase(r.find_last_not_of(' ') + 1);
  }
  *out = r;
  return 0;
}

void FnToChar(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (NullFirst(ctx, argv)) return;
  std::string fmt = argc > 1 && !IsNull(argv[1]) ? Text(argv[1]) : std::string();
  if (OraIsNumber(argv[0])) {
    if (fmt.empty()) {
      ResultText(ctx, NumberText(argv[0]));
      return;
    }
    std::string out;
    if (int rc = FormatNumber(argv[0], fmt, &out)) {
      ResultError(ctx, rc);
      return;
    }
    ResultText(ctx, out);
    return;
  }
  std::string s = Text(argv[0]);
  DateParts p;
  if (!ParseDate(s, &p)) {
    if (fmt.empty()) {
      ResultText(ctx, s);
      return;
    }
    ResultError(ctx, ora::ErrInvalidNumber);
    return;
  }
  std::string out;
  if (!FormatDate(p, fmt.empty() ? "DD-MON-YY" : fmt, &out)) {
    ResultError(ctx, ora::ErrDateFormatUnknown);
    return;
  }
  ResultText(ctx, out);
}

void FnToDate(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (NullFirst(ctx, argv)) return;
  std::string s = Text(argv[0]);
  DateParts p;
  std::string fmt = argc > 1 && !IsNull(argv[1]) ? Text(argv[1]) : std::string("DD-MON-YY");
  int rc = ParseByFormat(s, fmt, &p);
  if (rc) {
    // A value that already is a stored date converts to itself.
    if (s.size() == 19 && ParseDate(s, &p)) {
      ResultText(ctx, DateText(p));
      return;
    }
    ResultError(ctx, rc);
    return;
  }
  ResultText(ctx, DateText(p));
}

// A DATE argument (the dialect's implicit conversion of text): read
// by the layer's own form "YYYY-MM-DD[ HH24:MI:SS]" (stored values, the
// agent's converted escapes) or the session's default format DD-MON-RR;
// anything else is the conversion's error, never a text compared as text.
// Returns 0 or that error.
int ReadDate(sqlite3_value *v, DateParts *p) {
  if (sqlite3_value_type(v) != SQLITE_TEXT) return ora::ErrInconsistentTypes; // a number or bytes
  std::string s = Text(v);
  if (ParseDate(s, p)) return 0;
  // The layer's form with a field out of range says which field.
  const bool own = s.size() >= 10 && s[4] == '-' && s[7] == '-';
  return ParseByFormat(
      s, own ? (s.size() > 10 ? "YYYY-MM-DD HH24:MI:SS" : "YYYY-MM-DD") : "DD-MON-RR", p);
}

void FnDateOf(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (NullFirst(ctx, argv)) return;
  // A date already in its stored form is its own result.
  if (sqlite3_value_type(argv[0]) == SQLITE_TEXT && sqlite3_value_bytes(argv[0]) == 19 &&
      IsStoredDate({reinterpret_cast<const char *>(sqlite3_value_text(argv[0])), 19})) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  DateParts p;
  if (int rc = ReadDate(argv[0], &p))
    ResultError(ctx, rc);
  else
    ResultText(ctx, DateText(p));
}

void FnChr(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (NullFirst(ctx, argv)) return;
  long long n = sqlite3_value_int64(argv[0]);
  char c = static_cast<char>(n & 0xff);
  sqlite3_result_text(ctx, &c, 1, SQLITE_TRANSIENT);
}

void FnAscii(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (NullFirst(ctx, argv)) return;
  std::string s = Text(argv[0]);
  sqlite3_result_int(ctx, static_cast<unsigned char>(s[0]));
}

void Pad(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool right) {
  if (IsNull(argv[0]) || IsNull(argv[1]) || (argc > 2 && IsNull(argv[2]))) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string s = Text(argv[0]);
  long long n = sqlite3_value_int64(argv[1]);
  std::string pad = argc > 2 ? Text(argv[2]) : std::string(" ");
  if (n <= 0 || n > 32767) {
    sqlite3_result_null(ctx);
    return;
  }
  size_t len = static_cast<size_t>(n);
  if (s.size() >= len) {
    ResultText(ctx, s.substr(0, len));
    return;
  }
  std::string fill;
  while (fill.size() < len - s.size()) fill += pad;
  fill.resize(len - s.size());
  ResultText(ctx, right ? s + fill : fill + s);
}
void FnRpad(sqlite3_context *ctx, int argc, sqlite3_value **argv) { Pad(ctx, argc, argv, true); }
// ora_charpad(v, n): a value bound for a CHAR(n) column, padded as the
// table's padding trigger would pad it once stored (text shorter than n
// bytes, through rpad), so that the trigger finds nothing left to do;
// anything else as it is, for the trigger to see after SQLite's conversion.
void FnCharPad(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_TEXT && sqlite3_value_type(argv[1]) == SQLITE_INTEGER &&
      sqlite3_value_bytes(argv[0]) < sqlite3_value_int64(argv[1])) {
    const long long n = sqlite3_value_int64(argv[1]);
    const unsigned char *text = sqlite3_value_text(argv[0]);
    const int have = sqlite3_value_bytes(argv[0]);
    if (argc == 2 && text && n <= 32767) {
      // Blanks behind the bytes, as rpad with its default pad writes them.
      char *out = static_cast<char *>(sqlite3_malloc64(static_cast<sqlite3_uint64>(n)));
      if (!out) {
        sqlite3_result_error_nomem(ctx);
        return;
      }
      std::memcpy(out, text, static_cast<size_t>(have));
      std::memset(out + have, ' ', static_cast<size_t>(n - have));
      sqlite3_result_text(ctx, out, static_cast<int>(n), sqlite3_free);
      return;
    }
    Pad(ctx, argc, argv, true);
    return;
  }
  sqlite3_result_value(ctx, argv[0]);
}
void FnLpad(sqlite3_context *ctx, int argc, sqlite3_value **argv) { Pad(ctx, argc, argv, false); }

void FnInstr(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  for (int i = 0; i < argc; ++i)
    if (IsNull(argv[i])) {
      sqlite3_result_null(ctx);
      return;
    }
  std::string s = Text(argv[0]), sub = Text(argv[1]);
  long long pos = argc > 2 ? sqlite3_value_int64(argv[2]) : 1;
  long long occ = argc > 3 ? sqlite3_value_int64(argv[3]) : 1;
  if (pos == 0 || occ < 1) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  long long n = static_cast<long long>(s.size());
  if (pos > 0) {
    size_t at = static_cast<size_t>(pos - 1);
    while (at <= s.size()) {
      size_t f = s.find(sub, at);
      if (f == std::string::npos) break;
      if (--occ == 0) {
        sqlite3_result_int64(ctx, static_cast<long long>(f) + 1);
        return;
      }
      at = f + 1;
    }
  } else {
    long long start = n + pos; // 0-based start of the backward search
    while (start >= 0) {
      size_t f = s.rfind(sub, static_cast<size_t>(start));
      if (f == std::string::npos) break;
      if (--occ == 0) {
        sqlite3_result_int64(ctx, static_cast<long long>(f) + 1);
        return;
      }
      start = static_cast<long long>(f) - 1;
    }
  }
  sqlite3_result_int(ctx, 0);
}

void FnSubstr(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  for (int i = 0; i < argc; ++i)
    if (IsNull(argv[i])) {
      sqlite3_result_null(ctx);
      return;
    }
  std::string s = Text(argv[0]);
  long long n = static_cast<long long>(s.size());
  long long pos = static_cast<long long>(std::trunc(sqlite3_value_double(argv[1])));
  if (pos == 0) pos = 1;
  if (pos < 0) pos = n + pos + 1;
  if (pos < 1 || pos > n) {
    sqlite3_result_null(ctx);
    return;
  }
  long long len = n - pos + 1;
  if (argc > 2) {
    long long l = static_cast<long long>(std::trunc(sqlite3_value_double(argv[2])));
    if (l < 1) {
      sqlite3_result_null(ctx);
      return;
    }
    if (l < len) len = l;
  }
  ResultText(ctx, s.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(len)));
}

void FnReplace(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (NullFirst(ctx, argv)) return;
  std::string s = Text(argv[0]);
  if (IsNull(argv[1])) {
    ResultText(ctx, s);
    return;
  }
  std::string from = Text(argv[1]);
  std::string to = argc > 2 && !IsNull(argv[2]) ? Text(argv[2]) : std::string();
  std::string r;
  size_t at = 0;
  for (;;) {
    size_t f = s.find(from, at);
    if (f == std::string::npos) break;
    if (!Fits(ctx, r.size() + (f - at) + to.size() + (s.size() - f - from.size()))) return;
    r.append(s, at, f - at);
    r += to;
    at = f + from.size();
  }
  r.append(s, at, std::string::npos);
  ResultText(ctx, r);
}

// Whether number v has no more than places digits after the point (places
// >= 0), so that rounding or cutting it there gives v itself: an integer,
// or a finite non-zero double equal to some m / 10^places (with |m| below
// 2^53, the division exact but for its one rounding): then the shortest
// decimal text of v, which the rounding reads, has no more digits after
// the point either. The write checks of every numeric column ask this of
// each value stored.
bool WithinPlaces(sqlite3_value *v, int places) {
  if (places < 0) return false;
  if (sqlite3_value_type(v) == SQLITE_INTEGER) return true;
  static constexpr double Scale[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (sqlite3_value_type(v) != SQLITE_FLOAT || places >= static_cast<int>(std::size(Scale)))
    return false;
  double d = sqlite3_value_double(v);
  if (d == 0 || !std::isfinite(d)) return false; // -0 reads as 0
  double m = std::nearbyint(d * Scale[places]);
  return std::fabs(m) < 0x1p53 && m / Scale[places] == d;
}

// ROUND and TRUNC: a DATE to the unit its format names (the day when none
// is given); a number to places digits after the point (a fraction of
// places cut off), before it for negative places: ROUND(1234.5678, -2) is
// 1200.
void RoundOrTrunc(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool round) {
  // A number already within an integer count of places is its own result.
  const int type = sqlite3_value_type(argv[0]);
  if ((type == SQLITE_INTEGER || type == SQLITE_FLOAT) &&
      (argc == 1 || sqlite3_value_type(argv[1]) == SQLITE_INTEGER)) {
    const long long places = argc > 1 ? sqlite3_value_int64(argv[1]) : 0;
    if (places >= 0 && places <= 64 && WithinPlaces(argv[0], static_cast<int>(places))) {
      sqlite3_result_value(ctx, argv[0]);
      return;
    }
  }
  if (NullFirst(ctx, argv)) return;
  if (argc > 1 && IsNull(argv[1])) {
    sqlite3_result_null(ctx);
    return;
  }
  DateParts p;
  if (sqlite3_value_type(argv[0]) == SQLITE_TEXT && ParseDate(Text(argv[0]), &p)) {
    if (int rc = RoundDate(&p, argc > 1 ? Text(argv[1]) : std::string("DD"), round)) {
      ResultError(ctx, rc);
      return;
    }
    ResultText(ctx, DateText(p));
    return;
  }
  bool is_int;
  long long iv = 0;
  double dv = 0;
  if (!Number(ctx, argv[0], &is_int, &iv, &dv)) return;
  double places = 0;
  if (argc > 1) {
    long long piv = 0;
    if (!Number(ctx, argv[1], &is_int, &piv, &places)) return;
  }
  places = std::trunc(std::fmin(std::fmax(places, -64), 64));
  if (WithinPlaces(argv[0], static_cast<int>(places))) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  if (!dbc::resultRounded(ctx, argv[0], static_cast<int>(places),
                          round ? dbc::Decimal::Round::HalfAway : dbc::Decimal::Round::Truncate))
    ResultError(ctx, ora::ErrInvalidNumber);
}
void FnRound(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  RoundOrTrunc(ctx, argc, argv, true);
}
void FnTrunc(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  RoundOrTrunc(ctx, argc, argv, false);
}

void Extreme(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool greatest) {
  int best = 0;
  for (int i = 0; i < argc; ++i)
    if (IsNull(argv[i])) {
      sqlite3_result_null(ctx);
      return;
    }
  for (int i = 1; i < argc; ++i) {
    int cmp;
    std::string a, b;
    if (OraIsNumber(argv[i]) && OraIsNumber(argv[best]) &&
        dbc::keyOfValue(argv[i], a) == dbc::KeyRead::Key &&
        dbc::keyOfValue(argv[best], b) == dbc::KeyRead::Key) {
      // The stored forms order as the values.
      cmp = a.compare(b);
    } else {
      cmp = Text(argv[i]).compare(Text(argv[best]));
    }
    if (greatest ? cmp > 0 : cmp < 0) best = i;
  }
  sqlite3_result_value(ctx, argv[best]);
}
void FnGreatest(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  Extreme(ctx, argc, argv, true);
}
void FnLeast(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  Extreme(ctx, argc, argv, false);
}

void FnInitcap(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (NullFirst(ctx, argv)) return;
  std::string s = Text(argv[0]);
  bool start = true;
  for (char &c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) {
      c = start ? AsciiUpper(c) : AsciiLower(c);
      start = false;
    } else {
      start = true;
    }
  }
  ResultText(ctx, s);
}

void FnSysdate(sqlite3_context *ctx, int, sqlite3_value **) { ResultText(ctx, DateText(Now())); }

void FnUser(sqlite3_context *ctx, int, sqlite3_value **) { ResultText(ctx, Session(ctx)->user); }

void FnUid(sqlite3_context *ctx, int, sqlite3_value **) {
  sqlite3_result_int64(ctx, Session(ctx)->uid);
}

void FnRowid(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_INTEGER) {
    sqlite3_result_null(ctx);
    return;
  }
  ResultText(ctx, OraRowidText(sqlite3_value_int64(argv[0])));
}

// ora_rownum(n, row ids...): the row limit of a block that numbers its rows
// before sorting or grouping them.  Counts its calls in one run of the
// statement (the count is kept with the constant n, which SQLite drops when
// the statement is reset) and is true for the first n.  The row ids tie the
// call to every table of the join, so SQLite makes it for each joined row.
void FnRownum(sqlite3_context *ctx, int, sqlite3_value **argv) {
  auto *count = static_cast<long long *>(sqlite3_get_auxdata(ctx, 0));
  if (!count) {
    sqlite3_set_auxdata(ctx, 0, new long long(0),
                        [](void *p) { delete static_cast<long long *>(p); });
    count = static_cast<long long *>(sqlite3_get_auxdata(ctx, 0));
    if (!count) {
      sqlite3_result_error_nomem(ctx);
      return;
    }
  }
  sqlite3_result_int(ctx, ++*count <= sqlite3_value_int64(argv[0]));
}

// ora_rownum_limit(op, v, ...): the row limit of a block whose ROWNUM
// tests ("ROWNUM op v", op a text) compare with bound values, the least
// of them: a test against NULL passes no row; every row passing, more than
// any table holds.
void FnRownumLimit(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  long long limit = std::numeric_limits<long long>::max();
  for (int k = 0; k + 1 < argc; k += 2) {
    if (IsNull(argv[k + 1])) {
      limit = 0;
      continue;
    }
    bool is_int;
    long long iv;
    double dv;
    if (!Number(ctx, argv[k + 1], &is_int, &iv, &dv)) return;
    const long long l = RownumLimitOf(Text(argv[k]), dv);
    if (l >= 0) limit = std::min(limit, l);
  }
  sqlite3_result_int64(ctx, limit);
}

// ora_nz and ora_q: the division of views stored before quotients were
// computed exactly (ora_prod); a view made since never calls them. The
// divisor guard gives the divisor as a real, an error for zero.
void FnDivisor(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (NullFirst(ctx, argv)) return;
  bool is_int;
  long long iv = 0;
  double dv = 0;
  if (!Number(ctx, argv[0], &is_int, &iv, &dv)) return;
  if (dv == 0) {
    ResultError(ctx, ora::ErrDivideByZero);
    return;
  }
  sqlite3_result_double(ctx, dv);
}

// Result of a division: integral values as integers, so that 10/2 prints 5.
void FnQuotient(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  double d = sqlite3_value_double(argv[0]);
  ResultNumber(ctx, false, 0, d);
}

// The month arithmetic of ADD_MONTHS, MONTHS_BETWEEN, LAST_DAY and
// NEXT_DAY: every one keeps the time of day of its date.

int LastDayOf(int y, int mo) {
  int ny = mo == 12 ? y + 1 : y, nm = mo == 12 ? 1 : mo + 1;
  return static_cast<int>(DaysFromCivil(ny, nm, 1) - DaysFromCivil(y, mo, 1));
}

// The DATE argument i, or false with the error set (or NULL, when it is).
bool DateArgument(sqlite3_context *ctx, sqlite3_value *v, DateParts *p) {
  if (IsNull(v)) {
    sqlite3_result_null(ctx);
    return false;
  }
  if (int rc = ReadDate(v, p)) {
    ResultError(ctx, rc);
    return false;
  }
  return true;
}

void ResultDate(sqlite3_context *ctx, const DateParts &p) {
  if (p.y < 1 || p.y > 9999)
    ResultError(ctx, ora::ErrBadYear);
  else
    ResultText(ctx, DateText(p));
}

// ADD_MONTHS(d, n): n (its integer part) months on; the last day of a
// month, and a day the new month lacks, become the new month's last day.
void FnAddMonths(sqlite3_context *ctx, int, sqlite3_value **argv) {
  DateParts p;
  if (!DateArgument(ctx, argv[0], &p)) return;
  if (IsNull(argv[1])) return sqlite3_result_null(ctx);
  bool is_int;
  long long iv = 0;
  double dv = 0;
  if (!Number(ctx, argv[1], &is_int, &iv, &dv)) return;
  double n = is_int ? static_cast<double>(iv) : std::trunc(dv);
  double total = p.y * 12.0 + (p.mo - 1) + n;
  if (total < 12 || total >= 10000 * 12.0) return ResultError(ctx, ora::ErrBadYear);
  long long t = static_cast<long long>(total);
  const bool last = p.d == LastDayOf(p.y, p.mo);
  p.y = static_cast<int>(t / 12);
  p.mo = static_cast<int>(t % 12) + 1;
  const int days = LastDayOf(p.y, p.mo);
  if (last || p.d > days) p.d = days;
  ResultDate(ctx, p);
}

// MONTHS_BETWEEN(d1, d2): whole months when the days of the month are the
// same or both are last days, else the rest counted in months of 31 days,
// times of day included.
void FnMonthsBetween(sqlite3_context *ctx, int, sqlite3_value **argv) {
  DateParts a, b;
  if (!DateArgument(ctx, argv[0], &a) || !DateArgument(ctx, argv[1], &b)) return;
  long long months = (a.y - b.y) * 12LL + (a.mo - b.mo);
  dbc::Decimal r = dbc::Decimal::fromInt(months);
  if (a.d != b.d && !(a.d == LastDayOf(a.y, a.mo) && b.d == LastDayOf(b.y, b.mo))) {
    long long secs =
        (a.d - b.d) * 86400LL + (a.h - b.h) * 3600LL + (a.mi - b.mi) * 60LL + (a.s - b.s);
    r = r + OraQuotient(dbc::Decimal::fromInt(secs), dbc::Decimal::fromInt(31 * 86400));
  }
  OraResultDecimal(ctx, r);
}

void FnLastDay(sqlite3_context *ctx, int, sqlite3_value **argv) {
  DateParts p;
  if (!DateArgument(ctx, argv[0], &p)) return;
  p.d = LastDayOf(p.y, p.mo);
  ResultDate(ctx, p);
}

// NEXT_DAY(d, day): the first such weekday after d; the day named in full
// or by its first three letters, case-blind.
void FnNextDay(sqlite3_context *ctx, int, sqlite3_value **argv) {
  DateParts p;
  if (!DateArgument(ctx, argv[0], &p)) return;
  if (IsNull(argv[1])) return sqlite3_result_null(ctx);
  static const char *const kDays[] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                      "THURSDAY", "FRIDAY", "SATURDAY"};
  std::string name = AsciiUpper(Text(argv[1]));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  int want = -1;
  for (int k = 0; k < 7; ++k)
    if (name == kDays[k] || (name.size() == 3 && std::strncmp(kDays[k], name.c_str(), 3) == 0))
      want = k;
  if (want < 0) return ResultError(ctx, ora::ErrBadWeekday);
  long long days = DaysFromCivil(p.y, p.mo, p.d);
  int weekday = static_cast<int>(((days + 4) % 7 + 7) % 7); // 1970-01-01 was a Thursday
  int ahead = (want - weekday + 7) % 7;
  DateParts q = CivilFromDays(days + (ahead ? ahead : 7));
  q.h = p.h, q.mi = p.mi, q.s = p.s;
  ResultDate(ctx, q);
}

// The characters of a UTF-8 text, one string each.
std::vector<std::string> Characters(const std::string &s) {
  std::vector<std::string> r;
  for (size_t i = 0; i < s.size();) {
    size_t n = 1;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    r.push_back(s.substr(i, n));
    i += n;
  }
  return r;
}

// TRANSLATE(s, from, to): each character of from becomes the one at its
// place in to, or goes when to is shorter; NULL when any argument is.
void FnTranslate(sqlite3_context *ctx, int, sqlite3_value **argv) {
  for (int i = 0; i < 3; ++i)
    if (IsNull(argv[i])) return sqlite3_result_null(ctx);
  std::vector<std::string> from = Characters(Text(argv[1])), to = Characters(Text(argv[2]));
  std::string r;
  for (const std::string &ch : Characters(Text(argv[0]))) {
    auto at = std::find(from.begin(), from.end(), ch);
    if (at == from.end())
      r += ch;
    else if (static_cast<size_t>(at - from.begin()) < to.size())
      r += to[static_cast<size_t>(at - from.begin())];
  }
  ResultText(ctx, r);
}

// The dialect's functions: registered on every connection, and the
// registered part of the layer's allow-list.
// ora_viewcheck(shown): nothing when the row just written is one its view
// WITH CHECK OPTION shows (shown is 1), ORA-01402 otherwise.
void FnViewCheck(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (sqlite3_value_int(argv[0]) == 1) return sqlite3_result_null(ctx);
  sqlite3_result_error(ctx, ora::errorMessage(ora::ErrViewCheck).c_str(), -1);
}

const dbc::SqlFunction Functions[] = {
    {"decode", -1, FnDecode, true},
    {"nvl", 2, FnNvl, true},
    {"nvl2", 3, FnNvl2, true},
    {"concat", 2, FnConcat, true},
    {"ora_cat", -1, FnConcat, true},
    {"to_char", 1, FnToChar, true},
    {"to_char", 2, FnToChar, true},
    {"to_date", 1, FnToDate, false},
    {"to_date", 2, FnToDate, false},
    {"chr", 1, FnChr, true},
    {"ascii", 1, FnAscii, true},
    // The layer's triggers pad CHAR values with it.
    {"rpad", 2, FnRpad, true, dbc::SqlFunction::Schema},
    {"rpad", 3, FnRpad, true},
    {"ora_charpad", 2, FnCharPad, true},
    {"lpad", 2, FnLpad, true},
    {"lpad", 3, FnLpad, true},
    {"instr", 2, FnInstr, true},
    {"instr", 3, FnInstr, true},
    {"instr", 4, FnInstr, true},
    {"substr", 2, FnSubstr, true},
    {"substr", 3, FnSubstr, true},
    {"replace", 2, FnReplace, true},
    {"replace", 3, FnReplace, true},
    // The layer's triggers round NUMBER(p,s) values with it.
    {"round", 1, FnRound, true, dbc::SqlFunction::Schema},
    {"round", 2, FnRound, true, dbc::SqlFunction::Schema},
    {"trunc", 1, FnTrunc, true},
    {"trunc", 2, FnTrunc, true},
    {"greatest", -1, FnGreatest, true},
    {"least", -1, FnLeast, true},
    {"initcap", 1, FnInitcap, true},
    {"add_months", 2, FnAddMonths, true},
    {"months_between", 2, FnMonthsBetween, true},
    {"last_day", 1, FnLastDay, true},
    {"next_day", 2, FnNextDay, true},
    {"translate", 3, FnTranslate, true},
    {"ora_sysdate", 0, FnSysdate, false},
    // The dictionary's views read the session's user.
    {"ora_user", 0, FnUser, false, dbc::SqlFunction::Schema},
    {"ora_uid", 0, FnUid, false, dbc::SqlFunction::Schema},
    {"ora_rowid", 1, FnRowid, true},
    {"ora_rownum", -1, FnRownum, false},
    {"ora_rownum_limit", -1, FnRownumLimit, true},
    {"ora_nz", 1, FnDivisor, true},
    {"ora_q", 1, FnQuotient, true},
    {"ora_date", 1, FnDateOf, false},
    {"ora_call", -1, FnCall, false},
    {"ora_fcall", -1, FnCall, false},
    {"ora_nextval", 2, FnNextval, false},
    {"ora_currval", 2, FnCurrval, false},
    {"ora_seqlast", 1, FnSeqLast, false, dbc::SqlFunction::Schema},
    {"ora_viewcheck", 1, FnViewCheck, false},
};

} // namespace

int RegisterFunctions(sqlite3 *db, OraSession *session) {
  static const std::string manyRows = ora::errorMessage(ora::ErrSingleRowMany);
  if (int rc = dbc::registerFunctions(db, Functions, session)) return rc;
  if (int rc = RegisterNumberFunctions(db, session)) return rc;
  return dbc::registerSingleRow(db, SingleRowFunction, manyRows.c_str());
}

} // namespace oradict

dbc::SqlFunctions OraFunctions() { return oradict::Functions; }

bool OraDateText(std::string_view stored, std::string *out) {
  oradict::DateParts p;
  return oradict::ParseDate(std::string(stored), &p) && oradict::FormatDate(p, "DD-MON-YY", out);
}
