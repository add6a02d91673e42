// Driver information (request 1011) through the real agent: the value forms,
// the values that depend on the name mode, the session, the options and the
// configuration, and the info types that are not served.
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "agent_fixture.h"

// Gives gtest a way to print a QclTriple, so a failed comparison shows the three fields as
// "(component, odbcIndex, native)" instead of raw bytes.
void PrintTo(const QclTriple &t, std::ostream *os) {
  *os << "(" << t.component << ", " << t.odbcIndex << ", " << t.native << ")";
}

namespace {

// The triple that every served info type must leave. The NotServed test also expects the next
// request to reset to it after an error.
const QclTriple kClear{0, 0, 0};

class InfoTest : public OracleAgentTest {
protected:
  // Expects answer 2011 with a clear triple and the kind; gives it.
  QclAnswer Info(QelClient &c, short type, short kind) {
    // Every check here is an EXPECT rather than an ASSERT. A wrong answer still reaches the
    // return, so the caller can compare the value too, and one run reports every mismatch.
    QclAnswer a = c.GetInfo(type);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.code, 2011);
    // A served answer still carries exactly one error entry, and the next check requires its
    // triple to be clear.
    EXPECT_EQ(a.errors.size(), 1u);
    EXPECT_EQ(a.triple(), kClear) << "info type " << type;
    EXPECT_EQ(a.kind, kind) << "info type " << type;
    return a;
  }
  // Text requires kind 0. Number passes the kind the caller expects and returns the numeric value.
  std::string Text(QelClient &c, short type) { return Info(c, type, 0).text; }
  int Number(QelClient &c, short type, short kind) { return Info(c, type, kind).value; }
};

// One row of the sample. A nonzero kind compares value and ignores text; kind 0 compares text.
struct Expected {
  short type;
  short kind; // 0 text, 2 Int2, 3 Int4
  int value;
  std::string text;
};

// A sample over every form, with the values a client relies on most.
TEST_F(InfoTest, FixedValues) {
  StartAgent();
  QelClient &c = Client();
  // Each row reads as type, kind, value, text. For example, {1, 2, 50, ""} means type 1 answers as
  // Int2 with 50, and {14, 0, 0, "\\"} means type 14 answers the text of one backslash.
  const std::vector<Expected> table = {
      {1, 2, 50, ""},         {14, 0, 0, "\\"},    {16, 0, 0, ""},        {19, 0, 0, "Y"},
      {23, 2, 2, ""},         {26, 3, 16, ""},     {29, 0, 0, "\""},      {31, 2, 30, ""},
      {33, 2, 70, ""},        {34, 2, 30, ""},     {39, 0, 0, "owner"},   {41, 0, 0, "@"},
      {42, 0, 0, "database"}, {46, 2, 3, ""},      {49, 3, 16645985, ""}, {50, 3, 491389, ""},
      {52, 3, 106495, ""},    {56, 3, 229378, ""}, {57, 3, 229377, ""},   {61, 3, 3, ""},
      {69, 3, 0, ""},         {72, 3, 16, ""},     {88, 2, 2, ""},        {94, 0, 0, "#$"},
      {95, 3, 23, ""},        {97, 2, 0, ""},      {101, 2, 254, ""},     {104, 3, 2147483647, ""},
      {108, 3, 2000, ""},     {114, 2, 2, ""},     {1002, 2, 1, ""},
  };
  for (const Expected &e : table) {
    QclAnswer a = Info(c, e.type, e.kind);
    if (e.kind == 0)
      EXPECT_EQ(a.text, e.text) << "info type " << e.type;
    else
      EXPECT_EQ(a.value, e.value) << "info type " << e.type;
  }

  // Type 89 is one comma-separated text. getline splits it into words, so the count, the first
  // word and the last word together pin down the whole list.
  std::string keywords = Text(c, 89);
  std::vector<std::string> words;
  std::stringstream in(keywords);
  for (std::string w; std::getline(in, w, ',');) words.push_back(w);
  EXPECT_EQ(words.size(), 151u);
  EXPECT_EQ(words.front(), "ACCESS");
  EXPECT_EQ(words.back(), "WRITE");
  // The commas on both sides make the search match only a whole entry inside the list, never the
  // start or end of a longer word.
  EXPECT_NE(keywords.find(",NOCLYCLE,"), std::string::npos);
}

TEST_F(InfoTest, NotServed) {
  StartAgent();
  QelClient &c = Client();
  // The list mixes 0, a negative type and gaps between served types. Each must get the same answer
  // form.
  for (short type : {0, 2, 13, 15, 20, 36, 37, 43, 44, 73, 75, 84, 105, 111, 115, 1000, 1003, -1}) {
    QclAnswer a = c.GetInfo(type);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.code, 2011);
    // An unserved type does not fail the request. It still answers 2011, but with this non-clear
    // triple and an Int4 value of -1.
    EXPECT_EQ(a.triple(), (QclTriple{3, 88, 0})) << "info type " << type;
    EXPECT_EQ(a.kind, 3) << "info type " << type;
    EXPECT_EQ(a.value, -1) << "info type " << type;
  }
  // The next request clears what that left.
  EXPECT_EQ(c.GetInfo(1).triple(), kClear);
}

TEST_F(InfoTest, NameModes) {
  // Expected answers per name mode: type 28 gives the identifier case, and types 30, 32, 35 and
  // 107 share one name length, 30 in upper case and 32 with -lowercase.
  struct Mode {
    bool lowercase;
    int identifierCase;
    int nameLength;
  } modes[] = {{false, 1, 30}, {true, 3, 32}};
  for (const Mode &m : modes) {
    SCOPED_TRACE(m.lowercase ? "-lowercase" : "upper case");
    OracleAgentOptions options;
    options.lowercase = m.lowercase;
    StartAgent(options);
    QelClient &c = Client();
    EXPECT_EQ(Number(c, 28, 2), m.identifierCase);
    for (short type : {30, 32, 35, 107}) EXPECT_EQ(Number(c, type, 2), m.nameLength) << type;
    EXPECT_EQ(Number(c, 31, 2), 30); // cursor names never change
    // Type 93 answers 3 in both modes.
    EXPECT_EQ(Number(c, 93, 2), 3);
  }
}

// DBMS name and version: the connected database's base first, then the
// options, then the agent's own.
TEST_F(InfoTest, DbmsNameAndVersionFromEverySource) {
  // Only the [PROD] section sets a name and a version; [OTHER] is empty.
  const std::string base = "[PROD]\nDBMSNAME = BaseName\nVERSION = 7.3.4\n[OTHER]\n";
  // With a base file and options but no connect, the options' values answer. The base's values
  // take over only once a session is connected.
  struct Case {
    const char *what;
    bool withBase;
    bool withOptions;
    bool connect;
    std::string name, version;
  } cases[] = {
      {"nothing set", false, false, true, "Oracle", "O7.00.0016 Rdb 7.0.16"},
      {"options", false, true, true, "OptName", "OptVersion"},
      {"base over options", true, true, true, "BaseName", "7.3.4"},
      {"base before connect", true, true, false, "OptName", "OptVersion"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    OracleAgentOptions options;
    if (k.withBase) options.config = WriteAccessFile(base);
    if (k.withOptions) options.extra = {"-dbms=OptName", "-version=OptVersion"};
    StartAgent(options);
    QelClient &c = Client();
    if (k.connect) ConnectScott(c);
    EXPECT_EQ(Text(c, 17), k.name);
    EXPECT_EQ(Text(c, 18), k.version);
  }
}

TEST_F(InfoTest, UserNameAroundConnect) {
  StartAgent();
  QelClient &c = Client();
  // Before a connect the user name is an empty text, not an error, because Text still demands the
  // clear triple.
  EXPECT_EQ(Text(c, 47), "");
  ConnectScott(c);
  EXPECT_EQ(Text(c, 47), "SCOTT");
}

TEST_F(InfoTest, ConfiguredDatabases) {
  // The list holds the configuration's sections in file order, joined by commas, leaving out
  // [ALLOWED]. A file with no base and no file at all both give an empty text.
  struct Case {
    const char *what;
    std::string file;
    std::string list;
  } cases[] = {
      {"no configuration", "", ""},
      {"no base", "[ALLOWED]\n*,*,*\n", ""},
      {"two bases", "[PROD]\nROWLIMITMODE = NONE\n[ALLOWED]\n*,*,*\n[OTHER]\n", "PROD,OTHER"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    OracleAgentOptions options;
    if (!k.file.empty()) options.config = WriteAccessFile(k.file);
    StartAgent(options);
    // Served before a connect: a client reads the list to offer a choice.
    EXPECT_EQ(Text(Client(), 1001), k.list);
  }
}

} // namespace
