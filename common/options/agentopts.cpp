// The shared part of the agents' options modules: see qelopts.h.
#include "qelopts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "basectrl.h"
#include "cslayer.h"
#include "instcheck.h"

int Warning = 0;
char DbmsName[QEL_OPTION_TEXT] = "";
char DbmsVersion[QEL_OPTION_TEXT] = "";
const char *version = " version 2.00\n";

namespace {

// Warnings for the results -1 to -6 of CtrlReadFile.
const char *const ConfigWarnings[] = {
    "Warning : config file name missing\n",
    "Warning : config file not found\n",
    "Warning : section not found\n",
    "Warning : bad keyword in base declaration\n",
    "Warning : syntax error in allowed list\n",
    "Warning : syntax error in denied list\n",
};

// Whether text is a prefix of the option's full name.
bool IsPrefix(std::string_view text, std::string_view full) {
  return text.size() <= full.size() && full.substr(0, text.size()) == text;
}

// A -dbms= or -version= value: an opening double quote is skipped together
// with a closing one; the value is cut to what the setting holds.
void SetText(char (&setting)[QEL_OPTION_TEXT], std::string_view value) {
  if (!value.empty() && value.front() == '"') {
    value.remove_prefix(1);
    if (!value.empty() && value.back() == '"') value.remove_suffix(1);
  }
  size_t n = std::min(value.size(), sizeof setting - 1);
  memcpy(setting, value.data(), n);
  setting[n] = '\0';
}

// -D options: a definition for the environment; with the policy's user
// switch, -DUSER=name of a known user makes the process that user.  0 when
// the switch failed: the agent must not start as root in place of the user
// it was told to be.
int Define(const QelOptionsPolicy &policy, const char *define) {
  if (*define == '\0') {
    CSPrintError("Warning : A define is empty\n");
    return 1;
  }
  if (policy.defineUser && strncmp(define, "USER=", 5) == 0) {
    const char *step = "";
    int switched = QelBecomeUser(define + 5, &step);
    if (switched < 0) {
      std::string text = std::string("Error : cannot log as ") + (define + 5) + ", " + step +
                         " failed: " + strerror(errno) + "\n";
      CSPrintError(text.c_str());
      return 0;
    }
    if (switched > 0) return 1;
  }
  QelPutDefine(define);
  return 1;
}

} // namespace

void QelPrintBanner(const QelOptionsPolicy &policy, const char *program) {
  CSPrintError(policy.banner);
  CSPrintError(policy.notice);
  CSPrintError(program);
  CSPrintError(version);
}

void QelShowOptions(const QelOptionsPolicy &policy, const char *program) {
  QelPrintBanner(policy, program);
  CSPrintError("Usage:\t");
  CSPrintError(program);
  CSPrintError(" [options]\n");
  for (size_t i = 0; i < policy.usageLines; i++) CSPrintError(policy.usage[i]);
}

int QelSetOptionArg(const QelOptionsPolicy &policy, const char *arg) {
  std::string_view option(arg);
  if (option.substr(0, 2) == "-D") return Define(policy, arg + 2);
  if (policy.lowercase != nullptr && option.size() >= 2 && IsPrefix(option, "-lowercase")) {
    *policy.lowercase = 0;
    return 1;
  }
  size_t n = option.find('=');
  if (n != std::string_view::npos) {
    std::string_view name = option.substr(0, n);
    const char *value = arg + n + 1;
    if (n >= 2 && IsPrefix(name, "-config")) {
      Warning = CtrlReadFile(value, policy.caseMode);
      if (Warning < 0 && Warning >= CTRL_BADDENIED) CSPrintError(ConfigWarnings[-Warning - 1]);
      return 1;
    }
    if (name == "-u") {
      CtrlAllowedUsers(value, policy.caseMode);
      return 1;
    }
    if (name == "-x") {
      CtrlDeniedUsers(value, policy.caseMode);
      return 1;
    }
    if (n >= 3 && IsPrefix(name, "-dbms")) {
      SetText(DbmsName, value);
      return 1;
    }
    if (n >= 2 && IsPrefix(name, "-version")) {
      SetText(DbmsVersion, value);
      return 1;
    }
  }
  return policy.ownOption != nullptr ? policy.ownOption(arg) : 0;
}
