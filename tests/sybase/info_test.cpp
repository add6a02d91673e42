// Driver information (request 1011) through the real Sybase agent: the
// fixed values in each form, the values of the session, the base
// configuration and the options, the databases a client may choose, and
// the info types that are not served.
#include <string>
#include <vector>

#include "agent_fixture.h"

namespace {

::testing::Environment *const Env = ::testing::AddGlobalTestEnvironment(new ctfix::ServerFixture);

using Triples = std::vector<QclTriple>;
const Triples kClear = {{0, 0, 0}};

// Bases sales (its DBMS name and version), test and other, and master
// refused to every user.
const char kBases[] = "[sales]\nDBMSNAME = SalesServer\nVERSION = 11.9.2\n"
                      "[test]\nROWLIMITMODE = NONE\n[other]\nROWLIMITMODE = NONE\n"
                      "[DENIED]\nmaster,*,*\n";

struct Expected {
  short type;
  short kind; // 0 text, 2 Int2, 3 Int4
  int value;
  std::string text;
};

class InfoTest : public SybaseAgentTest {
protected:
  // Expects 2011 without error and of the kind; gives it.
  QclAnswer Info(short type, short kind) {
    QclAnswer a = Client().GetInfo(type);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.code, 2011);
    EXPECT_EQ(a.errors, kClear) << "info type " << type;
    EXPECT_EQ(a.kind, kind) << "info type " << type;
    return a;
  }
  std::string Text(short type) { return Info(type, 0).text; }
};

TEST_F(InfoTest, FixedValues) {
  StartAgent();
  const std::vector<Expected> table = {
      {1, 2, 50, ""},    {14, 0, 0, "\\"},     {19, 0, 0, "N"},     {22, 2, 1, ""},
      {23, 2, 2, ""},    {26, 3, 2, ""},       {28, 2, 3, ""},      {29, 0, 0, " "},
      {30, 2, 30, ""},   {33, 2, 0, ""},       {41, 0, 0, "."},     {42, 0, 0, "database"},
      {46, 2, 3, ""},    {49, 3, 8388607, ""}, {50, 3, 458495, ""}, {52, 3, 130557, ""},
      {53, 3, 0, ""},    {54, 3, 409087, ""},  {55, 3, 15871, ""},  {56, 3, 409599, ""},
      {62, 3, 257, ""},  {67, 3, 134401, ""},  {71, 3, 3072, ""},   {72, 3, 14, ""},
      {88, 2, 1, ""},    {94, 0, 0, "$[]"},    {101, 2, 250, ""},   {104, 3, 2147483647, ""},
      {108, 3, 255, ""}, {110, 3, 511, ""},    {114, 2, 1, ""},     {1002, 2, 3, ""},
  };
  for (const Expected &e : table) {
    QclAnswer a = Info(e.type, e.kind);
    if (e.kind == 0)
      EXPECT_EQ(a.text, e.text) << "info type " << e.type;
    else
      EXPECT_EQ(a.value, e.value) << "info type " << e.type;
  }
  const std::string keywords = Text(89);
  EXPECT_EQ(keywords.size(), 1220u);
  EXPECT_EQ(keywords.rfind("$CHANNEL,$CURFIELD,", 0), 0u);
  EXPECT_EQ(keywords.substr(keywords.size() - 15), "WHILE,WRITETEXT");
  EXPECT_NE(Trace().find("QelReqGetInfo()\n"), std::string::npos);
}

TEST_F(InfoTest, NotServed) {
  StartAgent();
  for (short type : {0, 2, 13, 15, 20, 36, 37, 43, 44, 73, 75, 84, 105, 111, 115, 1000, 1003}) {
    QclAnswer a = Client().GetInfo(type);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.code, 2011);
    EXPECT_EQ(a.errors, (Triples{{3, 88, 0}})) << "info type " << type;
    EXPECT_EQ(a.kind, 3) << "info type " << type;
    EXPECT_EQ(a.value, -1) << "info type " << type;
  }
  EXPECT_EQ(Client().GetInfo(1).errors, kClear);
}

// Database, DBMS name and version, user: from the session, the base of the
// current database, the options, or the agent's own.
TEST_F(InfoTest, SessionValuesFollowTheCurrentDatabase) {
  struct Case {
    const char *what;
    bool withOptions;
    std::string database, name, version;
  } cases[] = {
      {"a base with both", false, "sales", "SalesServer", "11.9.2"},
      {"a base without them", false, "test", "Sybase", "O7.00.0016 Rdb 7.0.16"},
      {"the options", true, "test", "OptName", "OptVersion"},
      {"a base before the options", true, "sales", "SalesServer", "11.9.2"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    SybaseAgentOptions options;
    options.config = WriteAccessFile(kBases);
    if (k.withOptions) options.extra = {"-dbms=OptName", "-version=OptVersion"};
    StartAgent(options);
    EXPECT_EQ(Text(47), "");
    EXPECT_EQ(Text(17), k.withOptions ? "OptName" : "Sybase");
    ConnectSa(Client());
    if (k.database != "sales") {
      ASSERT_EQ(Client().SetConnectOption(109, k.database).errors.size(), 1u);
    }
    EXPECT_EQ(Text(16), k.database);
    EXPECT_EQ(Text(17), k.name);
    EXPECT_EQ(Text(18), k.version);
    EXPECT_EQ(Text(47), "sa");
  }
}

// 1001: the configured bases the server does not have, then the server's
// databases, without those the access file refuses; before a session only
// the configured bases.
TEST_F(InfoTest, DatabasesToChooseFrom) {
  SybaseAgentOptions options;
  options.config = WriteAccessFile(kBases);
  StartAgent(options);
  EXPECT_EQ(Text(1001), "sales,test,other");
  ConnectSa(Client());
  EXPECT_EQ(Text(1001), "other,tempdb,sybsystemprocs,sales,test");

  StartAgent();
  ConnectSa(Client());
  EXPECT_EQ(Text(1001), "master,tempdb,sybsystemprocs,sales,test");
}

} // namespace
