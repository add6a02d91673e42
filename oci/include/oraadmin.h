// Administration of the Oracle client layer's databases, for the
// administrator's tool and for tests that make databases: where a database
// lives, creating one, adding users. The Oracle error numbers the layer gives
// come with it (oraerror.h).
#ifndef ZOR_ORAADMIN_H
#define ZOR_ORAADMIN_H

#include "dbcore.h"
#include "oraerror.h"

#include <string>
#include <string_view>

namespace ora {

// Where a database lives: $ORACLE_HOME/dbs/<sid>/.
struct DbPaths {
  std::string dir, data, login;
};
// Fails (false) when ORACLE_HOME is unset or sid is not a valid SID.
bool locateDatabase(const char *home, std::string_view sid, DbPaths &out);
bool validSid(std::string_view sid);

// Administration, used by the administrator's tool and the tests.
// Creates the database files and the SYSTEM login; fails when it exists.
dbc::Error createDatabase(const char *home, std::string_view sid, std::string_view systemPassword);
dbc::Error addUser(const char *home, std::string_view sid, std::string_view user,
                   std::string_view password);

} // namespace ora

#endif
