// The Oracle layer's home (home.h): the directory is ORACLE_HOME, the
// database the instance ORACLE_SID made with SYSTEM's password
// adminPassword, the user made in it.
#ifndef ZOR_TEST_HOME_ORACLE_H
#define ZOR_TEST_HOME_ORACLE_H

#include "home.h"
#include "oraadmin.h"

namespace zortest {

inline const HomeLayer kOracleLayer = {
    [](const std::string &dir, const HomeSpec &spec) {
      return HomeEnv{{"ORACLE_HOME", dir}, {"ORACLE_SID", spec.database}};
    },
    [](const std::string &dir, const HomeSpec &spec) -> std::string {
      dbc::Error e = ora::createDatabase(dir.c_str(), spec.database, spec.adminPassword);
      if (!e.ok()) return "cannot make the database " + spec.database + ": " + e.message;
      e = ora::addUser(dir.c_str(), spec.database, spec.user, spec.password);
      if (!e.ok()) return "cannot make the user " + spec.user + ": " + e.message;
      return "";
    },
};

// A home of the Oracle layer.
class OracleHome : public Home {
public:
  explicit OracleHome(HomeSpec spec = {}) : Home(kOracleLayer, std::move(spec)) {}
};

} // namespace zortest

#endif
