// The Informix back end's shared test support: see ifx_fixture.h.
#include "ifx_fixture.h"

#include <crypt.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <random>

#include "../common/home_informix.h"
#include "basectrl.h"
#include "esql5.h"
#include "ifxopts.h"
#include "qelhandlers.h"

// Lets gtest print a QclTriple as its three numbers in failure messages.
void PrintTo(const QclTriple &t, std::ostream *os) {
  *os << "(" << t.component << ", " << t.odbcIndex << ", " << t.native << ")";
}

namespace ifxtest {

// ---------------------------------------------------------------------------
// Answers.

int Fields::Int2() {
  // Reads a big-endian signed 16-bit value; when fewer than two bytes remain it sets ok false,
  // returns 0 and leaves pos. Example: bytes FF FE give -2.
  if (pos + 2 > bytes.size()) return ok = false, 0;
  auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[pos + i]); };
  int v = static_cast<int16_t>((b(0) << 8) | b(1));
  pos += 2;
  return v;
}

int Fields::Int4() {
  if (pos + 4 > bytes.size()) return ok = false, 0;
  auto b = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[pos + i]));
  };
  // Each byte is widened to uint32_t before shifting, so a top byte of 0x80 or more cannot
  // overflow int; the cast to int32_t restores the sign, 80 00 00 00 giving -2147483648.
  int v = static_cast<int32_t>((b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3));
  pos += 4;
  return v;
}

int Fields::Byte() {
  if (pos + 1 > bytes.size()) return ok = false, 0;
  return static_cast<unsigned char>(bytes[pos++]);
}

std::string Fields::NTS() {
  // Reads up to the next NUL and moves pos past it; with no terminator left, ok turns false and
  // pos stays.
  size_t end = bytes.find('\0', pos);
  if (end == std::string::npos) return ok = false, std::string();
  std::string text = bytes.substr(pos, end - pos);
  pos = end + 1;
  return text;
}

std::string Fields::Raw(size_t n) {
  // Takes n bytes as they are, NULs included.
  if (pos + n > bytes.size()) return ok = false, std::string();
  std::string text = bytes.substr(pos, n);
  pos += n;
  return text;
}

// The codes listed carry no handle after their code, so ReadAnswer reads no 4-byte handle for
// them.
bool HasHandle(int code) {
  switch (code) {
  case 2004:
  case 2006:
  case 2011:
  case 2019:
  case 2021:
  case 2023:
  case 2029:
  case 2035: return false;
  default: return true;
  }
}

IfxAnswer ReadAnswer(int fd) {
  IfxAnswer a;
  std::string payload;
  // A unit not read within the 5000 limit gives back the default answer.
  if (!zortest::ReadDataUnit(fd, payload, 5000)) return a;
  a.body.bytes = payload;
  a.code = a.body.Int2();
  // An answer with code 2035 ends right after the code: no handle and no triple count.
  if (a.code == 2035) {
    a.ok = a.body.ok;
    return a;
  }
  if (HasHandle(a.code)) a.handle = a.body.Int4();
  int count = a.body.Int2();
  // Every triple is read, but only the last one stays in a.triple.
  for (int i = 0; i < count; i++) {
    a.triple.component = static_cast<short>(a.body.Int2());
    a.triple.odbcIndex = static_cast<short>(a.body.Int2());
    a.triple.native = a.body.Int4();
  }
  // ok needs a complete parse and exactly one triple, so an answer with none or several is not ok
  // even when well formed.
  a.ok = a.body.ok && count == 1;
  return a;
}

// ---------------------------------------------------------------------------
// Fake accounts.

FakeAccounts &Fake() {
  // One instance for the whole process; InstallFakeAccounts replaces its contents for each test.
  static FakeAccounts fake;
  return fake;
}

std::string FakeHash(const std::string &password) { return "$t$" + password; }

namespace {

bool FakePasswd(const std::string &name, IfxAccount &account) {
  // Each fake call appends a line to calls, so a test can check which lookups ran and in what
  // order.
  Fake().calls.push_back("passwd " + name);
  auto it = Fake().passwd.find(name);
  if (it == Fake().passwd.end()) return false;
  account.name = name;
  account.home = it->second.home;
  account.stored = it->second.stored;
  account.uid = it->second.uid;
  account.gid = it->second.gid;
  // The canonical name is the name as asked, with no change of case.
  account.canonical = name;
  return true;
}

bool FakeShadow(const std::string &name, IfxShadow &entry) {
  Fake().calls.push_back("shadow " + name);
  auto it = Fake().shadow.find(name);
  if (it == Fake().shadow.end()) return false;
  // Clearing entry first leaves every field but stored at its default.
  entry = IfxShadow();
  entry.stored = it->second;
  return true;
}

bool FakeHashCall(const std::string &password, const std::string &setting, std::string &result) {
  Fake().calls.push_back("hash " + setting);
  // A setting starting with $t$ hashes the password the fake way, so it matches a stored FakeHash
  // only for the same password; any other setting yields *0, which no $t$ hash equals.
  result = setting.rfind("$t$", 0) == 0 ? FakeHash(password) : "*0";
  return true;
}

bool FakeNeedsSwitch(const IfxAccount &) { return Fake().needsSwitch; }
bool FakeIsRoot() { return Fake().isRoot; }

int FakeBecome(const char *name, const char **failedStep) {
  Fake().calls.push_back(std::string("become ") + name);
  *failedStep = "setuid";
  if (Fake().becomeResult < 0) errno = EPERM;
  return Fake().becomeResult;
}

void FakeSetEnv(const char *name, const std::string &value) {
  Fake().calls.push_back(std::string("env ") + name + "=" + value);
  // setenv runs only when applyEnv is set; otherwise the change is only recorded.
  if (Fake().applyEnv) setenv(name, value.c_str(), 1);
}

} // namespace

void InstallFakeAccounts() {
  // Fresh fakes for each test: one account alice, uid and gid 1001, home /home/alice, whose shadow
  // hash is that of secret.
  Fake() = FakeAccounts();
  Fake().passwd["alice"] = FakeAccount{"x", 1001, 1001, "/home/alice"};
  Fake().shadow["alice"] = FakeHash("secret");
  IfxAccounts = IfxAccountCalls{FakePasswd, FakeShadow, FakeHashCall, FakeNeedsSwitch,
                                FakeIsRoot, FakeBecome, FakeSetEnv};
  // IfxLoginReset runs after IfxAccounts is swapped, here and in TearDown.
  IfxLoginReset();
}

// ---------------------------------------------------------------------------
// The back end in the test process.

namespace {

// The session's state as a new agent process starts with it.
void ResetSession() {
  // The open transaction is rolled back before the database is closed, and the layer hears of the
  // change before the slots are emptied.
  esql::rollback_work();
  esql::close_database();
  IfxDatabaseChanged();
  for (int slot = 0; slot < NbStmts(); slot++) {
    // A parameter descriptor of count 0 drops each slot's parameter entries and freedefreturn
    // frees its column entries, before the table is replaced by an empty one.
    IFXSTMT(IFX_PARAM_DESCRIPTOR, slot, nullptr, 0);
    freedefreturn(IfxStmt[slot].Columns);
  }
  IfxStmt = QelStmtTable<IfxStmtSlot>();
  // Connection flags, limits, access lists and the current error go back to their starting values,
  // so nothing one test set reaches the next.
  QelIsConnected = 0;
  QelIsOnLine = -1;
  QelIsAnsi = 0;
  QelDBName.reset();
  CurQualif.clear();
  CurUser.clear();
  CurProduct.clear();
  CurDbmsName = CurDbmsVersion = nullptr;
  AutoCommit = 1;
  QelTxn = 1;
  Hold = OrderBy = ForceSE = ForceOL = RootLogin = 0;
  Warning = 0;
  MaxColBlock = 2000;
  MaxRowBlock = 0;
  MaxDataSize = 32768;
  MaxBlckSize = 2043;
  allowedtrio.clear();
  deniedtrio.clear();
  config_base.clear();
  QelClearError();
  esql::setDatabaseCheck(nullptr);
  esql::setInterruptCheck(nullptr);
}

} // namespace

void IfxBackendTest::SetUp() {
  // pair_ gives the layer its handle c_ and gives the test the client end that Next reads answers
  // from.
  ASSERT_TRUE(pair_.Open());
  c_ = pair_.handle;
  ResetSession();
  InstallFakeAccounts();
  // Each test starts on an online engine; a test that needs another kind calls Engine again.
  Engine(true);
}

void IfxBackendTest::TearDown() {
  // engine_ is released before home_, whose folder holds the engine's data, and the real account
  // calls are restored.
  ResetSession();
  IfxAccounts = IfxSystemAccounts;
  IfxLoginReset();
  engine_.reset();
  home_.reset();
}

void IfxBackendTest::Engine(bool online, const char *version) {
  ResetSession();
  engine_.reset(); // puts INFORMIXDIR back before the next engine points it
  // Each call makes a new home, so databases made for an earlier engine are not in the new
  // dataDir_.
  home_ = std::make_unique<zortest::TempDir>();
  dataDir_ = home_->File("informix");
  std::filesystem::create_directories(dataDir_);
  zortest::HomeSpec engine;
  engine.in = dataDir_;
  engine.database = ""; // each test makes its own
  engine.online = online;
  engine.version = version;
  engine_ = std::make_unique<zortest::InformixHome>(engine);
  ASSERT_EQ(engine_->error(), "");
}

void IfxBackendTest::MakeDatabase(const char *name, bool logging, bool ansi) {
  // An empty string means createDatabase succeeded; logging and ansi choose a logged or a MODE
  // ANSI database.
  ASSERT_EQ(esql::createDatabase(name, logging, ansi), "");
}

void IfxBackendTest::RunIn(const char *name, const std::vector<std::string> &statements) {
  esql::database(name);
  ASSERT_EQ(sqlca.sqlcode, 0) << name;
  for (const std::string &sql : statements) {
    esql::execute_immediate(sql);
    ASSERT_EQ(sqlca.sqlcode, 0) << sql << ": " << sqlca.sqlerrm;
  }
  esql::commit_work(); // a MODE ANSI database began a transaction
  // Closing the database leaves the session free for Connect to open one through the layer.
  esql::close_database();
}

IfxAnswer IfxBackendTest::Connect(const std::string &database, const std::string &user,
                                  const std::string &password, short version,
                                  const std::string &server, const std::string &product) {
  // The copies give QelReqConnect non-const char pointers; the answer read by Next is returned.
  std::string d = database, u = user, p = password, s = server, r = product;
  QelReqConnect(c_, version, d.data(), u.data(), p.data(), s.data(), r.data());
  return Next();
}

IfxAnswer IfxBackendTest::Next() { return ReadAnswer(pair_.client()); }

// True when no further byte arrives within the 20 limit, that is, the layer sent nothing more.
bool IfxBackendTest::NothingMore() { return zortest::ReadByte(pair_.client(), 20) == -1; }

void IfxBackendTest::Config(const std::string &text) {
  std::string path = home_->File("access.conf");
  zortest::WriteFile(path, text);
  // CtrlReadFile must accept the file, returning 0, for the test to go on.
  ASSERT_EQ(CtrlReadFile(path.c_str(), 2), 0);
}

// ---------------------------------------------------------------------------
// Real accounts.

namespace {

std::string MadeUp() {
  // A password of pw followed by up to nine random digits.
  std::random_device device;
  return "pw" + std::to_string(device() % 1000000000u);
}

std::string HashOf(const std::string &password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // A $6$ setting asks crypt for SHA-512; either step failing gives an empty hash.
  if (crypt_gensalt_rn("$6$", 0, nullptr, 0, setting, sizeof setting) == nullptr) return "";
  crypt_data data{};
  const char *hashed = crypt_rn(password.c_str(), setting, &data, sizeof data);
  return hashed != nullptr ? hashed : "";
}

// A uid and gid that the system's files do not use, from start upwards.
uint32_t FreeId(uint32_t start) {
  // Tries ids upwards until neither getpwuid nor getgrgid finds one, so the same number can serve
  // as uid and as gid.
  for (uint32_t id = start;; id++)
    if (getpwuid(id) == nullptr && getgrgid(id) == nullptr) return id;
}

// Copies folder from into to (made here): folders, files and links with
// their modes; what is neither (a socket, a pipe) is left out.
bool CopyFolder(const std::string &from, const std::string &to, std::string *why) {
  namespace fs = std::filesystem;
  // One error_code serves every step: the first failure ends the walk and is reported through why.
  std::error_code error;
  // The two-path create_directory gives to the attributes of from.
  fs::create_directory(to, from, error);
  for (fs::recursive_directory_iterator it(from, error), end; !error && it != end;
       it.increment(error)) {
    const fs::path target = fs::path(to) / fs::relative(it->path(), from);
    const fs::file_status status = it->symlink_status();
    // symlink_status is used so links are copied as links, not followed.
    if (fs::is_symlink(status))
      fs::copy_symlink(it->path(), target, error);
    else if (fs::is_directory(status))
      fs::create_directory(target, it->path(), error);
    else if (fs::is_regular_file(status))
      fs::copy_file(it->path(), target, error);
  }
  if (!error) return true;
  *why = "cannot copy " + from + ": " + error.message();
  return false;
}

// The lines of an account file, less those of the names given.
std::string WithoutNames(const std::string &text, const std::vector<std::string> &names) {
  std::string kept;
  size_t at = 0;
  // Walks line by line, keeping each newline; the name is the text before the first colon, and a
  // final line without newline is kept as is. Example: with names {ifxuser}, a line ifxuser:x:...
  // is dropped and root:x:0:... kept.
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(at, end - at);
    const std::string name = line.substr(0, line.find(':'));
    if (std::find(names.begin(), names.end(), name) == names.end()) kept += line;
    at = end;
  }
  return kept;
}

// The fixture's lines of the three account files.
struct AccountLines {
  // names lists every account and group the fixture adds; passwd, shadow and group hold the text
  // appended to each file.
  std::vector<std::string> names;
  std::string passwd, shadow, group;
};

struct Made {
  // tried makes the set-up run once per process; an empty why after it means the accounts are
  // ready.
  bool tried = false;
  std::string why;
  std::unique_ptr<zortest::TempDir> dir;
  RootAccounts accounts;
  AccountLines lines;
};

Made &TheAccounts() {
  static Made made;
  return made;
}

} // namespace

bool AccountsInPrivateEtc(const std::string &dir, std::string *why) {
  const AccountLines &lines = TheAccounts().lines;
  const std::string etc = dir + "/etc";
  // Copies all of /etc, then in each account file drops the lines of the fixture's names before
  // appending the fixture's own, so no name appears twice.
  if (!CopyFolder("/etc", etc, why)) return false;
  const std::pair<const char *, const std::string *> files[] = {
      {"passwd", &lines.passwd}, {"shadow", &lines.shadow}, {"group", &lines.group}};
  for (const auto &[name, added] : files) {
    const std::string path = etc + "/" + name;
    zortest::WriteFile(path, WithoutNames(zortest::ReadFile(path), lines.names) + *added);
  }
  // Modes are set after the rewrite, with shadow readable by its owner only.
  chmod((etc + "/passwd").c_str(), 0644);
  chmod((etc + "/group").c_str(), 0644);
  chmod((etc + "/shadow").c_str(), 0600);
  // Binding the copy over /etc makes the name service read the rewritten files inside this mount
  // namespace.
  if (mount(etc.c_str(), "/etc", nullptr, MS_BIND, nullptr) == 0) return true;
  *why = std::string("cannot bind over /etc: ") + strerror(errno);
  return false;
}

const RootAccounts *Accounts(std::string *why) {
  Made &made = TheAccounts();
  // Later calls return the first result and its reason without trying again.
  if (made.tried) {
    if (why) *why = made.why;
    return made.why.empty() ? &made.accounts : nullptr;
  }
  made.tried = true;
  if (geteuid() != 0) {
    made.why = "needs root (real accounts in a private mount namespace)";
    if (why) *why = made.why;
    return nullptr;
  }
  made.dir = std::make_unique<zortest::TempDir>();
  // 0755 lets the accounts reach their homes inside the folder.
  chmod(made.dir->path().c_str(), 0755);
  RootAccounts &a = made.accounts;
  // Each account gets the next free id from 61001 as both uid and gid, and a home folder it owns.
  uint32_t id = FreeId(61001);
  auto account = [&](RootAccount &r, const char *name) {
    r.name = name;
    r.password = MadeUp();
    r.uid = id;
    r.gid = id;
    id = FreeId(id + 1);
    r.home = made.dir->File(std::string("home-") + name);
    std::filesystem::create_directories(r.home);
    chown(r.home.c_str(), r.uid, r.gid);
  };
  account(a.user, "ifxuser");
  account(a.mixed, "IfxMixed");
  account(a.locked, "ifxlocked");
  account(a.other, "ifxother");
  account(a.expired, "ifxexpired");
  account(a.mustChange, "ifxchange");
  account(a.aged, "ifxaged");
  account(a.due, "ifxdue");
  account(a.bare, "ifxbare");
  account(a.later, "ifxlater");
  account(a.rootAlias, "zstoor");
  // zstoor gets uid and gid 0, a second name for root, with a root-owned home.
  a.rootAlias.uid = a.rootAlias.gid = 0;
  chown(a.rootAlias.home.c_str(), 0, 0);
  // extraGroup takes the free id after the last account's.
  a.extraGroup = id;

  AccountLines &lines = made.lines;
  auto line = [&](const RootAccount &r, const std::string &field) {
    lines.names.push_back(r.name);
    lines.passwd += r.name + ":" + field + ":" + std::to_string(r.uid) + ":" +
                    std::to_string(r.gid) + "::" + r.home + ":/bin/sh\n";
  };
  // The shadow entries: the hash, then the days of the last change, the
  // least and most days between changes, the warning and inactive days and
  // the day the account expires (days since 1970-01-01).
  const long today = static_cast<long>(time(nullptr) / 86400);
  auto shadow = [&](const RootAccount &r, const std::string &prefix, const std::string &dates) {
    lines.shadow += r.name + ":" + prefix + HashOf(r.password) + ":" + dates + "\n";
  };
  // Last changed on day 19000, no minimum, 99999 days maximum, 7 days' warning, no inactive or
  // expiry day.
  const std::string usual = "19000:0:99999:7:::";
  const std::string hundredDaysAgo = std::to_string(today - 100);
  // IfxMixed's hash in the password file itself; ifxlocked locked; the
  // others in the shadow file, with their dates.
  line(a.user, "x");
  line(a.mixed, HashOf(a.mixed.password));
  for (const RootAccount *r : {&a.locked, &a.other, &a.expired, &a.mustChange, &a.aged, &a.due,
                               &a.bare, &a.later, &a.rootAlias})
    line(*r, "x");
  shadow(a.user, "", usual);
  shadow(a.locked, "!", usual);
  shadow(a.other, "", usual);
  shadow(a.expired, "", "19000:0:99999:7::0:");        // chage -E 0
  shadow(a.mustChange, "", "0:0:99999:7:::");          // passwd -e
  shadow(a.aged, "", hundredDaysAgo + ":0:30:7:10::"); // inactive since day 40
  shadow(a.due, "", hundredDaysAgo + ":0:30:7:365::"); // a change is due
  shadow(a.bare, "", "::::::");                        // no dates at all
  shadow(a.later, "",
         std::to_string(today - 1) + ":0:99999:7::" + std::to_string(today + 1000) + ":");
  shadow(a.rootAlias, "", usual);
  // Each account but the root alias gets its own group; ifxextra then adds a second group with
  // ifxuser as its member.
  for (const RootAccount *r : {&a.user, &a.mixed, &a.locked, &a.other, &a.expired, &a.mustChange,
                               &a.aged, &a.due, &a.bare, &a.later})
    lines.group += r->name + ":x:" + std::to_string(r->gid) + ":\n";
  lines.names.push_back("ifxextra");
  lines.group += "ifxextra:x:" + std::to_string(a.extraGroup) + ":ifxuser\n";

  // A copy of the whole folder, so that an account file replaced by rename
  // outside (useradd, passwd) cannot drop a bind of that single file.
  if (unshare(CLONE_NEWNS) != 0)
    made.why = std::string("cannot make a mount namespace: ") + strerror(errno);
  else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    made.why = std::string("cannot make the mounts private: ") + strerror(errno);
  else
    AccountsInPrivateEtc(made.dir->path(), &made.why);
  // unshare gives a mount namespace and the recursive MS_PRIVATE keeps the bind from reaching the
  // host's mounts; getpwnam then confirms the accounts are visible.
  if (made.why.empty() && getpwnam("ifxuser") == nullptr)
    made.why = "the fixture accounts are not seen through the name service";
  if (why) *why = made.why;
  return made.why.empty() ? &made.accounts : nullptr;
}

// ---------------------------------------------------------------------------
// The real agent.

void IfxAgentTest::SetUp() {
  zortest::AgentTest::SetUp();
  std::string why;
  accounts_ = Accounts(&why);
  // Without the accounts (not root, or a mount step failed) each agent test is skipped with the
  // reason.
  if (accounts_ == nullptr) GTEST_SKIP() << why;
}

void IfxAgentTest::MakeData(bool online) {
  dataDir_ = Home() + "/informix";
  std::filesystem::create_directories(dataDir_);
  {
    // INFORMIXDIR points here until the databases are made.
    zortest::HomeSpec names;
    names.in = dataDir_;
    names.database = "stores";
    names.online = online;
    // The HomeSpec makes stores; plain (no log) and ansi (logged, MODE ANSI) are made here, and
    // each of the three gets an items table.
    zortest::InformixHome engine(names);
    ASSERT_EQ(engine.error(), "");
    ASSERT_EQ(esql::createDatabase("plain", false, false), "");
    ASSERT_EQ(esql::createDatabase("ansi", true, true), "");
    for (const char *name : {"stores", "plain", "ansi"}) {
      esql::database(name);
      ASSERT_EQ(sqlca.sqlcode, 0) << name;
      esql::execute_immediate("create table items (n integer)");
      ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
      // commit_work ends the transaction the ansi database opened.
      esql::commit_work();
      esql::close_database();
    }
  }
  // The agent runs as the fixture's accounts: the data is theirs to use.
  chmod(Home().c_str(), 0755);
  // Folders 0777 and files 0666 under dataDir_, so the agent under any fixture account can read
  // and write the data.
  for (const auto &entry : std::filesystem::recursive_directory_iterator(dataDir_))
    chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
  chmod(dataDir_.c_str(), 0777);
}

void IfxAgentTest::StartAgent(const IfxAgentOptions &options) {
  // Data is made on the first start only, with that start's online choice; later starts reuse it.
  if (dataDir_.empty()) MakeData(options.online);
  zortest::AgentProgram program;
  program.path = INFORMIX_TEST_AGENT;
  program.name = "zorodbc";
  if (options.debug) program.args = {"-debug"};
  program.args.insert(program.args.end(), options.args.begin(), options.args.end());
  program.traceFile = options.traceFile;
  // The agent's environment holds only INFORMIXDIR and PATH, plus whatever options.env adds.
  program.env = {"INFORMIXDIR=" + dataDir_, "PATH=/usr/bin:/bin"};
  program.env.insert(program.env.end(), options.env.begin(), options.env.end());
  program.console = INFORMIX_TEST_CONSOLE;
  StartAgentProgram(program);
}

} // namespace ifxtest
