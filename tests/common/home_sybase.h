// The Sybase layer's home (home.h): the directory is SYBASE, holding the
// server `server` (sa's password adminPassword) with the database and a
// login of the user, whose default database it is and who is a user of it,
// granted CREATE TABLE, VIEW and PROCEDURE there.
#ifndef ZOR_TEST_HOME_SYBASE_H
#define ZOR_TEST_HOME_SYBASE_H

#include "home.h"
#include "sybserver.h"

namespace zortest {

inline const HomeLayer kSybaseLayer = {
    [](const std::string &dir, const HomeSpec &) {
      return HomeEnv{{"SYBASE", dir}};
    },
    [](const std::string &dir, const HomeSpec &spec) -> std::string {
      dbc::Error e = syb::createServer(dir, spec.server, spec.adminPassword);
      if (!e.ok()) return "cannot make the server " + spec.server + ": " + e.message;
      std::string srv = dir + "/data/" + spec.server;
      e = syb::createDatabase(srv, spec.database);
      if (!e.ok()) return "cannot make the database " + spec.database + ": " + e.message;
      e = syb::addLogin(srv, spec.user, spec.password, spec.database);
      if (e.ok()) e = syb::addUser(srv, spec.database, spec.user);
      if (!e.ok()) return "cannot make the login " + spec.user + ": " + e.message;
      // The rows GRANT CREATE TABLE, CREATE VIEW, CREATE PROCEDURE TO user
      // leaves (actions 198, 207 and 222 of object 0).
      dbc::Database db;
      e = db.open(dbc::databasePath(syb::databasesOf(srv), spec.database), false);
      if (e.ok())
        e = db.exec(("INSERT INTO sysprotects SELECT 0, uid, a.action, 1, NULL, 1 FROM sysusers,"
                     " (SELECT 198 AS action UNION ALL SELECT 207 UNION ALL SELECT 222) a"
                     " WHERE name = " +
                     dbc::quoteLiteral(spec.user))
                        .c_str());
      if (!e.ok()) return "cannot grant " + spec.user + " its objects: " + e.message;
      return "";
    },
};

// A home of the Sybase layer.
class SybaseHome : public Home {
public:
  explicit SybaseHome(HomeSpec spec = {}) : Home(kSybaseLayer, std::move(spec)) {}
  // The server's directory, where the administration adds to it.
  std::string ServerDir() const { return path() + "/data/" + spec().server; }
};

} // namespace zortest

#endif
