// One rule for user names in the access check: the Sybase connect asks with
// the name under which the layer logs the user on, so no spelling of a
// denied user passes the check and still logs on as that user.
#include "basectrl.h"
#include "fixture.h"
#include "syblogon.h"

#include <cstdlib>
#include <string>

using namespace ctfix;

namespace {

::testing::Environment *const Env = ::testing::AddGlobalTestEnvironment(new ServerFixture);

constexpr const char *MixedPassword = "mixed-secret";

// What the Sybase connect hands ct_con_props: the name lower-cased unless
// it begins with a double quote.
std::string SentByTheAgent(const std::string &spelling) {
  std::string v = spelling;
  if (v.empty() || v.front() != '"')
    for (char &c : v)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return v;
}

TEST(SybLogonName, FoldsAsTheLogonFolds) {
  struct Case {
    const char *name, *logon;
  } cases[] = {
      {"u1", "u1"},
      {"U1", "u1"},
      {"Joe", "joe"},
      {"\"u1\"", "u1"},
      {"\"Mixed\"", "Mixed"},
      {"\"a b\"", "a b"},
      {"\"joe", "\"joe"},
      {"joe\"", "joe\""},
      {"\"", "\""},
      {"\"\"", ""},
      {"", ""},
      {" U1", " u1"},
      {"\xc9t\xc9", "\xc9t\xc9"},
  };
  for (const Case &k : cases) EXPECT_EQ(SybLogonName(k.name), k.logon) << k.name;
  EXPECT_EQ(SybLogonName(nullptr), "");
}

// Every spelling against the layer's own logon: the name the helper gives
// is the login the session runs as, and a denied login is refused in every
// spelling that logs on as it.
TEST(SybLogonName, NamesTheLoginTheLayerUses) {
  const char *sybase = std::getenv("SYBASE");
  ASSERT_NE(sybase, nullptr);
  std::string server = std::string(sybase) + "/data/" + Server;
  ASSERT_TRUE(syb::addLogin(server, "Mixed", MixedPassword, "master").ok());
  CtrlDeniedUsers("u1", 2);
  struct Case {
    const char *spelling;
    const char *password;
    const char *login; // whom the logon makes the session, "" for nobody
  } cases[] = {
      {"u1", UserPassword, "u1"},       {"U1", UserPassword, "u1"},
      {"\"u1\"", UserPassword, "u1"},   {"\"U1\"", UserPassword, ""},
      {"MIXED", MixedPassword, ""},     {"\"Mixed\"", MixedPassword, "Mixed"},
      {"\"mixed\"", MixedPassword, ""}, {"Joe", JoePassword, "joe"},
      {"\"u1", UserPassword, ""},       {" u1", UserPassword, ""},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.spelling);
    std::string name = SybLogonName(k.spelling);
    std::string sent = SentByTheAgent(k.spelling);
    Session s;
    bool logged = s.connect(sent.c_str(), k.password) == CS_SUCCEED;
    EXPECT_EQ(logged, k.login[0] != '\0');
    if (logged) {
      char user[64] = "";
      ASSERT_EQ(ct_con_props(s.con(), CS_GET, CS_USERNAME, user, sizeof user, nullptr), CS_SUCCEED);
      EXPECT_EQ(std::string(user), k.login);
      EXPECT_EQ(name, k.login);
    }
    // The denied login u1 passes the check in no spelling that logs on as it.
    EXPECT_FALSE(logged && std::string(k.login) == "u1" &&
                 CtrlIsAuthorized("sales", name.c_str(), "prod", 2) != 0);
  }
}

} // namespace
