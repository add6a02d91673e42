// The dialect's string functions: lengths, trimming, substrings, search,
// repetition, soundex's difference and str(), by characters of UTF-8 text
// where the server counts characters. A character result the server would
// give as an empty string is NULL.
#include "dialect.h"
#include "fnargs.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace ct {

namespace {

// char_length(x): the characters of a text, the bytes of a binary value.
void charLengthFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  // SQL NULL gives NULL before any counting, so an empty text gives 0, not NULL.
  sqlite3_value *v = argv[0];
  if (isNull(v)) return sqlite3_result_null(ctx);
  if (sqlite3_value_type(v) == SQLITE_BLOB) return sqlite3_result_int(ctx, sqlite3_value_bytes(v));
  std::string t = textArg(v);
  int64_t n = 0;
  // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), so each character counts
  // once. For example, "é" is the two bytes 0xC3 0xA9, and only 0xC3 counts, giving 1.
  for (char c : t) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  sqlite3_result_int64(ctx, n);
}

// tsql_cat(a, b): a + b of strings; NULL only when both are.
void catFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  // Only when both sides are NULL is the result NULL; a single NULL side is read through textArg
  // like any other argument.
  if (isNull(argv[0]) && isNull(argv[1])) return sqlite3_result_null(ctx);
  std::string t = textArg(argv[0]) + textArg(argv[1]);
  // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because t is destroyed on
  // return.
  sqlite3_result_text(ctx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

// A character result: NULL when empty, as the server gives no empty string.
void resultChars(sqlite3_context *ctx, const std::string &s) {
  // Each character result of these functions ends here, so ltrim('   '), replicate('x', 0) and
  // left('ab', 0) all give NULL.
  if (s.empty()) return sqlite3_result_null(ctx);
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// ltrim(x) and rtrim(x): without leading or trailing blanks.
void trimFn(sqlite3_context *ctx, sqlite3_value **argv, bool right) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  std::string t = textArg(argv[0]);
  // For an all-blank text, find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is
  // erased; find_first_not_of's npos is clamped to the size for the same effect. For example, "ab
  // " keeps "ab".
  if (right)
    t.erase(t.find_last_not_of(' ') + 1);
  else
    t.erase(0, std::min(t.find_first_not_of(' '), t.size()));
  resultChars(ctx, t);
}
void ltrimFn(sqlite3_context *ctx, int, sqlite3_value **argv) { trimFn(ctx, argv, false); }
void rtrimFn(sqlite3_context *ctx, int, sqlite3_value **argv) { trimFn(ctx, argv, true); }

// substring(x, start, length): by characters of a text, bytes of a binary
// value; a start before the first counts against the length.
void substringFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (isNull(argv[0]) || isNull(argv[1]) || isNull(argv[2])) return sqlite3_result_null(ctx);
  // A start below 1 uses up part of the length. For substring('abcdef', -1, 4), len = 4 + (-1 - 1)
  // = 2 and start = 1, giving "ab".
  int64_t start = sqlite3_value_int64(argv[1]), len = sqlite3_value_int64(argv[2]);
  if (start < 1) {
    len += start - 1;
    start = 1;
  }
  bool blob = sqlite3_value_type(argv[0]) == SQLITE_BLOB;
  std::string s;
  if (blob) {
    const char *p = static_cast<const char *>(sqlite3_value_blob(argv[0]));
    s.assign(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(argv[0])));
  } else {
    s = textArg(argv[0]);
  }
  // Byte offset of each character's first byte; for a binary value every byte is its own start.
  std::vector<size_t> starts;
  for (size_t i = 0; i < s.size(); i++)
    if (blob || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
  int64_t chars = static_cast<int64_t>(starts.size());
  // A length of zero or less, including one used up by the start adjustment, or a start past the
  // last character gives NULL, for binary values too.
  if (len <= 0 || start > chars) return sqlite3_result_null(ctx);
  // end is the index of the first character not taken, clamped so an overlong length stops at the
  // end. For 'héllo', start 2, length 2: starts = {0,1,3,4,5}, from = 1, to = starts[3] = 4,
  // giving "él".
  int64_t end = std::min(chars, start - 1 + len);
  size_t from = starts[static_cast<size_t>(start - 1)];
  size_t to = end == chars ? s.size() : starts[static_cast<size_t>(end)];
  if (blob)
    return sqlite3_result_blob(ctx, s.data() + from, static_cast<int>(to - from), SQLITE_TRANSIENT);
  resultChars(ctx, s.substr(from, to - from));
}

// replace(x, from, to): every from in x replaced by to.
void replaceFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  // The replacement argument is not checked for NULL; it is read through textArg.
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  std::string s = textArg(argv[0]), from = textArg(argv[1]), to = textArg(argv[2]);
  // An empty search text would match everywhere, so s is left as it is. Each search resumes after
  // the inserted text, so replace('aa', 'a', 'ab') gives "abab" rather than looping.
  if (!from.empty())
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
  resultChars(ctx, s);
}

// reverse(x): the characters (or bytes) in reverse order.
void reverseFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  sqlite3_value *v = argv[0];
  if (isNull(v)) return sqlite3_result_null(ctx);
  // Binary values are reversed byte by byte; only text is walked by characters.
  if (sqlite3_value_type(v) == SQLITE_BLOB) {
    const char *p = static_cast<const char *>(sqlite3_value_blob(v));
    std::string b(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v)));
    std::reverse(b.begin(), b.end());
    return sqlite3_result_blob(ctx, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
  }
  std::string t = textArg(v), out;
  // Whole UTF-8 characters, last first.
  for (size_t end = t.size(); end > 0;) {
    // Steps back over continuation bytes to the lead byte, so a multi-byte character keeps its
    // inner byte order: "aé" gives "éa".
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(t[start]) & 0xc0) == 0x80) start--;
    out.append(t, start, end - start);
    end = start;
  }
  resultChars(ctx, out);
}

// ascii(x) gives the first byte as 0..255, which for text starting with a multi-byte character is
// its lead byte alone; an empty text gives NULL.
void asciiFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  std::string s = textArg(argv[0]);
  if (s.empty()) return sqlite3_result_null(ctx);
  sqlite3_result_int(ctx, static_cast<unsigned char>(s[0]));
}

// str(number [, length [, decimals]]): right-aligned in length characters
// (10 by default), "*" filled when it does not fit.
void strFn(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  int len = argc > 1 ? sqlite3_value_int(argv[1]) : 10;
  int dec = argc > 2 ? sqlite3_value_int(argv[2]) : 0;
  // Length outside 1..1024 or decimals outside 0..16 gives NULL rather than a clamped value.
  if (len < 1 || len > 1024 || dec < 0 || dec > 16) return sqlite3_result_null(ctx);
  char buf[400];
  // Any argument is first formatted from its double value, fixed-point with dec decimals.
  std::snprintf(buf, sizeof buf, "%.*f", dec, sqlite3_value_double(argv[0]));
  std::string s = buf;
  // Money and numeric values digit for digit.
  if (std::optional<dbc::Decimal> d =
          sqlite3_value_type(argv[0]) == SQLITE_BLOB ? decimalOf(argv[0]) : std::nullopt)
    s = d->rounded(dec).text();
  // str(123.456, 6, 2) gives "123.46" exactly. str(123.456, 5, 2) gives "*****". str(7) gives nine
  // spaces then "7".
  if (static_cast<int>(s.size()) > len)
    s.assign(static_cast<size_t>(len), '*');
  else
    s.insert(0, static_cast<size_t>(len) - s.size(), ' ');
  sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// datalength(x [, size]): the bytes of x; size, when the rewriting knows
// the bytes the server stores a number or date in.
void datalengthFn(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  // With a second argument, that argument is returned unchanged; of x, only whether it is NULL
  // matters.
  if (argc == 2) return sqlite3_result_value(ctx, argv[1]);
  // For a number, sqlite3_value_bytes counts its text form, so 12345 gives 5; for text it counts
  // UTF-8 bytes.
  sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
}

// charindex(a, b) is the 1-based byte offset of the first a in b, or 0 when a is absent or empty.
// For example, 'c' in 'éc' gives 3.
void charindexFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  std::string a = textArg(argv[0]), b = textArg(argv[1]);
  size_t p = a.empty() ? std::string::npos : b.find(a);
  sqlite3_result_int64(ctx, p == std::string::npos ? 0 : static_cast<int64_t>(p) + 1);
}

// A negative count gives NULL. A total above dbc::MaxValueLength raises SQLite's too-big error
// before anything is allocated.
void resultRepeat(sqlite3_context *ctx, const std::string &unit, int64_t n) {
  if (n < 0) return sqlite3_result_null(ctx);
  if (unit.size() * static_cast<size_t>(n) > static_cast<size_t>(dbc::MaxValueLength))
    return sqlite3_result_error_toobig(ctx);
  std::string s;
  s.reserve(unit.size() * static_cast<size_t>(n));
  for (int64_t i = 0; i < n; i++) s += unit;
  resultChars(ctx, s);
}

void replicateFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  resultRepeat(ctx, textArg(argv[0]), sqlite3_value_int64(argv[1]));
}

// space(n) is replicate(' ', n): space(3) gives three blanks and space(0) gives NULL.
void spaceFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  resultRepeat(ctx, " ", sqlite3_value_int64(argv[0]));
}

// Works in bytes: start must fall within s's byte length. A len running past the end is cut to the
// rest by std::string::replace. For example, stuff('abcdef', 2, 3, 'XY') gives "aXYef".
void stuffFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (isNull(argv[0]) || isNull(argv[1]) || isNull(argv[2])) return sqlite3_result_null(ctx);
  std::string s = textArg(argv[0]);
  int64_t start = sqlite3_value_int64(argv[1]), len = sqlite3_value_int64(argv[2]);
  if (start < 1 || start > static_cast<int64_t>(s.size()) || len < 0)
    return sqlite3_result_null(ctx);
  s.replace(static_cast<size_t>(start - 1), static_cast<size_t>(len), textArg(argv[3]));
  resultChars(ctx, s);
}

// Keeps the first letter uppercased, then adds codes of later letters, skipping code '0' and a
// code equal to the previous letter's. Non-letters are passed over without touching last. A text
// with no letters, such as "123", gives "?000".
std::string soundexOf(const std::string &s) {
  static const char codes[] = "01230120022455012623010202";
  std::string out;
  char last = 0;
  for (char c : s) {
    if (!std::isalpha(static_cast<unsigned char>(c))) continue;
    char u = AsciiUpper(c);
    char code = codes[u - 'A'];
    if (out.empty())
      out += u;
    else if (code != '0' && code != last)
      out += code;
    // last is updated for the first letter and for '0' codes too, so a code separated from an
    // equal one by a '0'-coded letter is added again.
    last = code;
    if (out.size() == 4) break;
  }
  if (out.empty()) return "?000";
  out.resize(4, '0');
  return out;
}

void differenceFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  std::string a = soundexOf(textArg(argv[0])), b = soundexOf(textArg(argv[1]));
  int same = 0;
  // The result is the count of matching positions, 0..4; two letterless texts ("?000" each) give
  // 4.
  for (int i = 0; i < 4; i++) same += a[static_cast<size_t>(i)] == b[static_cast<size_t>(i)];
  sqlite3_result_int(ctx, same);
}

// right(s, n) and left(s, n), by characters of UTF-8 text.
void sideFn(sqlite3_context *ctx, sqlite3_value **argv, bool right) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  std::string s = textArg(argv[0]);
  int64_t n = sqlite3_value_int64(argv[1]);
  if (n < 0) return sqlite3_result_null(ctx);
  std::vector<size_t> starts;
  for (size_t i = 0; i < s.size(); i++)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
  size_t chars = starts.size();
  // For 'héllo', starts = {0,1,3,4,5}: left(s, 2) takes substr(0, starts[2] = 3) = "hé", and
  // right(s, 2) takes from starts[3] = 4, giving "lo". An n above the character count takes the
  // whole text.
  size_t take = static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(chars)));
  // (right(s, 0) takes nothing: no start to read.)
  std::string out = right ? s.substr(take == chars ? 0
                                     : take == 0   ? s.size()
                                                   : starts[chars - take])
                          : s.substr(0, take == chars ? s.size() : starts[take]);
  resultChars(ctx, out);
}
void rightFn(sqlite3_context *ctx, int, sqlite3_value **argv) { sideFn(ctx, argv, true); }
void leftFn(sqlite3_context *ctx, int, sqlite3_value **argv) { sideFn(ctx, argv, false); }

// str and datalength have one entry per argument count, each bound to the same function, which
// reads argc.
const dbc::SqlFunction Functions[] = {
    {"char_length", 1, charLengthFn, true},
    {"reverse", 1, reverseFn, true},
    {"ltrim", 1, ltrimFn, true},
    {"rtrim", 1, rtrimFn, true},
    {"substring", 3, substringFn, true},
    {"replace", 3, replaceFn, true},
    {"tsql_cat", 2, catFn, true},
    {"ascii", 1, asciiFn, true},
    {"str", 1, strFn, true},
    {"str", 2, strFn, true},
    {"str", 3, strFn, true},
    {"datalength", 1, datalengthFn, true},
    {"datalength", 2, datalengthFn, true},
    {"charindex", 2, charindexFn, true},
    {"replicate", 2, replicateFn, true},
    {"space", 1, spaceFn, true},
    {"stuff", 4, stuffFn, true},
    {"difference", 2, differenceFn, true},
    {"right", 2, rightFn, true},
    {"left", 2, leftFn, true},
};

} // namespace

// The table has static storage duration, so it outlives this call.
dbc::SqlFunctions stringFunctions() { return Functions; }

} // namespace ct
