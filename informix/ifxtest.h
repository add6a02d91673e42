// Test hooks of the Informix back end: what the login asks of the system,
// which a test replaces with its own accounts, the reset of what the login
// keeps, and the switch of reading ahead; not for the other modules.
#ifndef ZOR_IFXTEST_H
#define ZOR_IFXTEST_H

#include <stdint.h>

#include <string>

// What the login asks of the system (login.cpp).
struct IfxAccount {
  std::string name; // as looked up
  std::string home;
  std::string stored; // the password file's encrypted password field
  uint32_t uid = 0, gid = 0;
  std::string canonical; // the first name of uid (getpwuid)
};
// A shadow entry: the encrypted password and the dates, in days since
// 1970-01-01 (-1 for an empty field).
struct IfxShadow {
  std::string stored;
  long lastChange = -1;   // 0: a change is forced
  long maxDays = -1;      // days a password serves
  long inactiveDays = -1; // days after those it still logs in (to change it)
  long expireDay = -1;    // the day the account expires
};
struct IfxAccountCalls {
  // getpwnam: false when there is no such account.
  bool (*passwd)(const std::string &name, IfxAccount &account);
  // getspnam: false when there is no entry (or it cannot be read).
  bool (*shadow)(const std::string &name, IfxShadow &entry);
  // crypt with setting as the salt: false when it gives no result.
  bool (*hash)(const std::string &password, const std::string &setting, std::string &result);
  // Whether a switch to account is needed (the process does not already
  // run as it, real and effective ids alike) and whether it may switch
  // (runs as root).
  bool (*needsSwitch)(const IfxAccount &account);
  bool (*isRoot)();
  // QelSwitchUser (instcheck.h) without the environment: 1, 0, -1.
  int (*become)(const char *name, const char **failedStep);
  // setenv.
  void (*setEnv)(const char *name, const std::string &value);
};
extern IfxAccountCalls IfxAccounts;
// The system's calls (the starting value of IfxAccounts).
extern const IfxAccountCalls IfxSystemAccounts;
// Forgets the accepted account and every kept hash.
void IfxLoginReset();

#endif
