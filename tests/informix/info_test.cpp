// The information request (1011) by type, engine kind and options, and the
// list of served functions (1035), run in the test process.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "ifx_fixture.h"
#include "qelhandlers.h"
#include "qelopts.h"

namespace {

// The triple of an answer that carries no error; Text, Int2 and Int4 use it unless a case gives
// another.
const QclTriple kClear{0, 0, 0};
// The triple each refused type in the table below (0, 2, 73, 111, 115 and -5) must come back with,
// together with the Int4 value -1.
const QclTriple kRefused{3, 88, 0};

// One answer 2011: its kind (0 text, 2 Int2, 3 Int4), value and triple.
struct Info {
  int kind = -1;
  std::string value; // the text, or the number as text
  QclTriple triple;
  // The defaulted comparison checks kind, text and triple together, so a right value with a wrong
  // triple still fails EXPECT_EQ.
  bool operator==(const Info &) const = default;
};

// Lets gtest print an Info in a failure message; argument-dependent lookup finds it because Info
// is declared in this same namespace.
void PrintTo(const Info &i, std::ostream *os) {
  *os << "kind " << i.kind << " \"" << i.value << "\" (" << i.triple.component << ", "
      << i.triple.odbcIndex << ", " << i.triple.native << ")";
}

// Numbers are kept as their decimal text, so Int2(0) and Int4(0) differ only in kind.
Info Text(const std::string &t) { return {0, t, kClear}; }
Info Int2(int v) { return {2, std::to_string(v), kClear}; }
Info Int4(int v, QclTriple t = kClear) { return {3, std::to_string(v), t}; }

class InfoTest : public ifxtest::IfxBackendTest {
protected:
  // Sends one information request and reads its answer 2011: an Int2 kind chooses how the value is
  // read (0 a terminated text, 2 an Int2, any other kind an Int4). The body must then be used up
  // exactly, so a missing or extra field fails.
  Info Get(short type) {
    QelReqGetInfo(c_, type);
    ifxtest::IfxAnswer a = Next();
    EXPECT_EQ(a.code, 2011);
    Info i;
    i.triple = a.triple;
    i.kind = a.body.Int2();
    i.value = i.kind == 0   ? a.body.NTS()
              : i.kind == 2 ? std::to_string(a.body.Int2())
                            : std::to_string(a.body.Int4());
    EXPECT_TRUE(a.body.ok && a.body.AtEnd());
    return i;
  }
};

TEST_F(InfoTest, TypesByEngineKindAndOptions) {
  struct Options {
    bool hold = false, orderBy = false;
    const char *dbmsName = "", *curDbmsName = nullptr;
  };
  // QelIsOnLine is 0 for SE and 1 for OnLine; -1 is neither, and there type 17 answers the plain
  // "Informix". For type 17 a non-empty dbmsName replaces the engine's name, and a non-null
  // curDbmsName wins over both; the two empty texts fall back to the default.
  const struct {
    short type;
    int kind; // QelIsOnLine
    Options options;
    Info want;
  } cases[] = {
      {1, -1, {}, Int2(0)},
      {14, -1, {}, Text("\\")},
      {16, -1, {}, Int4(-1)},
      {17, -1, {}, Text("Informix")},
      {17, 0, {}, Text("Informix SE")},
      {17, 1, {}, Text("Informix OnLine")},
      {17, 1, {false, false, "MyDbms"}, Text("MyDbms")},
      {17, 1, {false, false, "MyDbms", "Base"}, Text("Base")},
      {17, 1, {false, false, "", ""}, Text("Informix OnLine")},
      {23, 1, {}, Int2(1)},
      {23, 1, {true}, Int2(2)},
      {24, 1, {true}, Int2(2)},
      {26, 1, {}, Int4(1)},
      {29, 1, {}, Text(" ")},
      {32, 1, {}, Int2(10)},
      {41, -1, {}, Text("")},
      {41, 0, {}, Text("")},
      {41, 1, {}, Text(":")},
      {49, 1, {}, Int4(16641375)},
      {52, 1, {}, Int4(815)},
      {53, 1, {}, Int4(0)},
      {71, 1, {}, Int4(0)},
      {89, 1, {}, Text("ACCESS")},
      {90, 1, {}, Text("Y")},
      {90, 1, {false, true}, Text("N")},
      {92, -1, {}, Int4(0)},
      {92, 1, {}, Int4(1)},
      {94, 1, {}, Text("#$")},
      {98, -1, {}, Int2(16)},
      {98, 0, {}, Int2(8)},
      {102, -1, {}, Int4(255)},
      {102, 0, {}, Int4(120)},
      {108, -1, {}, Int4(32767)},
      {108, 0, {}, Int4(32511)},
      {114, -1, {}, Int2(0)},
      {114, 1, {}, Int2(1)},
      {1002, 1, {}, Int2(2)},
      {0, 1, {}, Int4(-1, kRefused)},
      {2, 1, {}, Int4(-1, kRefused)},
      {73, 1, {}, Int4(-1, kRefused)},
      {111, 1, {}, Int4(-1, kRefused)},
      {115, 1, {}, Int4(-1, kRefused)},
      {-5, 1, {}, Int4(-1, kRefused)},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(std::to_string(k.type) + " on " + std::to_string(k.kind));
    // These are globals that last from case to case, so every field is set again each time,
    // including curDbmsName back to null.
    QelIsOnLine = k.kind;
    Hold = k.options.hold;
    OrderBy = k.options.orderBy;
    strcpy(DbmsName, k.options.dbmsName);
    CurDbmsName = k.options.curDbmsName;
    EXPECT_EQ(Get(k.type), k.want);
  }
  // Clears the name for later tests; the last case has already left the other options at their
  // defaults, with QelIsOnLine at 1.
  DbmsName[0] = '\0';
}

TEST_F(InfoTest, SessionValues) {
  MakeDatabase("stores");
  MakeDatabase("alpha");
  strcpy(DbmsVersion, "9.99");
  ASSERT_EQ(Connect("stores").triple, kClear);
  EXPECT_EQ(Get(16), Text("stores"));
  EXPECT_EQ(Get(47), Text("alice"));
  // The engine's own version wins over -version=.
  EXPECT_EQ(Get(18), Text("7.31"));
  // Every level is accepted; the client's level stays set.
  QelSetTxnIsolation(c_, 2);
  ASSERT_EQ(Next().triple, kClear);
  // Type 72 still answers 7 after the client asked for level 2, while QelTxn keeps the 2.
  EXPECT_EQ(Get(72), Int4(7));
  EXPECT_EQ(QelTxn, 2);
  QelGetTxnIsolation(c_);
  ifxtest::IfxAnswer a = Next();
  // The answer has the same layout as 2011: kind 3 (an Int4), then the level set above.
  EXPECT_EQ(a.body.Int2(), 3);
  EXPECT_EQ(a.body.Int4(), 2);
  // DbmsVersion is a global; it is emptied so that later tests see no -version=.
  DbmsVersion[0] = '\0';
}

TEST_F(InfoTest, DatabaseList) {
  // No engine database and no configured base: the empty text.
  EXPECT_EQ(Get(1001), Text(""));
  MakeDatabase("a");
  MakeDatabase("b");
  EXPECT_EQ(Get(1001), Text("a,b"));
  // The configured bases the engine did not name follow.
  Config("[b]\nDBMSNAME = x\n[c]\nDBMSNAME = y\n");
  // b is listed once although both the engine and the configuration name it, and c, known only to
  // the configuration, comes after the engine's names.
  EXPECT_EQ(Get(1001), Text("a,b,c"));
}

// With no session, type 18 answers CurDbmsVersion when it is set, else DbmsVersion when it is not
// empty, else "unknown"; the test leaves both cleared.
TEST_F(InfoTest, VersionBeforeAConnect) {
  strcpy(DbmsVersion, "9.99");
  EXPECT_EQ(Get(18), Text("9.99"));
  CurDbmsVersion = "8.00";
  EXPECT_EQ(Get(18), Text("8.00"));
  DbmsVersion[0] = '\0';
  CurDbmsVersion = nullptr;
  EXPECT_EQ(Get(18), Text("unknown"));
}

TEST_F(InfoTest, CapabilityMapHasFiftyFunctions) {
  QelReqCapability(c_);
  ifxtest::IfxAnswer a = Next();
  EXPECT_EQ(a.code, 2035);
  // The answer is a 100-byte map with one byte per function number.
  const std::string map = a.body.Raw(100);
  ASSERT_TRUE(a.body.ok && a.body.AtEnd());
  std::vector<int> served;
  for (int i = 0; i < 100; i++)
    if (map[static_cast<size_t>(i)] == 1) served.push_back(i);
  std::vector<int> want;
  for (int i = 1; i <= 23; i++) want.push_back(i);
  for (int i = 40; i <= 55; i++) want.push_back(i);
  want.push_back(57);
  for (int i = 60; i <= 67; i++) want.push_back(i);
  want.push_back(71);
  want.push_back(72);
  // Counted from the ranges above: 23 (1-23) + 16 (40-55) + 1 (57) + 8 (60-67) + 2 (71, 72) = 50.
  EXPECT_EQ(served.size(), 50u);
  EXPECT_EQ(served, want);
}

} // namespace
