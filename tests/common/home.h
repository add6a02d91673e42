// A home with a database and a user: a temporary directory in which a
// client layer's administration makes one database and one user, and the
// process's environment pointing a session there.  Header only, so that a
// test or a benchmark of any folder can use it without linking anything
// beyond its layer.
//
// What differs between the layers (which variables, how the database and
// the user are made) is a HomeLayer: home_oracle.h, home_sybase.h,
// home_informix.h.  The home is
// made when the object is made; error() says why it could not be ("" when
// it was).  When the object goes, the environment variables it set are put
// back as they were and the directory it made is removed.
#ifndef ZOR_TEST_HOME_H
#define ZOR_TEST_HOME_H

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace zortest {

// The names in a home.  Each layer reads the fields it has a use for.
struct HomeSpec {
  std::string database = "test";
  std::string user = "scott";
  std::string password = "tiger";
  std::string adminPassword = "manager"; // SYSTEM's, sa's
  std::string server = "SYBASE";         // the Sybase server's name
  bool online = true;                    // the Informix engine: OnLine or SE
  std::string version = "7.31";          // the Informix engine's version
  bool logging = true, ansi = false;     // the Informix database's mode
  // Where the temporary directory is made ("" for the system's temporary
  // directory, which is also taken when this one cannot be used).
  std::string under;
  // An existing directory to make the home in instead, which is then left
  // in place when the home goes (its owner removes it).
  std::string in;
};

// The variables that point a layer's sessions at a home, as NAME, value.
using HomeEnv = std::vector<std::pair<std::string, std::string>>;

// A layer's part: which variables point its sessions at the home in
// directory dir, and how to make the database and the user of spec in that
// existing directory once they do ("" or why not).
struct HomeLayer {
  HomeEnv (*where)(const std::string &dir, const HomeSpec &spec);
  std::string (*make)(const std::string &dir, const HomeSpec &spec);
};

class Home {
public:
  explicit Home(const HomeLayer &layer, HomeSpec spec = {}) : spec_(std::move(spec)) {
    dir_ = spec_.in.empty() ? MakeDir(spec_.under) : spec_.in;
    if (dir_.empty() && !spec_.under.empty()) dir_ = MakeDir("");
    owned_ = spec_.in.empty() && !dir_.empty();
    if (dir_.empty()) {
      error_ = "cannot make a temporary directory";
      return;
    }
    env_ = layer.where(dir_, spec_);
    Point();
    error_ = layer.make(dir_, spec_);
  }
  ~Home() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
    std::error_code ec;
    if (owned_) std::filesystem::remove_all(dir_, ec);
  }
  Home(const Home &) = delete;
  Home &operator=(const Home &) = delete;

  // "" when the home was made, else why not.
  const std::string &error() const { return error_; }
  bool ok() const { return error_.empty(); }
  // The temporary directory the home is in.
  const std::string &path() const { return dir_; }
  const HomeSpec &spec() const { return spec_; }
  // The variables for another process's environment ("NAME=value").
  std::vector<std::string> Env() const {
    std::vector<std::string> lines;
    for (const auto &[name, value] : env_) lines.push_back(name + "=" + value);
    return lines;
  }
  // Points this process's environment at the home (again: a test may have
  // pointed it elsewhere).
  void Point() {
    for (const auto &[name, value] : env_) {
      bool seen = false;
      for (const auto &s : saved_) seen = seen || s.first == name;
      if (!seen) {
        const char *old = getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      }
      setenv(name.c_str(), value.c_str(), 1);
    }
  }

private:
  static std::string MakeDir(const std::string &under) {
    std::error_code ec;
    std::string parent = under.empty() ? std::filesystem::temp_directory_path(ec).string() : under;
    if (ec || parent.empty()) parent = "/tmp";
    std::string pattern = parent + "/zorhome-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
  }

  HomeSpec spec_;
  std::string dir_, error_;
  bool owned_ = false;
  HomeEnv env_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace zortest

#endif
