// One rule for user names in the access check: the Oracle connect asks with
// the name under which orlon logs the user on, so no spelling of a denied
// user passes the check and still logs on as that user.
#include "basectrl.h"
#include "ocifixture.h"
#include "oralogon.h"

#include <string>

namespace {

TEST(OraLogonName, FoldsAsTheLogonFolds) {
  struct Case {
    const char *name, *logon;
  } cases[] = {
      {"scott", "SCOTT"},
      {"Scott", "SCOTT"},
      {"SCOTT", "SCOTT"},
      {"\"SCOTT\"", "SCOTT"},
      {"\"scott\"", "scott"},
      {"\"Mi xed\"", "Mi xed"},
      {" SCOTT", " SCOTT"},
      {"scott ", "SCOTT "},
      {"a$b#_9", "A$B#_9"},
      {"\"\"scott\"\"", "\"scott\""},
      {"\"", "\""},
      {"\"\"", ""},
      {"", ""},
      {"\xe9t\xe9", "\xe9T\xe9"},
  };
  for (const Case &k : cases) EXPECT_EQ(OraLogonName(k.name), k.logon) << k.name;
  EXPECT_EQ(OraLogonName(nullptr), "");
}

// Every spelling of a denied user: either the check refuses it, or the
// logon does not make the session that user.
class DeniedSpellings : public OciTest {};

TEST_F(DeniedSpellings, NoSpellingOfADeniedUserLogsOnAsIt) {
  // A second user whose name differs from SCOTT only in case.
  ASSERT_TRUE(ora::addUser(home.c_str(), "test", "\"scott\"", "tiger").ok());
  CtrlDeniedUsers("scott", 1); // listed as SCOTT
  struct Case {
    const char *spelling;
    bool allowed;     // the access check's decision on the logon name
    const char *user; // whom orlon makes the session, "" for nobody
  } cases[] = {
      {"scott", false, "SCOTT"},    {"Scott", false, "SCOTT"},     {"SCOTT", false, "SCOTT"},
      {"sCoTt", false, "SCOTT"},    {"\"SCOTT\"", false, "SCOTT"}, {"\"scott\"", true, "scott"},
      {" SCOTT", true, ""},         {"SCOTT ", true, ""},          {"\" SCOTT\"", true, ""},
      {"\"\"SCOTT\"\"", false, ""},
  };
  for (const Case &k : cases) {
    std::string name = OraLogonName(k.spelling);
    EXPECT_EQ(CtrlIsAuthorized("test", name.c_str(), "prod", 1), k.allowed ? 1 : 0) << k.spelling;
    OraLda l{};
    std::string user = logon(l, k.spelling, "tiger") == 0 ? value(l, "select user from dual") : "";
    ologof(&l);
    EXPECT_EQ(user, k.user) << k.spelling;
    EXPECT_FALSE(k.allowed && user == "SCOTT") << k.spelling;
  }
}

TEST(DeniedQuotedName, NamesTheUserSpelledInside) {
  // Listed in quotes: the lower-case user blake, not BLAKE.
  CtrlDeniedUsers("\"blake\"", 1);
  struct Case {
    const char *spelling;
    int allowed;
  } cases[] = {
      {"\"blake\"", 0},
      {"blake", 1},
      {"BLAKE", 1},
      {"\"BLAKE\"", 1},
  };
  for (const Case &k : cases)
    EXPECT_EQ(CtrlIsAuthorized("test", OraLogonName(k.spelling).c_str(), "prod", 1), k.allowed)
        << k.spelling;
}

} // namespace
