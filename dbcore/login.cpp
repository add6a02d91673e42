// Logins: names with salted password hashes.
//
// Hashes are crypt(3) strings (yescrypt, falling back to SHA-512) made with
// a fresh random salt, so equal passwords give different hashes. A hash
// carries the cost it was made with, so hashes made at another cost keep
// verifying when the setting changes. The clear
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

// A hash that matches no password, checked when a name is unknown so that
// an unknown name costs as much as a wrong password made at the default
// cost.
constexpr const char *DummySetting = "$y$j75$F5Jx5fExrKuPp53xLKQ..1$";
static_assert(DefaultHashCost == 1, "DummySetting is a hash of the default cost");

int &HashCost() {
  static int cost = DefaultHashCost;
  return cost;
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

std::string hashPassword(std::string_view password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  for (const char *prefix : {"$y$", "$6$"}) {
    // The cost is yescrypt's; SHA-512 keeps its own default rounds.
    const unsigned long count = prefix[1] == 'y' ? static_cast<unsigned long>(HashCost()) : 0;
    if (crypt_gensalt_rn(prefix, count, nullptr, 0, setting, sizeof setting)) {
      std::string h = cryptWith(password, setting);
      if (!h.empty()) return h;
    }
  }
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

std::string storedHash(Database &db, std::string_view name) {
  std::string hash;
  Statement st;
  if (st.prepare(db.handle(), "SELECT hash FROM login WHERE name = ?1").ok()) {
    st.bindText(1, name);
    if (st.step() == SQLITE_ROW) hash = std::string(st.text(0));
  }
  return hash;
}

} // namespace

bool verifyLogin(Database &db, std::string_view name, std::string_view password) {
  std::string hash = storedHash(db, name);
  if (hash.empty()) {
    checkPassword(password, DummySetting);
    return false;
  }
  return checkPassword(password, hash);
}

std::string delegatedSecret(Database &db, std::string_view name, std::string_view password) {
  std::string hash = storedHash(db, name);
  // Under an unknown name the password is hashed as if for a login, so that
  // the text tells nothing; it matches no stored hash.
  std::string would = cryptWith(password, hash.empty() ? DummySetting : hash.c_str());
  if (would.empty()) return {};
  std::string secret = hashPassword(would);
  explicit_bzero(would.data(), would.size());
  return secret;
}

bool verifyDelegated(Database &db, std::string_view name, const std::string &secret) {
  std::string hash = storedHash(db, name);
  if (hash.empty()) {
    checkPassword(DummySetting, secret);
    return false;
  }
  return checkPassword(hash, secret);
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
