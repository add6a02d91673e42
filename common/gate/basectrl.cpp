// Access control and base configuration: reads the -config= file and the
// -u= / -x= user lists into process-wide lists and base sections, applies a
// database's base section at connect and decides whether a client may use a
// database.  Filled once at start-up, read afterwards; single-threaded.
#include "basectrl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "asciicase.h"
#include "cslayer.h"

std::vector<CtrlTrio> allowedtrio;
std::vector<CtrlTrio> deniedtrio;
std::deque<CtrlConfigBase> config_base;

namespace {

// Lines of the file are read in pieces of at most 254 characters and a
// newline; a longer line is taken as several lines.
constexpr int CtrlLineSize = 256;

bool CtrlIsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char *CtrlSkipWhite(const char *p) {
  while (CtrlIsWhite(*p)) p++;
  return p;
}

bool CtrlOnlyWhite(const char *p) { return *CtrlSkipWhite(p) == '\0'; }

void CtrlFold(std::string &name, int casemode) {
  if (!name.empty() && name[0] == '"') return;
  for (char &c : name) c = casemode == 1 ? AsciiUpper(c) : casemode == 2 ? AsciiLower(c) : c;
}

// Matches word letter by letter at the start of line, where a lower-case
// letter of the line matches the same upper-case letter of word (the words
// are all upper case) and every other character must be equal.  Gives the
// position behind the match, or null.
const char *CtrlMatch(const char *line, const char *word) {
  for (; *word; word++, line++)
    if (AsciiUpper(*line) != *word) return nullptr;
  return line;
}

// Whether line is the section head, with nothing but white space after it.
bool CtrlCompare(const char *line, const char *head) {
  const char *rest = CtrlMatch(line, head);
  return rest && CtrlOnlyWhite(rest);
}

// A line of the form KEYWORD = value; *value is the first character after
// "=" and the white space that follows it.
bool CtrlOk(const char *line, const char *keyword, const char **value) {
  const char *p = CtrlMatch(line, keyword);
  if (!p) return false;
  p = CtrlSkipWhite(p);
  if (*p != '=') return false;
  *value = CtrlSkipWhite(p + 1);
  return true;
}

// The value is keyword as a whole word, trailing white space allowed.
bool CtrlWord(const char *value, const char *keyword) { return CtrlCompare(value, keyword); }

// The value up to the line's end (its newline excluded).
std::string CtrlToLineEnd(const char *value) { return std::string(value, strcspn(value, "\n")); }

enum class CtrlSection { None, Allowed, Denied, Base };

// One line of an allowed or denied section: database,user,product.  The
// database runs to the first comma, the user to the next comma or the end
// of the line (keeping its newline), the product to the next comma or
// newline.  Nothing is trimmed.
int CtrlGetTrio(const char *line, int casemode, std::vector<CtrlTrio> &list, int error) {
  const char *comma = strchr(line, ',');
  if (!comma) return error;
  std::string database(line, comma);
  const char *user = comma + 1;
  const char *userEnd = strchr(user, ',');
  if (!userEnd) return error; // the product field is empty
  std::string name(user, userEnd);
  const char *product = userEnd + 1;
  size_t productLen = strcspn(product, ",\n");
  if (database.empty() || name.empty() || productLen == 0) return error;
  CtrlFold(name, casemode);
  list.push_back({std::move(database), std::move(name), std::string(product, productLen)});
  return product[productLen] == ',' ? error : 0;
}

int CtrlGetAllowed(const char *line, int casemode) {
  return CtrlGetTrio(line, casemode, allowedtrio, CTRL_BADALLOWED);
}

int CtrlGetDenied(const char *line, int casemode) {
  return CtrlGetTrio(line, casemode, deniedtrio, CTRL_BADDENIED);
}

short CtrlRowLimitMode(const char *value) {
  static const char *const modes[] = {"NONE", "ABSOLUTE", "FIXED", "VARIABLE", "EXTENDED"};
  for (short i = 0; i < 5; i++)
    if (CtrlWord(value, modes[i])) return short(i + 1);
  // Any other value is a number kept in 16 bits; outside 0..5 it is unset.
  short mode = short(strtol(value, nullptr, 10));
  return (mode >= 0 && mode <= 5) ? mode : 0;
}

// One KEYWORD = value line of the current base section.
int CtrlGetBases(const char *line, CtrlConfigBase &base) {
  const char *value;
  if (CtrlOk(line, "DEFINE", &value)) {
    std::string define = CtrlToLineEnd(value);
    size_t colon = define.find(':');
    if (colon != std::string::npos) {
      if (colon + 1 < define.size())
        define[colon] = '=';
      else
        define.resize(colon);
    }
    base.defines.push_back(std::move(define));
  } else if (CtrlOk(line, "ROWLIMITMODE", &value)) {
    base.rowlimitmode = CtrlRowLimitMode(value);
  } else if (CtrlOk(line, "ROWLIMITVALUE", &value)) {
    base.rowlimitvalue = strtol(value, nullptr, 10);
  } else if (CtrlOk(line, "ROWLIMITMAX", &value)) {
    base.rowlimitmax = strtol(value, nullptr, 10);
  } else if (CtrlOk(line, "DBMSNAME", &value)) {
    base.dbmsname = CtrlToLineEnd(value);
  } else if (CtrlOk(line, "VERSION", &value)) {
    base.version = CtrlToLineEnd(value);
  } else {
    return CTRL_BADKEYWORD;
  }
  return 0;
}

// "[name]" with only white space after the "]": the name runs from the
// first "[" to the first "]".
bool CtrlBaseHead(const char *line, std::string *name) {
  if (line[0] != '[') return false;
  size_t end = strlen(line);
  while (end > 0 && CtrlIsWhite(line[end - 1])) end--;
  if (end < 2 || line[end - 1] != ']') return false;
  *name = std::string(line + 1, strchr(line, ']'));
  return true;
}

struct CtrlFile {
  FILE *f;
  ~CtrlFile() { fclose(f); }
};

int CtrlScore(const CtrlTrio &t) {
  return (t.database == "*" ? 8 : 0) + (t.user == "*" ? 4 : 0) + (t.product == "*" ? 2 : 0) + 1;
}

// Whether a listed user stands for user.  Callers pass the name in the
// form the logon uses, quotes stripped; a listed name in quotes (kept with
// its case when read) names the user spelled between them.
bool CtrlUserMatches(const std::string &listed, std::string_view user) {
  if (listed == "*" || listed == user) return true;
  return listed.size() > 2 && listed.front() == '"' && listed.back() == '"' &&
         std::string_view(listed).substr(1, listed.size() - 2) == user;
}

// The lowest score of the matching trios, 0 when none matches; *match
// gets the first trio of that score.
int CtrlBestMatch(const std::vector<CtrlTrio> &list, std::string_view database,
                  std::string_view user, std::string_view product, const CtrlTrio **match) {
  int best = 0;
  *match = nullptr;
  for (const CtrlTrio &t : list) {
    if (t.database != "*" && t.database != database) continue;
    if (!CtrlUserMatches(t.user, user)) continue;
    if (t.product != "*" && t.product != product) continue;
    int score = CtrlScore(t);
    if (best == 0 || score < best) {
      best = score;
      *match = &t;
    }
  }
  return best;
}

// A name as a trace line shows it: without the line end a file's line
// kept, other control characters (one a client sent) as '?', so that one
// line stays one.
std::string CtrlShown(std::string_view name) {
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.remove_suffix(1);
  std::string shown(name);
  for (char &c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return shown;
}

std::string CtrlShown(const CtrlTrio &t) {
  return CtrlShown(t.database) + "," + CtrlShown(t.user) + "," + CtrlShown(t.product);
}

// Which line decided, in the trace: an administrator reading it sees why a
// connection was let in or refused.
void CtrlTraceDecision(std::string_view database, std::string_view user, std::string_view product,
                       const CtrlTrio *allowed, const CtrlTrio *denied, bool authorized) {
  std::string why;
  if (!denied)
    why = "allowed: no [DENIED] line matches";
  else if (!authorized)
    why = "refused by [DENIED] " + CtrlShown(*denied);
  else
    why = "allowed by [ALLOWED] " + CtrlShown(*allowed) +
          (CtrlScore(*allowed) < CtrlScore(*denied) ? ", more specific than [DENIED] "
                                                    : ", as specific as [DENIED] ") +
          CtrlShown(*denied);
  CSIfTracePrintTrace("CtrlIsAuthorized(): database %s, user %s, product %s: %s\n",
                      CtrlShown(database).c_str(), CtrlShown(user).c_str(),
                      CtrlShown(product).c_str(), why.c_str());
}

void CtrlAddUsers(const char *users, int casemode, std::vector<CtrlTrio> &list) {
  std::string_view rest(users);
  while (true) {
    size_t comma = rest.find(',');
    std::string name(rest.substr(0, comma));
    if (!name.empty()) {
      CtrlFold(name, casemode);
      list.push_back({"*", std::move(name), "*"});
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

} // namespace

int CtrlReadFile(const char *path, int casemode) {
  if (!path || !*path) return CTRL_NOFILENAME;
  FILE *f = fopen(path, "r");
  if (!f) return CTRL_NOFILE;
  CtrlFile file{f};

  int result = 0;
  auto note = [&result](int code) {
    if (result == 0) result = code;
  };
  CtrlSection section = CtrlSection::None;
  char buffer[CtrlLineSize];
  while (fgets(buffer, sizeof buffer, f)) {
    const char *line = CtrlSkipWhite(buffer);
    if (*line == '\0' || *line == '#') continue;
    if (*line != '[') {
      switch (section) {
      case CtrlSection::Allowed: note(CtrlGetAllowed(line, casemode)); continue;
      case CtrlSection::Denied: note(CtrlGetDenied(line, casemode)); continue;
      case CtrlSection::Base: note(CtrlGetBases(line, config_base.back())); continue;
      case CtrlSection::None: break;
      }
    }
    std::string name;
    if (CtrlCompare(line, "[ALLOWED]")) {
      section = CtrlSection::Allowed;
    } else if (CtrlCompare(line, "[DENIED]")) {
      section = CtrlSection::Denied;
    } else if (CtrlBaseHead(line, &name)) {
      config_base.emplace_back();
      config_base.back().name = std::move(name);
      section = CtrlSection::Base;
    } else {
      note(CTRL_NOSECTION);
      break;
    }
  }
  return result;
}

const char *CtrlAllowedUsers(const char *users, int casemode) {
  if (users) CtrlAddUsers(users, casemode, allowedtrio);
  return users;
}

const char *CtrlDeniedUsers(const char *users, int casemode) {
  if (users) CtrlAddUsers(users, casemode, deniedtrio);
  return users;
}

int CtrlSetBaseConfig(const char *database, short *rowlimitmode, long *rowlimitvalue,
                      long *rowlimitmax, const char **dbmsname, const char **version) {
  *rowlimitmode = 0;
  *rowlimitvalue = 0;
  *rowlimitmax = 0;
  *dbmsname = nullptr;
  *version = nullptr;
  if (!database) return 0;
  for (CtrlConfigBase &base : config_base) {
    if (base.name != database) continue;
    for (std::string &define : base.defines) putenv(define.data());
    *rowlimitmode = base.rowlimitmode;
    *rowlimitvalue = base.rowlimitvalue;
    *rowlimitmax = base.rowlimitmax;
    *dbmsname = base.dbmsname ? base.dbmsname->c_str() : nullptr;
    *version = base.version ? base.version->c_str() : nullptr;
    return 1;
  }
  return 0;
}

int CtrlIsAuthorized(const char *database, const char *user, const char *product, int casemode) {
  std::string_view db(database ? database : "");
  std::string_view name(user ? user : "");
  std::string_view prod(product ? product : "");

  // A quoted user that the case mode would not have folded differently is
  // decided afresh as its unquoted text, as often as it is quoted again.
  // Peeled in place: the client chooses the name, so neither the depth nor
  // the copies may grow with it.  Once the inner text passes the case test,
  // every text inside it does too.
  bool unquote = casemode == 0;
  while (true) {
    CSIfTracePrintTrace("CtrlIsAuthorized()\n-");
    if (name.size() <= 2 || name.front() != '"' || name.back() != '"') break;
    std::string_view inner = name.substr(1, name.size() - 2);
    if (!unquote && casemode == 1)
      unquote = inner.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string_view::npos;
    else if (!unquote && casemode == 2)
      unquote = inner.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string_view::npos;
    if (!unquote) break;
    name = inner;
  }

  const CtrlTrio *allowedBy = nullptr, *deniedBy = nullptr;
  int allowed = CtrlBestMatch(allowedtrio, db, name, prod, &allowedBy);
  int denied = CtrlBestMatch(deniedtrio, db, name, prod, &deniedBy);
  int authorized = allowed == 1 || denied == 0 ? 1 : allowed == 0 ? 0 : denied >= allowed ? 1 : 0;
  CtrlTraceDecision(db, name, prod, allowedBy, denied == 0 ? nullptr : deniedBy, authorized);
  return authorized;
}

char *CtrlGetConfigList(const char *exclude) {
  std::vector<std::string_view> excluded;
  if (exclude && *exclude) {
    std::string_view rest(exclude);
    while (true) {
      size_t comma = rest.find(',');
      excluded.push_back(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  std::string names;
  bool any = false;
  for (const CtrlConfigBase &base : config_base) {
    bool skip = false;
    for (std::string_view e : excluded) skip = skip || base.name == e;
    if (skip) continue;
    if (any) names += ',';
    names += base.name;
    any = true;
  }
  if (names.empty()) return nullptr;
  return strdup(names.c_str());
}
