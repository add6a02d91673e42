// The UNIX login of the connecting user: a check of the name and password
// against the password and shadow files (QelChangeUser), the account's
// login environment, and the switch of the process to the account.
//
// The check has no side effect.  The connect handler runs it first, then
// the login environment (so that a base configuration's DEFINE of HOME or
// LOGNAME still wins), the base configuration, the access control and only
// then the switch, so that a refused user is never switched to.  The
// password is compared in constant time, never traced, and no copy of it
// outlives the check.
#include <crypt.h>
#include <pwd.h>
#include <shadow.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "backend.h"
#include "instcheck.h"

namespace {

bool SystemPasswd(const std::string &name, IfxAccount &account) {
  const struct passwd *pw = getpwnam(name.c_str());
  if (pw == nullptr) return false;
  account.name = pw->pw_name;
  account.home = pw->pw_dir != nullptr ? pw->pw_dir : "";
  account.stored = pw->pw_passwd != nullptr ? pw->pw_passwd : "";
  account.uid = pw->pw_uid;
  account.gid = pw->pw_gid;
  return true;
}

bool SystemShadow(const std::string &name, std::string &stored) {
  const struct spwd *sp = getspnam(name.c_str());
  if (sp == nullptr || sp->sp_pwdp == nullptr) return false;
  stored = sp->sp_pwdp;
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
// Per account, the stored hash its password matched first.
std::map<std::string, std::string> Kept;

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
  if (name.empty()) return 0;
  IfxAccount account;
  if (!IfxAccounts.passwd(name, account)) return 0;
  if (CheckPasswd) {
    PasswordCopy typed(password);
    // The password file's field first; when it does not match, the
    // shadow entry; when that cannot be read (the process no longer runs
    // as root), the hash kept from this account's first login.
    std::string matched = account.stored;
    bool accepted = Matches(typed.text(), matched);
    if (!accepted) {
      if (IfxAccounts.shadow(name, matched)) {
        accepted = Matches(typed.text(), matched);
      } else if (auto kept = Kept.find(account.name); kept != Kept.end()) {
        matched = kept->second;
        accepted = Matches(typed.text(), matched);
      }
    }
    if (!accepted) return 0;
    Kept.emplace(account.name, matched);
  }
  Accepted = account;
  HaveAccepted = true;
  return 1;
}

void IfxLoginEnvironment() {
  if (!HaveAccepted) return;
  IfxAccounts.setEnv("HOME", Accepted.home);
  IfxAccounts.setEnv("LOGNAME", Accepted.name);
}

int IfxLoginSwitch() {
  if (!HaveAccepted) return 0;
  if (IfxAccounts.needsSwitch(Accepted) && !IfxAccounts.isRoot()) return 0;
  const char *step = "";
  int result = IfxAccounts.become(Accepted.name.c_str(), &step);
  if (result < 0) {
    CSIfTracePrintTrace("QelChangeUser(): %s failed: %s\n", step, strerror(errno));
    return -1;
  }
  return result > 0 ? 1 : 0;
}
