// The Informix layer's home (home.h): the directory is INFORMIXDIR, with
// the engine's settings (online, version) and the database (logging,
// ansi; none when its name is empty, for tests that make their own).  The
// layer has no users of its own: sessions are the system's accounts, so
// user and password are not read.
#ifndef ZOR_TEST_HOME_INFORMIX_H
#define ZOR_TEST_HOME_INFORMIX_H

#include "admin.h"
#include "home.h"

namespace zortest {

inline const HomeLayer kInformixLayer = {
    [](const std::string &dir, const HomeSpec &) {
      return HomeEnv{{"INFORMIXDIR", dir}};
    },
    [](const std::string &, const HomeSpec &spec) -> std::string {
      std::string why = esql::initEngine(spec.online, spec.version);
      if (why.empty() && !spec.database.empty())
        why = esql::createDatabase(spec.database, spec.logging, spec.ansi);
      return why;
    },
};

// A home of the Informix layer.
class InformixHome : public Home {
public:
  explicit InformixHome(HomeSpec spec = {}) : Home(kInformixLayer, std::move(spec)) {}
};

} // namespace zortest

#endif
