// The UNIX login of the connecting user: a check of the name and password
// against the password and shadow files (QelChangeUser), the account's
// login environment, and the switch of the process to the account.
//
// The check applies the shadow entry's dates as the system's login does
// and refuses an account of uid 0 unless RootLogin allows it; each refusal
// traces its reason (never the password), the client sees only a failed
// login.  The check has no side effect.  The connect handler runs it
// first, then the login environment (so that a base configuration's DEFINE
// of HOME or LOGNAME still wins), the base configuration, the access
// control and only then the switch, so that a refused user is never
// switched to.  The password is compared in constant time, never traced,
// and no copy of it outlives the check.
#include <crypt.h>
#include <pwd.h>
#include <shadow.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

#include "backend.h"
#include "ifxtest.h"
#include "instcheck.h"
#include "mainserv.h"

namespace {

bool SystemPasswd(const std::string &name, IfxAccount &account) {
  const struct passwd *pw = getpwnam(name.c_str());
  if (pw == nullptr) return false;
  account.name = pw->pw_name;
  account.home = pw->pw_dir != nullptr ? pw->pw_dir : "";
  account.stored = pw->pw_passwd != nullptr ? pw->pw_passwd : "";
  account.uid = pw->pw_uid;
  account.gid = pw->pw_gid;
  const struct passwd *first = getpwuid(account.uid);
  account.canonical = first != nullptr ? first->pw_name : account.name;
  return true;
}

bool SystemShadow(const std::string &name, IfxShadow &entry) {
  const struct spwd *sp = getspnam(name.c_str());
  if (sp == nullptr || sp->sp_pwdp == nullptr) return false;
  entry.stored = sp->sp_pwdp;
  entry.lastChange = sp->sp_lstchg;
  entry.maxDays = sp->sp_max;
  entry.inactiveDays = sp->sp_inact;
  entry.expireDay = sp->sp_expire;
  return true;
}

// The hashing state holds what it was given: it is wiped before it goes.
struct CryptState {
  crypt_data data{};
  ~CryptState() { explicit_bzero(&data, sizeof data); }
};

bool SystemHash(const std::string &password, const std::string &setting, std::string &result) {
  auto state = std::make_unique<CryptState>();
  const char *hashed = crypt_rn(password.c_str(), setting.c_str(), &state->data,
                                static_cast<int>(sizeof state->data));
  if (hashed == nullptr) return false;
  result = hashed;
  return true;
}

bool SystemNeedsSwitch(const IfxAccount &account) {
  uid_t ruid, euid, suid;
  gid_t rgid, egid, sgid;
  if (getresuid(&ruid, &euid, &suid) != 0 || getresgid(&rgid, &egid, &sgid) != 0) return true;
  return !(ruid == account.uid && euid == account.uid && suid == account.uid &&
           rgid == account.gid && egid == account.gid && sgid == account.gid);
}

bool SystemIsRoot() { return geteuid() == 0; }

int SystemBecome(const char *name, const char **failedStep) {
  return QelSwitchUser(name, 0, failedStep);
}

void SystemSetEnv(const char *name, const std::string &value) { setenv(name, value.c_str(), 1); }

// The account the last check accepted.
bool HaveAccepted = false;
IfxAccount Accepted;
// Per account, the stored hash its password matched first, with the dates
// of the shadow entry it came from (none when it was the password file's).
std::map<std::string, IfxShadow> Kept;

// The name looked up: a name of at least three characters in double
// quotes without them, any other as it is.
std::string AccountName(const char *user) {
  std::string name = user != nullptr ? user : "";
  if (name.size() >= 3 && name.front() == '"' && name.back() == '"')
    name = name.substr(1, name.size() - 2);
  return name;
}

// An empty field takes no password; "!" and "*" lock the account.
bool Usable(const std::string &stored) {
  return !stored.empty() && stored[0] != '!' && stored[0] != '*';
}

// Equal texts, compared in a time that does not depend on where they
// differ.
bool SameText(const std::string &a, const std::string &b) {
  const size_t n = std::max(a.size(), b.size());
  unsigned diff = a.size() != b.size() ? 1u : 0u;
  for (size_t i = 0; i < n; i++) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned>(x ^ y);
  }
  return diff == 0;
}

// Whether password hashes to the stored field.  A failed hash ("*0",
// "*1" or none) matches nothing.
bool Matches(const std::string &password, const std::string &stored) {
  if (!Usable(stored)) return false;
  std::string result;
  if (!IfxAccounts.hash(password, stored, result)) return false;
  if (result.empty() || result[0] == '*') return false;
  return SameText(result, stored);
}

// Why the dates of a shadow entry refuse a login today (a day count since
// 1970-01-01), as the system's login decides: the account's expiry day
// reached, a change forced (last change on day 0), the password older
// than its most days and its inactive days after them, or older than its
// most days (a change is due, which no client of this agent can make).
// Null when they allow it; an empty field (-1) takes no part.
const char *DatesRefusal(const IfxShadow &entry, long today) {
  if (entry.expireDay != -1 && today >= entry.expireDay) return "the account has expired";
  if (entry.lastChange == 0) return "a change of password is forced";
  if (entry.lastChange < 0 || today < entry.lastChange || entry.maxDays < 0) return nullptr;
  const long age = today - entry.lastChange;
  if (entry.inactiveDays >= 0 && age > entry.maxDays + entry.inactiveDays)
    return "the password has expired and the account is inactive";
  if (age > entry.maxDays) return "the password has expired: a change is due";
  return nullptr;
}

// A refused check: its reason in the trace, 0 for the caller.
int Refused(const std::string &name, const char *why) {
  CSIfTracePrintTrace("QelChangeUser(): login of \"%s\" refused: %s\n", name.c_str(), why);
  return 0;
}

// A copy of the password that is wiped when it goes.
class PasswordCopy {
public:
  explicit PasswordCopy(const char *text) : text_(text != nullptr ? text : "") {}
  ~PasswordCopy() { explicit_bzero(text_.data(), text_.size()); }
  PasswordCopy(const PasswordCopy &) = delete;
  PasswordCopy &operator=(const PasswordCopy &) = delete;
  const std::string &text() const { return text_; }

private:
  std::string text_;
};

} // namespace

const IfxAccountCalls IfxSystemAccounts = {
    SystemPasswd, SystemShadow, SystemHash,   SystemNeedsSwitch,
    SystemIsRoot, SystemBecome, SystemSetEnv,
};

IfxAccountCalls IfxAccounts = IfxSystemAccounts;

void IfxLoginReset() {
  HaveAccepted = false;
  Accepted = IfxAccount();
  Kept.clear();
}

int QelChangeUser(const char *user, const char *password) {
  HaveAccepted = false;
  const std::string name = AccountName(user);
  if (name.empty()) return Refused(name, "no user name");
  IfxAccount account;
  if (!IfxAccounts.passwd(name, account)) return Refused(name, "no such account");
  if (CheckPasswd) {
    PasswordCopy typed(password);
    // The password file's field first; when it does not match, the
    // shadow entry; when that cannot be read (the process no longer runs
    // as root), the hash kept from this account's first login.  The dates
    // come with the shadow entry the password matched.
    IfxShadow matched;
    matched.stored = account.stored;
    bool accepted = Matches(typed.text(), matched.stored);
    if (!accepted) {
      if (IfxAccounts.shadow(name, matched)) {
        accepted = Matches(typed.text(), matched.stored);
      } else if (auto kept = Kept.find(account.name); kept != Kept.end()) {
        matched = kept->second;
        accepted = Matches(typed.text(), matched.stored);
      }
    }
    if (!accepted)
      return Refused(name, Usable(matched.stored) ? "the password does not match"
                                                  : "the account is locked or has no password");
    if (const char *why = DatesRefusal(matched, static_cast<long>(time(nullptr) / 86400)))
      return Refused(name, why);
    Kept.emplace(account.name, matched);
  }
  if (account.uid == 0 && !RootLogin) return Refused(name, "uid 0, and root logins are off");
  Accepted = account;
  HaveAccepted = true;
  return 1;
}

std::string IfxLoginAccountName() { return HaveAccepted ? Accepted.canonical : std::string(); }

void IfxLoginEnvironment() {
  if (!HaveAccepted) return;
  IfxAccounts.setEnv("HOME", Accepted.home);
  IfxAccounts.setEnv("LOGNAME", Accepted.name);
}

int IfxLoginSwitch() {
  if (!HaveAccepted) return 0;
  if (IfxAccounts.needsSwitch(Accepted) && !IfxAccounts.isRoot()) return 0;
  const char *step = "";
  if (IfxAccounts.needsSwitch(Accepted)) CSSessionUserSwitching();
  int result = IfxAccounts.become(Accepted.name.c_str(), &step);
  if (result < 0) {
    CSIfTracePrintTrace("QelChangeUser(): %s failed: %s\n", step, strerror(errno));
    return -1;
  }
  return result > 0 ? 1 : 0;
}
