// Logins: names with salted password hashes.
//
// Hashes are crypt(3) strings (yescrypt, falling back to SHA-512, or
// SHA-512 by choice) made with a fresh random salt, so equal passwords give
// different hashes. A hash carries the scheme and cost it was made with, so
// hashes made under another setting keep verifying when the setting changes. The clear
// password lives only in the caller's buffers and in this module's stack
// frames while a hash is computed.
#include "dbcore.h"

#include <crypt.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include <cstring>
#include <fstream>
#include <memory>

namespace dbc {

namespace {

// A hash that matches no password, checked when a name is unknown and the
// store holds no login whose hash could stand in for it.
constexpr const char *DummySetting = "$y$j75$F5Jx5fExrKuPp53xLKQ..1$";
static_assert(DefaultHashCost == 1 && DefaultHashScheme == HashScheme::Yescrypt,
              "DummySetting is a hash of the default scheme and cost");

// SHA-512 crypt's rounds at cost 1 (the library's own default); each step
// of the cost doubles them.
constexpr unsigned long Sha512Rounds = 5000;

int &HashCost() {
  static int cost = DefaultHashCost;
  return cost;
}

HashScheme &Scheme() {
  static HashScheme scheme = DefaultHashScheme;
  return scheme;
}

std::string cryptWith(std::string_view password, const char *setting) {
  // crypt takes a NUL-terminated phrase; a password holding a NUL cannot
  // be hashed faithfully and is refused.
  if (password.find('\0') != std::string_view::npos) return {};
  std::string phrase(password);
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  const char *out = crypt_rn(phrase.c_str(), setting, data.get(), sizeof(crypt_data));
  explicit_bzero(phrase.data(), phrase.size());
  std::string result = (out && out[0] != '*') ? out : "";
  explicit_bzero(data.get(), sizeof(crypt_data));
  return result;
}

} // namespace

bool setHashCost(int cost) {
  if (cost < MinHashCost || cost > MaxHashCost) return false;
  HashCost() = cost;
  return true;
}

bool setHashCost(const char *text) {
  char *end = nullptr;
  errno = 0;
  const long cost = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && cost >= MinHashCost && cost <= MaxHashCost &&
         setHashCost(static_cast<int>(cost));
}

const char *const HashCostMistake = "the hash cost (-c) is a whole number from 1 to 11";

int hashCost() { return HashCost(); }

void setHashScheme(HashScheme scheme) { Scheme() = scheme; }

bool setHashScheme(const char *name) {
  if (std::strcmp(name, "yescrypt") == 0)
    setHashScheme(HashScheme::Yescrypt);
  else if (std::strcmp(name, "sha512") == 0)
    setHashScheme(HashScheme::Sha512);
  else
    return false;
  return true;
}

const char *const HashSchemeMistake = "the hash scheme (-m) is yescrypt or sha512";

HashScheme hashScheme() { return Scheme(); }

std::string hashPassword(std::string_view password) {
  const int cost = HashCost();
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // SHA-512 stands in for yescrypt where the library lacks it.
  if (Scheme() == HashScheme::Yescrypt && crypt_gensalt_rn("$y$", static_cast<unsigned long>(cost),
                                                           nullptr, 0, setting, sizeof setting)) {
    std::string h = cryptWith(password, setting);
    if (!h.empty()) return h;
  }
  if (crypt_gensalt_rn("$6$", Sha512Rounds << (cost - 1), nullptr, 0, setting, sizeof setting))
    return cryptWith(password, setting);
  return {};
}

bool checkPassword(std::string_view password, const std::string &hash) {
  if (hash.empty()) return false;
  std::string got = cryptWith(password, hash.c_str());
  if (got.size() != hash.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < hash.size(); i++) diff |= static_cast<unsigned char>(got[i] ^ hash[i]);
  return diff == 0;
}

Error createLoginStore(Database &db) {
  return db.exec("CREATE TABLE login(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,"
                 " hash TEXT NOT NULL)");
}

namespace {

// Runs one statement on a name and a fresh hash of password.
Error storeHash(Database &db, const char *sql, std::string_view name, std::string_view password) {
  std::string hash = hashPassword(password);
  if (hash.empty()) return Error{SQLITE_MISUSE, "cannot hash the password"};
  Statement st;
  Error e = st.prepare(db.handle(), sql);
  if (!e.ok()) return e;
  st.bindText(1, name);
  st.bindText(2, hash);
  if (st.step() != SQLITE_DONE) return db.lastError();
  return e;
}

} // namespace

Error addLogin(Database &db, std::string_view name, std::string_view password) {
  return storeHash(db, "INSERT INTO login(name, hash) VALUES(?1, ?2)", name, password);
}

Error setLogin(Database &db, std::string_view name, std::string_view password) {
  return storeHash(db,
                   "INSERT INTO login(name, hash) VALUES(?1, ?2)"
                   " ON CONFLICT(name) DO UPDATE SET hash = excluded.hash",
                   name, password);
}

Error removeLogin(Database &db, std::string_view name) {
  Statement st;
  Error e = st.prepare(db.handle(), "DELETE FROM login WHERE name = ?1");
  if (!e.ok()) return e;
  st.bindText(1, name);
  if (st.step() != SQLITE_DONE) return db.lastError();
  return e;
}

namespace {

// The setting an unknown name's password is hashed with: the scheme and
// cost of hash under a salt of '.' alone (the salt's encoding of zero bytes,
// which no random salt gives).
std::string standIn(const std::string &hash) {
  const size_t last = hash.rfind('$');
  const size_t salt = last == std::string::npos || last == 0 ? last : hash.rfind('$', last - 1);
  if (salt == std::string::npos || salt + 1 >= last) return DummySetting;
  return hash.substr(0, salt + 1) + std::string(last - salt - 1, '.') + '$';
}

// The hash of name's login ("" when there is none) and the setting an
// unknown name is checked with instead: that of the newest login, whose
// scheme and cost are those the store's logins are made with now. One
// statement, always stepped to its end, reads both, so that the store costs
// a known and an unknown name alike.
struct StoredHashes {
  std::string own, stand_in;
};

StoredHashes storedHashes(Database &db, std::string_view name) {
  StoredHashes h;
  std::string newest;
  Statement st;
  if (st.prepare(db.handle(), "SELECT hash, name = ?1 FROM login WHERE name = ?1"
                              " UNION ALL SELECT * FROM"
                              " (SELECT hash, 0 FROM login ORDER BY id DESC LIMIT 1)")
          .ok()) {
    st.bindText(1, name);
    while (st.step() == SQLITE_ROW) (st.integer(1) ? h.own : newest) = std::string(st.text(0));
  }
  h.stand_in = standIn(newest);
  return h;
}

} // namespace

bool verifyLogin(Database &db, std::string_view name, std::string_view password) {
  StoredHashes h = storedHashes(db, name);
  if (h.own.empty()) {
    checkPassword(password, h.stand_in);
    return false;
  }
  return checkPassword(password, h.own);
}

std::string unknownNameSetting(Database &db) { return storedHashes(db, {}).stand_in; }

std::string delegatedSecret(Database &db, std::string_view name, std::string_view password) {
  StoredHashes h = storedHashes(db, name);
  // Under an unknown name the password is hashed as if for a login, so that
  // the text tells nothing; it matches no stored hash.
  std::string would = cryptWith(password, h.own.empty() ? h.stand_in.c_str() : h.own.c_str());
  if (would.empty()) return {};
  std::string secret = hashPassword(would);
  explicit_bzero(would.data(), would.size());
  return secret;
}

bool verifyDelegated(Database &db, std::string_view name, const std::string &secret) {
  StoredHashes h = storedHashes(db, name);
  if (h.own.empty()) {
    checkPassword(DummySetting, secret);
    return false;
  }
  return checkPassword(h.own, secret);
}

std::string readPasswordFile(const std::string &path, std::string &out) {
  std::ifstream in(path);
  struct stat st;
  if (!in || stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (st.st_mode & (S_IRWXG | S_IRWXO)) return "group or others may read it (chmod 600 it)";
  std::getline(in, out);
  if (!out.empty() && out.back() == '\r') out.pop_back();
  if (in.bad()) return "cannot be read";
  return {};
}

std::string reasonOf(const Error &e) {
  const std::string &m = e.message;
  auto endsWith = [&m](const char *tail) {
    size_t n = std::strlen(tail);
    return m.size() >= n && m.compare(m.size() - n, n, tail) == 0;
  };
  if (m.find("constraint failed") != std::string::npos) return "it exists already";
  switch (e.code & 0xff) {
  case SQLITE_CANTOPEN:
  case SQLITE_PERM:
  case SQLITE_READONLY:
  case SQLITE_AUTH:
    if (endsWith(sqlite3_errstr(e.code & 0xff)) || endsWith("unable to open database file") ||
        endsWith("attempt to write a readonly database"))
      return "cannot open or write its files: check the owner and mode of the directory";
    break;
  case SQLITE_BUSY:
  case SQLITE_LOCKED: return "its files are in use by another process: try again";
  case SQLITE_CORRUPT:
  case SQLITE_NOTADB: return "a file of it is damaged or not a database file";
  case SQLITE_FULL: return "the disk is full";
  case SQLITE_IOERR: return "the system failed to read or write its files";
  default: break;
  }
  return m;
}

void wipeArgument(char *arg) {
  if (arg) explicit_bzero(arg, std::strlen(arg));
}

} // namespace dbc
