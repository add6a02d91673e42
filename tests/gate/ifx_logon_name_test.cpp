// One rule for user names in the access check: the Informix connect asks
// with the account it logs the user on as, so no spelling of a denied user
// passes the check and still logs on as that user.
#include "basectrl.h"
#include "esqlint.h"
#include "ifxlogon.h"

#include <gtest/gtest.h>
#include <pwd.h>

#include <string>

namespace {

TEST(IfxLogonName, FoldsAsTheLogonFolds) {
  struct Case {
    const char *name, *logon;
  } cases[] = {
      {"informix", "informix"},
      {"Informix", "informix"},
      {"INFORMIX", "informix"},
      {"\"informix\"", "informix"},
      {"\"Mixed\"", "Mixed"},
      {"\"a\"", "a"},
      {"\"\"", "\"\""},
      {"\"", "\""},
      {"\"ab", "\"ab"},
      {"ab\"", "ab\""},
      {"", ""},
      {" Bob", " bob"},
      {"\xc9t\xc9", "\xc9t\xc9"},
  };
  for (const Case &k : cases) EXPECT_EQ(IfxLogonName(k.name), k.logon) << k.name;
  EXPECT_EQ(IfxLogonName(nullptr), "");
}

std::string Upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Every spelling of the test's own account against the system's accounts
// and the layer's session user: the name the helper gives is the account
// the logon takes, and a denied account is refused in every spelling that
// logs on as it.
TEST(IfxLogonName, NamesTheAccountTheLogonUses) {
  const std::string own = esql::sessionUser();
  ASSERT_NE(getpwnam(own.c_str()), nullptr) << own;
  CtrlDeniedUsers(own.c_str(), 2);
  const bool caseless = Upper(own) == own;
  struct Case {
    std::string spelling;
    bool ours; // the logon takes the test's own account
  } cases[] = {
      {own, true},
      {Upper(own), true},
      {"\"" + own + "\"", true},
      {"\"" + Upper(own) + "\"", caseless},
      {"\"" + own, false},
      {own + " ", false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.spelling);
    std::string name = IfxLogonName(k.spelling.c_str());
    const passwd *account = getpwnam(name.c_str());
    bool ours = account != nullptr && account->pw_name == own;
    EXPECT_EQ(ours, k.ours);
    if (ours) {
      EXPECT_EQ(name, esql::sessionUser());
    }
    EXPECT_FALSE(ours && CtrlIsAuthorized("stores", name.c_str(), "prod", 2) != 0);
  }
}

} // namespace
