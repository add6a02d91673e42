// Installation check: is the agent installed as an inetd service the way
// its interactive test and its clients need?  It applies the -D fields and
// parameter files of the agent's inetd line to this process, as the
// service started by inetd would be set up, so the test that follows runs
// in the service's environment.  Also the small terminal helpers that the
// agents' interactive tests share.
#include "instcheck.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

int count = 0;

// The system's own files; a test build of an agent points them at fixture
// files.
#ifndef ZOR_SERVICES_PATH
#define ZOR_SERVICES_PATH "/etc/services"
#endif
#ifndef ZOR_INETD_PATH
#define ZOR_INETD_PATH "/etc/inetd.conf"
#endif

namespace {

// A check meets at most this many parameter files; further -file= fields
// are passed over, so a file that names itself cannot loop for ever.
constexpr int QelMaxParamFiles = 16;

constexpr char QelLauncher[] = "zorload";
constexpr size_t QelLauncherLen = sizeof QelLauncher - 1;

bool QelIsBlank(char c) { return c == ' ' || c == '\t'; }

struct QelFile {
  FILE *f;
  explicit QelFile(const char *path) : f(fopen(path, "r")) {}
  ~QelFile() {
    if (f) fclose(f);
  }
  // The next line with its newline; false at the end of the file.
  bool Line(std::string &line) {
    line.clear();
    int c;
    while ((c = getc(f)) != EOF) {
      line += char(c);
      if (c == '\n') return true;
    }
    return !line.empty();
  }
};

// When line (after blanks and tabs) begins with service and a blank or a
// tab, the rest after that white space; else null.
const char *QelEntry(const std::string &line, const char *service) {
  const char *p = line.c_str();
  while (QelIsBlank(*p)) p++;
  size_t n = strlen(service);
  if (n == 0 || strncmp(p, service, n) != 0 || !QelIsBlank(p[n])) return nullptr;
  p += n;
  while (QelIsBlank(*p)) p++;
  return p;
}

bool QelExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// "nowait." and a number: nowait with a limit of starts a minute.
bool QelIsNowaitLimit(const std::string &field) {
  constexpr std::string_view kNowait = "nowait.";
  return field.size() > kNowait.size() && field.compare(0, kNowait.size(), kNowait) == 0 &&
         field.find_first_not_of("0123456789", kNowait.size()) == std::string::npos;
}

// Walks a text field by field, fields being separated by blanks and tabs.
struct QelFields {
  std::string text;
  size_t pos = 0;
  // The next field; empty at the end of the text.
  std::string Next() {
    while (pos < text.size() && QelIsBlank(text[pos])) pos++;
    size_t start = pos;
    while (pos < text.size() && !QelIsBlank(text[pos])) pos++;
    return text.substr(start, pos - start);
  }
  bool AtEnd() {
    while (pos < text.size() && QelIsBlank(text[pos])) pos++;
    return pos >= text.size();
  }
};

bool QelIsFileField(const std::string &field, std::string *name) {
  for (const char *prefix : {"-f=", "-fi=", "-fil=", "-file="}) {
    size_t n = strlen(prefix);
    if (field.compare(0, n, prefix) == 0) {
      *name = field.substr(n);
      return true;
    }
  }
  return false;
}

// Finds the service's single entry in the services file.
int QelSearchServices(const char *service, const char *servicesPath) {
  printf("Searching \"%s\" in /etc/services\n", service);
  count++;
  QelFile services(servicesPath);
  if (!services.f) {
    printf("\nCannot open /etc/services\n");
    return 0;
  }
  int found = 0;
  std::string line;
  while (services.Line(line)) {
    const char *rest = QelEntry(line, service);
    if (!rest) continue;
    printf("Found: %s", rest);
    count++;
    found++;
  }
  if (found == 0) {
    printf("\n\"%s\" not found in /etc/services\n", service);
    return 0;
  }
  if (found > 1) {
    printf("\nMore than one \"%s\" found in /etc/services\n", service);
    return 0;
  }
  return 1;
}

// Finds the service's single line in the inetd file; *kept gets the text
// after the service name, without its newline.
int QelSearchInetd(const char *service, const char *inetdPath, std::string *kept) {
  printf(" \nSearching \"%s\" in /etc/inetd.conf\n", service);
  count++;
  QelFile inetd(inetdPath);
  if (!inetd.f) {
    printf("\nCannot open /etc/inetd.conf\n");
    return 0;
  }
  int found = 0;
  std::string line;
  while (inetd.Line(line)) {
    const char *rest = QelEntry(line, service);
    if (!rest) continue;
    found++;
    *kept = rest;
    if (!kept->empty() && kept->back() == '\n') kept->pop_back();
  }
  if (found == 0) {
    printf("\n\"%s\" not found in /etc/inetd.conf\n", service);
    return 0;
  }
  if (found > 1) {
    printf("\nMore than one \"%s\" found in /etc/inetd.conf\n", service);
    return 0;
  }
  return 1;
}

// Whether an agent that inetd starts as account `runs` can become account
// `name`, as -DUSER=name asks: root becomes anyone, any other account only
// itself (an agent that fails the switch sends its client nothing).
bool QelCanBecome(const std::string &runs, const char *name) {
  if (runs == "root") return true;
  struct passwd *pw = getpwnam(runs.c_str());
  if (!pw) return false;
  const uid_t uid = pw->pw_uid;
  const gid_t gid = pw->pw_gid;
  pw = getpwnam(name);
  return pw && pw->pw_uid == uid && pw->pw_gid == gid;
}

// Applies the fields after the argument zero, for an agent that inetd
// starts as account `runs`; 0 when a parameter file is missing or a user
// switch cannot serve or failed.
int QelApplyFields(QelFields &fields, int logAs, const std::string &runs) {
  int paramFiles = 0;
  while (!fields.AtEnd()) {
    std::string field = fields.Next();
    std::string fileName;
    if (field.size() > 2 && field.compare(0, 2, "-D") == 0) {
      std::string define = field.substr(2);
      if (logAs == QEL_CHECK_LOG_AS && define.compare(0, 5, "USER=") == 0 &&
          getpwnam(define.c_str() + 5)) {
        const char *user = define.c_str() + 5;
        if (!QelCanBecome(runs, user)) {
          printf("\n\"-DUSER=%s\" cannot serve: inetd starts the agent as \"%s\", which cannot "
                 "become \"%s\" (only root can)\n",
                 user, runs.c_str(), user);
          return 0;
        }
        const char *step = "";
        if (QelBecomeUser(user, &step) < 0) {
          printf("Cannot log as %s: %s failed: %s\n", user, step, strerror(errno));
          return 0;
        }
        printf("Log as %s\n", user);
        count++;
      } else {
        QelPutDefine(define.c_str());
        printf("Define %s\n", define.c_str());
        count++;
      }
    } else if (QelIsFileField(field, &fileName) && paramFiles < QelMaxParamFiles) {
      QelFile param(fileName.c_str());
      if (!param.f) {
        printf("Parameter file \"%s\" not found\n", fileName.c_str());
        return 0;
      }
      paramFiles++;
      // The file's contents take the place of the rest of the text.
      std::string text, line;
      while (param.Line(line)) {
        if (line.back() == '\n') line.back() = ' ';
        text += line;
      }
      fields.text = std::move(text);
      fields.pos = 0;
    }
  }
  return 1;
}

} // namespace

int QelControl(const char *service, int logAs) {
  return QelControlFiles(service, ZOR_SERVICES_PATH, ZOR_INETD_PATH, logAs);
}

int QelControlFiles(const char *service, const char *servicesPath, const char *inetdPath,
                    int logAs) {
  if (!QelSearchServices(service, servicesPath)) return 0;
  QelFields fields;
  if (!QelSearchInetd(service, inetdPath, &fields.text)) return 0;

  // "nowait.N" is nowait with inetd's limit of N starts a minute.
  static const char *const expected[] = {"stream", "tcp", "nowait"};
  for (const char *word : expected) {
    std::string field = fields.Next();
    if (field != word && !(strcmp(word, "nowait") == 0 && QelIsNowaitLimit(field))) {
      printf("\n\"%s\" should be \"%s\" in /etc/inetd.conf\n", field.c_str(), word);
      return 0;
    }
  }
  // The user inetd runs the agent as: root for an agent that becomes each
  // client's account; for the others any account of the system, best one
  // of their own without other rights.
  std::string user = fields.Next();
  if (logAs == QEL_CHECK_AS_ROOT ? user != "root" : getpwnam(user.c_str()) == nullptr) {
    if (logAs == QEL_CHECK_AS_ROOT)
      printf("\n\"%s\" should be \"root\" in /etc/inetd.conf\n", user.c_str());
    else
      printf("\n\"%s\" in /etc/inetd.conf is no user of this system\n", user.c_str());
    return 0;
  }

  std::string program = fields.Next();
  if (!QelExists(program)) {
    printf("\nBinary \"%s\" not found\n", program.c_str());
    return 0;
  }

  // Through the launcher, the agent sits next to it under the service name
  // and the launcher finds it by its argument zero.
  std::string argv0 = fields.Next();
  std::string agent = program;
  bool launcher =
      program.size() >= QelLauncherLen &&
      program.compare(program.size() - QelLauncherLen, QelLauncherLen, QelLauncher) == 0;
  if (launcher) {
    agent = program.substr(0, program.size() - QelLauncherLen) + service;
    if (!QelExists(agent)) {
      printf("\nBinary \"%s\" not found\n", agent.c_str());
      return 0;
    }
    if (argv0 != agent) {
      printf("\n\"%s\" should be \"%s\" in /etc/inetd.conf\n", argv0.c_str(), agent.c_str());
      return 0;
    }
  } else if (argv0 != service) {
    printf("\n\"%s\" should be \"%s\" in /etc/inetd.conf\n", argv0.c_str(), service);
    return 0;
  }

  if (!QelApplyFields(fields, logAs, user)) return 0;
  printf("\"%s\" found\n", agent.c_str());
  count++;
  return 1;
}

int QelTestPrologue(const char *path, int logAs) {
  if (!isatty(0)) return -1;
  signal(SIGINT, SIG_IGN);
  const char *login = getenv("LOGIN");
  if (!login) login = getenv("LOGNAME");
  if ((login && strcmp(login, "root") != 0) || geteuid() != 0) {
    printf("Must be root to do this\n");
    return 0;
  }
  count = 4;
  const char *slash = strrchr(path, '/');
  return QelControl(slash ? slash + 1 : path, logAs) ? 1 : 0;
}

int QelReadLine(char *buffer, int size, int hidden) {
  fflush(stdout);
  struct termios saved;
  bool restore = false;
  if (hidden && tcgetattr(0, &saved) == 0) {
    struct termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    restore = tcsetattr(0, TCSANOW, &quiet) == 0;
  }
  int length = 0;
  int c;
  while ((c = getchar()) != EOF && c != '\n')
    if (length < size - 1) buffer[length++] = char(c);
  buffer[length] = '\0';
  if (restore) tcsetattr(0, TCSANOW, &saved);
  return (c == EOF && length == 0) ? -1 : length;
}

int QelReadHidden(const char *prompt, char *buffer, int size) {
  printf("%s", prompt);
  int length = QelReadLine(buffer, size, 1);
  printf("\n");
  return length;
}

int QelPagePause(int atLeast) {
  if (atLeast ? count < QEL_PAGE_LINES : count != QEL_PAGE_LINES) return 1;
  char answer[256] = "";
  printf("Press enter to continue or q to quit: ");
  QelReadLine(answer, sizeof answer, 0);
  if (answer[0] == 'q') return 0;
  count = 0;
  return 1;
}

namespace {

// Whether the process runs as uid and gid: real, effective and saved ids
// alike.
bool QelRunsAs(uid_t uid, gid_t gid) {
  uid_t ruid, euid, suid;
  gid_t rgid, egid, sgid;
  if (getresuid(&ruid, &euid, &suid) != 0 || getresgid(&rgid, &egid, &sgid) != 0) return false;
  return ruid == uid && euid == uid && suid == uid && rgid == gid && egid == gid && sgid == gid;
}

} // namespace

int QelSwitchUser(const char *name, int environment, const char **failedStep) {
  struct passwd *pw = getpwnam(name);
  if (!pw) return 0;
  // Copies: the next password-file call overwrites the record.
  std::string user = pw->pw_name, home = pw->pw_dir;
  uid_t uid = pw->pw_uid;
  gid_t gid = pw->pw_gid;
  if (!QelRunsAs(uid, gid)) {
    if (initgroups(user.c_str(), gid) != 0) {
      *failedStep = "initgroups";
      return -1;
    }
    if (setgid(gid) != 0) {
      *failedStep = "setgid";
      return -1;
    }
    if (setuid(uid) != 0) {
      *failedStep = "setuid";
      return -1;
    }
    // Each call reported success; the ids themselves must say so too.
    if (!QelRunsAs(uid, gid)) {
      *failedStep = "the id check";
      errno = EPERM;
      return -1;
    }
  }
  // Entered with the user's own rights; a home that cannot be entered
  // leaves the process working from the root directory, never from where
  // it started.
  if (chdir(home.c_str()) != 0 && chdir("/") != 0) {
    // Nothing better is left: the ids are what matters.
  }
  if (environment) {
    setenv("HOME", home.c_str(), 1);
    setenv("LOGNAME", user.c_str(), 1);
  }
  return 1;
}

int QelBecomeUser(const char *name, const char **failedStep) {
  return QelSwitchUser(name, 1, failedStep);
}

void QelPutDefine(const char *text) {
  const char *equal = strchr(text, '=');
  if (!equal) {
    unsetenv(text);
    return;
  }
  std::string name(text, equal);
  setenv(name.c_str(), equal + 1, 1);
}
