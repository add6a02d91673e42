// The text of a date read as DBDATE says: the order of month, day and
// year, the year's digits and the separator (default "MDY4/"). Input may
// use any of the separators / - . or none; a year of one or two digits
// takes its century from DBCENTURY (R, the present one, by default).
#include "dates.h"
#include "esqlsession.h"

#include <cctype>
#include <cstdlib>
#include <ctime>

namespace esql {

namespace {

// The order of the fields (the year's digits and the separator DBDATE
// names matter to output only: input takes any of them).
struct DateFormat {
  char order[3] = {'M', 'D', 'Y'};
};

DateFormat dateFormat() {
  DateFormat f;
  const char *env = std::getenv("DBDATE");
  if (!env) return f;
  DateFormat g;
  int n = 0;
  bool seen[3] = {false, false, false};
  for (const char *p = env; *p && n < 3; p++) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    int slot = c == 'M' ? 0 : c == 'D' ? 1 : c == 'Y' ? 2 : -1;
    if (slot < 0 || seen[slot]) continue;
    seen[slot] = true;
    g.order[n++] = c;
  }
  return n == 3 ? g : f;
}

int currentYear() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_year + 1900;
}

} // namespace

int expandYear(int y) {
  const char *env = std::getenv("DBCENTURY");
  char rule = env && *env ? static_cast<char>(std::toupper(static_cast<unsigned char>(*env))) : 'R';
  int now = currentYear(), base = now / 100 * 100;
  int same = base + y, before = same - 100, after = same + 100;
  switch (rule) {
  case 'P': return same <= now ? same : before;
  case 'F': return same >= now ? same : after;
  case 'C': {
    int best = same;
    for (int c : {before, after})
      if (std::abs(c - now) < std::abs(best - now)) best = c;
    return best;
  }
  default: return same;
  }
}

namespace {

bool isSeparator(char c) { return c == '/' || c == '-' || c == '.'; }

} // namespace

int dateFromText(std::string_view text, int32_t &day) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  DateFormat f = dateFormat();
  std::string_view fields[3];
  int n = 0;
  bool separated = false;
  for (char c : text)
    if (isSeparator(c)) separated = true;
  if (separated) {
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); i++) {
      if (i < text.size() && !isSeparator(text[i])) continue;
      if (n == 3) return ErrDateConversion;
      fields[n++] = text.substr(start, i - start);
      start = i + 1;
    }
    if (n != 3) return ErrDateConversion;
  } else {
    // Without separators each field has its width: two digits for month
    // and day, the year two or four.
    size_t yw = text.size() == 8 ? 4 : text.size() == 6 ? 2 : 0;
    if (yw == 0) return ErrDateConversion;
    size_t at = 0;
    for (int i = 0; i < 3; i++) {
      size_t w = f.order[i] == 'Y' ? yw : 2;
      fields[i] = text.substr(at, w);
      at += w;
    }
  }
  int value[3] = {0, 0, 0};
  for (int i = 0; i < 3; i++) {
    if (fields[i].empty() || fields[i].size() > 4) return ErrDateConversion;
    for (char c : fields[i])
      if (!std::isdigit(static_cast<unsigned char>(c))) return ErrDateConversion;
    value[i] = std::atoi(std::string(fields[i]).c_str());
  }
  int m = 0, d = 0, y = 0;
  for (int i = 0; i < 3; i++) {
    if (f.order[i] == 'M') m = value[i];
    if (f.order[i] == 'D') d = value[i];
    if (f.order[i] == 'Y') {
      y = fields[i].size() <= 2 ? expandYear(value[i]) : value[i];
      if (fields[i].size() > 2 && value[i] == 0) return ErrBadYear;
    }
  }
  int16_t mdy[3] = {static_cast<int16_t>(m), static_cast<int16_t>(d), static_cast<int16_t>(y)};
  return rmdyjul(mdy, &day);
}

int dateOfLiteral(std::string_view literal, int32_t &day, std::string &body) {
  body.clear();
  for (size_t i = 1; i + 1 < literal.size(); i++) {
    body += literal[i];
    if (literal[i] == literal.front() && i + 2 < literal.size()) i++;
  }
  return dateOfText(body, day);
}

int dateOfText(std::string_view text, int32_t &day) {
  int rc = dateFromText(text, day);
  if (rc == 0) return 0;
  // "yyyy-mm-dd[ hh:mm...]", a DATETIME's text, is the day it names.
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  auto digits = [&](size_t at, size_t n) {
    if (at + n > text.size()) return -1;
    int v = 0;
    for (size_t i = at; i < at + n; i++) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
  if (y < 0 || m < 0 || d < 0 || text[4] != '-' || text[7] != '-' ||
      (text.size() > 10 && text[10] != ' '))
    return rc;
  int16_t mdy[3] = {static_cast<int16_t>(m), static_cast<int16_t>(d), static_cast<int16_t>(y)};
  return rmdyjul(mdy, &day);
}

} // namespace esql
