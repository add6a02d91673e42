// Fetching: how row blocks are cut into packets and answers in both
// modes, what ends an answer, the value encodings, and long values read in
// pieces.
#include "execute_fixture.h"
#include "../common/hex.h"

namespace exectest {
namespace {

using zortest::FromHex;
using zortest::HexCells;

using Rows = std::vector<std::vector<std::string>>;

// Fetches result rows through the Agent fixture's requests and checks how each answer is cut into
// packets: the more flag, the end state, the triple, the values per packet, and the raw bytes
// after the 22-byte packet head. The fixture fills tables through a second cursor on lda using
// oopen, oparse, obndrn and oexec. It sets the global MaxRowBlock and MaxDataSize before prepare
// and execute, and tests may set them again before fetching. Limit derives the packet limit from
// those options and the slot's RowWidth, and CheckShape holds every packet to it. LongValues adds
// a 70000-byte LONG value that is read back in pieces with FetchCol.
class Fetching : public Agent {
protected:
  // Table n: k NUMBER(10), n NUMBER(5), s VARCHAR2(20), c CHAR(10), rows
  // 1..count; its rows as the client decodes them.
  Rows FillNarrow(int count) {
    EXPECT_EQ(Sql("CREATE TABLE n (k NUMBER(10), n NUMBER(5), s VARCHAR2(20), c CHAR(10))"), 0);
    Rows rows;
    // The lambda builds each row's values as text for the insert and also keeps them as the row
    // the client should decode. The CHAR(10) value is kept unpadded because fetched CHAR values
    // lose their trailing blanks.
    Insert("INSERT INTO n VALUES (:1, :2, :3, :4)", count, [&](int k, std::vector<std::string> &v) {
      v = {std::to_string(k), std::to_string(k % 100), "s" + std::to_string(k),
           "c" + std::to_string(k % 7)};
      rows.push_back(v);
    });
    return rows;
  }

  // Table d: k NUMBER(10) and 27 DATE columns; a row encodes to 464 bytes
  // against a RowWidth of 221, so the fifth row ends a packet of 2347 bytes.
  Rows FillDates(int count) {
    std::string create = "CREATE TABLE d (k NUMBER(10)";
    std::string insert = "INSERT INTO d VALUES (:1";
    for (int i = 1; i <= 27; i++) {
      create += ", d" + std::to_string(i) + " DATE";
      // Each date is bound as text to markers :2..:28 and converted with TO_DATE in the statement
      // itself.
      insert += ", TO_DATE(:" + std::to_string(i + 1) + ", 'YYYY-MM-DD HH24:MI:SS')";
    }
    EXPECT_EQ(Sql(create + ")"), 0);
    Rows rows;
    Insert(insert + ")", count, [&](int k, std::vector<std::string> &v) {
      v = {std::to_string(k)};
      std::vector<std::string> shown = v;
      for (int i = 1; i <= 27; i++) {
        char b[40];
        // The fields derive from k and i. For k = 1 and i = 1 this gives "1901-02-02 01:01:01":
        // year 1900 + 1, month 1 + 1, day 1 + 1, hour 1, minute 1, second 1.
        snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", 1900 + k % 200, 1 + i % 12,
                 1 + k % 28, i % 24, k % 60, i);
        v.push_back(b);
        // The decoded date carries a ".0" fraction, so the expected row differs from the bound
        // text.
        shown.push_back(std::string(b) + ".0");
      }
      rows.push_back(shown);
    });
    return rows;
  }

  // Inserts rows 1..count through one cursor, every value bound as text.
  template <typename Make> void Insert(const std::string &sql, int count, Make make) {
    OraCda c{};
    // The rows go through a second cursor on the same login. ocof turns autocommit off for the
    // loop, ocom commits once at the end, and ocon turns autocommit back on.
    ASSERT_EQ(oopen(&c, &lda, nullptr, -1, -1, nullptr, -1), 0);
    ASSERT_EQ(oparse(&c, sql.c_str(), -1, 0, 2), 0);
    ocof(&lda);
    std::vector<std::string> v;
    for (int k = 1; k <= count; k++) {
      make(k, v);
      // Each row rebinds every marker by position as a NUL-terminated string (length -1). The
      // buffers of v must not change between obndrn and oexec, and the next make call only
      // replaces them after oexec.
      for (size_t i = 0; i < v.size(); i++)
        ASSERT_EQ(obndrn(&c, static_cast<int>(i) + 1,
                         reinterpret_cast<const uint8_t *>(v[i].c_str()), -1, ORA_EXT_STRING, -1,
                         nullptr, nullptr, -1, -1),
                  0);
      ASSERT_EQ(oexec(&c), 0) << c.rc;
    }
    ocom(&lda);
    ocon(&lda);
    oclose(&c);
  }

  // Prepared and executed with the connection options given.
  int Open(const std::string &sql, int rowBlock = 0, int dataSize = 32768) {
    // These options are globals. They are read at prepare and execute here, and again at fetch, so
    // a test can change them after Open.
    MaxRowBlock = rowBlock;
    MaxDataSize = dataSize;
    int s = Alloc();
    EXPECT_EQ(Prepare(s, sql), Triple{});
    EXPECT_EQ(Execute(s).triple, Triple{});
    return s;
  }

  // The packet limit the answers are held to, from the options at fetch.
  static int Limit(int rowWidth) {
    // In kilobyte mode (MaxRowBlock 0), the limit is MaxBlckSize unless a row plus 27 bytes does
    // not fit in it. In that case rowWidth + 32 is rounded up to the next multiple of 1024, less
    // 5: for rowWidth 2000 and a smaller MaxBlckSize, this gives (2032 / 1024 + 1) × 1024 - 5 =
    // 2043. In row mode the base is 2915 and the rounding uses steps of 1460: rowWidth 3000 gives
    // 3 × 1460 - 5 = 4375.
    if (MaxRowBlock == 0) {
      int v = MaxBlckSize;
      return v < rowWidth + 27 ? ((rowWidth + 32) / 1024 + 1) * 1024 - 5 : v;
    }
    int v = 2915;
    return v < rowWidth + 27 ? ((rowWidth + 32) / 1460 + 1) * 1460 - 5 : v;
  }

  // Checks what every answer must hold: codes, more bytes, end bytes of
  // non-last packets, no packet above the limit but by its largest row.
  static void CheckShape(const Block &b, int limit) {
    for (size_t i = 0; i < b.packets.size(); i++) {
      SCOPED_TRACE("packet " + std::to_string(i));
      const Packet &p = b.packets[i];
      // Only the last packet has a more flag of 0. Every earlier packet must also have end 0, no
      // triple and at least one row.
      const bool last = i + 1 == b.packets.size();
      EXPECT_EQ(p.more, last ? 0 : 1);
      if (!last) {
        EXPECT_EQ(p.end, 0);
        EXPECT_EQ(p.triple, Triple{});
        EXPECT_FALSE(p.rows.empty());
      }
      // The packet's size plus its 5 extra bytes may go past the limit only by the packet's
      // largest row, which is the row written into room made past the limit.
      EXPECT_LE(p.size + 5, static_cast<size_t>(limit) + p.largestRow);
    }
  }
};

// Holds the rows and the end state of one answer, to compare against a case's expected answers.
struct Answer {
  size_t rows;
  int end;
};

TEST_F(Fetching, AnswersEndWhereTheirModeSays) {
  struct Case {
    const char *name;
    int count;                        // rows in the table
    int rowBlock, dataSize;           // options at prepare
    int fetchRowBlock, fetchDataSize; // options at fetch
    std::vector<Answer> answers;
  };
  // End 1 means that rows remain. When the table holds exactly one fetch's rows, the end shows
  // only in a following empty answer. The fetch-time row count governs the answers: prepared with
  // 10 but fetched with 500 gives 500, then 200. The 8 KiB case lists no answers because it is
  // checked separately below.
  const Case cases[] = {
      {"3 rows of 4 columns", 3, 0, 32768, 0, 32768, {{3, 0}}},
      {"10 rows, 100 per fetch", 10, 100, 0, 100, 0, {{10, 0}}},
      {"exactly the rows of a fetch", 5, 5, 0, 5, 0, {{5, 1}, {0, 0}}},
      {"row mode 1000, 300 per fetch", 1500, 1000, 0, 1000, 0, {{1000, 1}, {500, 0}}},
      {"row count raised after prepare", 700, 10, 0, 500, 0, {{500, 1}, {200, 0}}},
      {"row mode after kilobyte prepare", 1200, 0, 32768, 1000, 0, {{1000, 1}, {200, 0}}},
      {"kilobyte budget of 8 KiB, 50 per fetch", 2000, 50, 0, 0, 8192, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The result is ignored, since the table does not exist before the first case.
    Sql("DROP TABLE n");
    Rows source = FillNarrow(c.count);
    int s = Open("SELECT k, n, s, c FROM n ORDER BY k", c.rowBlock, c.dataSize);
    MaxRowBlock = c.fetchRowBlock;
    MaxDataSize = c.fetchDataSize;
    Rows got;
    std::vector<Answer> answers;
    std::vector<size_t> written, largest; // bytes and largest row per answer
    for (int i = 0; i < 20; i++) {
      Block b = Fetch(s);
      written.push_back(0);
      largest.push_back(0);
      for (const Packet &p : b.packets) {
        // Every packet counts its size plus 5 bytes toward the answer's total, the same sum that
        // CheckShape holds to the limit.
        written.back() += p.size + 5;
        largest.back() = std::max(largest.back(), p.largestRow);
      }
      CheckShape(b, Limit(QelSlot(s)->RowWidth));
      EXPECT_EQ(b.last().triple, Triple{});
      // Four columns are selected, so each packet carries four values per row.
      for (const Packet &p : b.packets) EXPECT_EQ(p.values, static_cast<int>(p.rows.size()) * 4);
      Rows rows = b.Rows();
      got.insert(got.end(), rows.begin(), rows.end());
      answers.push_back({rows.size(), b.last().end});
      if (b.last().end == 0) break;
    }
    // With a byte budget and 50 rows per array fetch, each answer stops after the 50-row pass that
    // reaches 8192 bytes. So every answer but the last is a multiple of 50 rows, is at least 8192
    // bytes, and would fall below 8192 without its last pass, which is bounded by 50 times its
    // largest row.
    if (c.fetchRowBlock == 0 && c.fetchDataSize == 8192) {
      // Each answer stops after the 50-row pass that brings it to 8 KiB.
      ASSERT_GE(answers.size(), 4u);
      for (size_t i = 0; i + 1 < answers.size(); i++) {
        EXPECT_EQ(answers[i].end, 1);
        EXPECT_EQ(answers[i].rows % 50, 0u);
        EXPECT_GE(written[i], 8192u);
        EXPECT_LT(written[i] - 50 * largest[i], 8192u);
      }
      EXPECT_EQ(got, source);
    } else {
      ASSERT_EQ(answers.size(), c.answers.size());
      for (size_t i = 0; i < answers.size(); i++) {
        EXPECT_EQ(answers[i].rows, c.answers[i].rows) << "answer " << i;
        EXPECT_EQ(answers[i].end, c.answers[i].end) << "answer " << i;
      }
      // The rows received must be the table's rows in order with none skipped, and then all of
      // them.
      Rows expected(source.begin(), source.begin() + static_cast<long>(got.size()));
      EXPECT_EQ(got, expected);
      EXPECT_EQ(got.size(), source.size());
    }
    QelReqFreeStmt(conn, s, 1);
    Take();
  }
}

// With a result size of 5 and 20 rows per fetch, the first answer carries just 5 rows and ends
// with end 0. The cursor is then cancelled, so the next fetch gets the same triple as a fetch with
// no result.
TEST_F(Fetching, MaximumResultSizeCancelsTheCursor) {
  FillNarrow(30);
  MaxRowBlock = 20;
  int s = Alloc();
  ASSERT_EQ(Prepare(s, "SELECT k, n, s, c FROM n ORDER BY k"), Triple{});
  QelSetMaxResultSize(conn, s, 5);
  Take();
  ASSERT_EQ(Execute(s).triple, Triple{});
  Block b = Fetch(s);
  EXPECT_EQ(b.Rows().size(), 5u);
  EXPECT_EQ(b.last().end, 0);
  EXPECT_EQ(Fetch(s).last().triple, (Triple{3, 56, 3003}));
}

// 5000 rows under the default 32768-byte budget need several answers, each cut into many packets:
// more than ten per answer on average.
TEST_F(Fetching, KilobyteModeCutsPacketsAndKeepsEveryRow) {
  Rows source = FillNarrow(5000);
  int s = Open("SELECT k, n, s, c FROM n ORDER BY k");
  Rows got;
  size_t answers = 0, packets = 0;
  for (;;) {
    Block b = Fetch(s);
    answers++;
    packets += b.packets.size();
    CheckShape(b, Limit(QelSlot(s)->RowWidth));
    Rows rows = b.Rows();
    got.insert(got.end(), rows.begin(), rows.end());
    // The bound of 100 answers stops the loop if the end state never reaches 0.
    if (b.last().end == 0 || answers > 100) break;
  }
  EXPECT_EQ(got, source);
  EXPECT_GT(answers, 1u);
  EXPECT_GT(packets, answers * 10);
}

TEST_F(Fetching, WideDateRowsMayEndAnAnswerPastTheLimit) {
  // Rows of 27 dates encode to more than twice their RowWidth: the last row
  // of an answer is written past the packet limit into room made for it.
  for (int count : {1, 4, 5, 6, 10}) {
    SCOPED_TRACE(count);
    Sql("DROP TABLE d");
    Rows source = FillDates(count);
    // The counts 1, 4, 5, 6 and 10 fall on both sides of the fifth row, which ends a packet
    // according to FillDates.
    int s = Open("SELECT * FROM d ORDER BY k");
    Block b = Fetch(s);
    CheckShape(b, Limit(QelSlot(s)->RowWidth));
    EXPECT_EQ(b.Rows(), source);
    EXPECT_EQ(b.last().end, 0);
    QelReqFreeStmt(conn, s, 1);
    Take();
  }
}

TEST_F(Fetching, AColumnThatCannotBeDefinedFailsTheFetch) {
  // The layer defines at most 1000 columns; the 1001st would travel as
  // whatever its buffer held.
  std::string create = "CREATE TABLE wd (k NUMBER(10)";
  for (int i = 1; i <= 1000; i++) create += ", d" + std::to_string(i) + " DATE";
  ASSERT_EQ(Sql(create + ")"), 0);
  // Selected column 1001 is d1000, because k comes first. It is the only date given a value.
  ASSERT_EQ(Sql("INSERT INTO wd (k, d1000) VALUES (1, TO_DATE('2000-01-02', 'YYYY-MM-DD'))"), 0);
  int s = Open("SELECT * FROM wd");
  Block b = Fetch(s);
  ASSERT_EQ(b.packets.size(), 1u);
  // The fetch fails in its only packet with no rows and end 0. After that the result is gone, so a
  // further fetch is answered like a fetch with no result.
  EXPECT_EQ(b.last().triple, (Triple{4, 56, 1007}));
  EXPECT_TRUE(b.Rows().empty());
  EXPECT_EQ(b.last().end, 0);
  EXPECT_EQ(Fetch(s).last().triple, (Triple{3, 56, 3003}));
}

// 10 / (k - 3) gives -5 for k = 1 and -10 for k = 2; k = 3 divides by zero. Open uses 2 rows per
// array fetch, and the fetch itself runs in kilobyte mode.
TEST_F(Fetching, FetchErrorComesInTheLastPacketWithTheRowsBeforeIt) {
  FillNarrow(10);
  // Two rows per array fetch; the third row divides by zero.
  int s = Open("SELECT k, 10 / (k - 3) FROM n", 2);
  MaxRowBlock = 0;
  Block b = Fetch(s);
  ASSERT_EQ(b.packets.size(), 1u);
  EXPECT_EQ(b.last().triple, (Triple{4, 24, 0}));
  EXPECT_EQ(b.last().end, 0);
  EXPECT_EQ(b.Rows(), (Rows{{"1", "-5"}, {"2", "-10"}}));
  EXPECT_EQ(Fetch(s).last().triple, (Triple{3, 56, 3003}));
}

// A FOR UPDATE cursor answers one row at a time with end 1, then an empty answer with end 0 and no
// triple.
TEST_F(Fetching, ForUpdateAnswersOneRowEach) {
  FillNarrow(3);
  int s = Open("SELECT k FROM n ORDER BY k FOR UPDATE");
  for (int k = 1; k <= 3; k++) {
    Block b = Fetch(s);
    EXPECT_EQ(b.Rows(), (Rows{{std::to_string(k)}}));
    EXPECT_EQ(b.last().end, 1);
  }
  Block end = Fetch(s);
  EXPECT_TRUE(end.Rows().empty());
  EXPECT_EQ(end.last().end, 0);
  EXPECT_EQ(end.last().triple, Triple{});
}

TEST_F(Fetching, PositionedUpdateChangesTheRowOfTheForUpdateCursor) {
  FillNarrow(5);
  // After two fetches the cursor stands on k = 2. The slot's CursorName names it for WHERE CURRENT
  // OF, so only that row changes.
  int cursor = Open("SELECT k FROM n ORDER BY k FOR UPDATE");
  Fetch(cursor);
  Fetch(cursor);
  const std::string name = QelSlot(cursor)->CursorName;
  int s = Alloc();
  ASSERT_EQ(Prepare(s, "UPDATE n SET s = 'changed' WHERE CURRENT OF " + name), Triple{});
  Executed e = Execute(s);
  EXPECT_EQ(e.triple, Triple{});
  EXPECT_EQ(e.counts, std::vector<int>{1});
  EXPECT_EQ(Column("SELECT s FROM n ORDER BY k"),
            (std::vector<std::string>{"s1", "changed", "s3", "s4", "s5"}));
}

TEST_F(Fetching, ValuesOfEveryWireTypeTravelAsStored) {
  ASSERT_EQ(
      Sql("CREATE TABLE w (k NUMBER(10), i1 NUMBER(3), i2 NUMBER(5), i4 NUMBER(10), f FLOAT(20),"
          " g FLOAT(49), big NUMBER(11), dec NUMBER(8,2), num NUMBER, d DATE,"
          " v VARCHAR2(10), ch CHAR(10), r RAW(4), l LONG)"),
      0);
  ASSERT_EQ(Sql("INSERT INTO w VALUES (1, -128, -32768, -2147483648, 1.5, -2.25, -99999999999,"
                " -123456.78, 1234567890123, TO_DATE('1996-02-29 23:59:58',"
                " 'YYYY-MM-DD HH24:MI:SS'), 'abc', 'ab', NULL, 'long text')"),
            0);
  ASSERT_EQ(Sql("INSERT INTO w VALUES (2, 127, 32767, 2147483647, 0, 0, 99999999999, 0.5, 0,"
                " TO_DATE('0001-01-01', 'YYYY-MM-DD'), ' ', ' ', NULL, ' ')"),
            0);
  ASSERT_EQ(Sql("INSERT INTO w (k) VALUES (3)"), 0);
  // RAW values are bound with ORA_EXT_RAW and an explicit length because they contain zero bytes.
  // Row 1 gets four bytes and row 2 a single zero byte.
  for (const std::string &raw : {std::string("\x00\xff\x10\xab", 4), std::string("\0", 1)}) {
    OraCda c{};
    ASSERT_EQ(oopen(&c, &lda, nullptr, -1, -1, nullptr, -1), 0);
    ASSERT_EQ(oparse(&c,
                     raw.size() == 4 ? "UPDATE w SET r = :1 WHERE k = 1"
                                     : "UPDATE w SET r = :1 WHERE k = 2",
                     -1, 0, 2),
              0);
    ASSERT_EQ(obndrn(&c, 1, reinterpret_cast<const uint8_t *>(raw.data()),
                     static_cast<int>(raw.size()), ORA_EXT_RAW, -1, nullptr, nullptr, -1, -1),
              0);
    ASSERT_EQ(oexec(&c), 0) << c.rc;
    oclose(&c);
  }
  int s = Open("SELECT i1, i2, i4, f, g, big, dec, num, d, v, ch, r, l FROM w ORDER BY k");
  std::vector<int> wires;
  for (int i = 0; i < QelSlot(s)->NbCols; i++) wires.push_back(QelSlot(s)->ColDescs[i].WireType);
  // The expected wire types give NUMBER(11), NUMBER(8,2) and unbounded NUMBER the same type as
  // VARCHAR2 and CHAR, while NUMBER(3), NUMBER(5), NUMBER(10) and the two FLOATs each get a type
  // of their own.
  EXPECT_EQ(wires, (std::vector<int>{1, 2, 3, 4, 5, 15, 15, 15, 8, 15, 15, 16, 9}));
  Block b = Fetch(s);
  const std::string n = "<null>";
  // A CHAR holding one blank comes back empty, while the VARCHAR2 and LONG blanks stay. Row 3,
  // with only k set, decodes as NULL in every column.
  EXPECT_EQ(b.Rows(), (Rows{{"-128", "-32768", "-2147483648", "1.5", "-2.25", "-99999999999",
                             "-123456.78", "1234567890123", "1996-02-29 23:59:58.0", "abc", "ab",
                             std::string("\x00\xff\x10\xab", 4), "long text"},
                            {"127", "32767", "2147483647", "0", "0", "99999999999", "0.5", "0",
                             "0001-01-01 00:00:00.0", " ", "", std::string("\0", 1), " "},
                            {n, n, n, n, n, n, n, n, n, n, n, n, n}}));
}

// The bytes of the rows of one answer, after each packet's head, as the
// wire lays them out: the indicator byte, then the value big-endian (a
// fixed form, or the length and the bytes); NULLs and values left for
// request 1009 in their zero form.
TEST_F(Fetching, RowBytesOfEveryKindOfValue) {
  ASSERT_EQ(Sql("CREATE TABLE t (k NUMBER(10), i1 NUMBER(3), i2 NUMBER(5), i4 NUMBER(10),"
                " f FLOAT(20), g FLOAT(49), dec NUMBER(8,2), d DATE, v VARCHAR2(10),"
                " ch CHAR(6), r RAW(4), l LONG)"),
            0);
  ASSERT_EQ(Sql("INSERT INTO t VALUES (1, -2, 258, -16909060, 1.5, -2.25, -1.5,"
                " TO_DATE('1996-02-29 23:59:58', 'YYYY-MM-DD HH24:MI:SS'), 'abc', 'ab', NULL,"
                " 'long text')"),
            0);
  ASSERT_EQ(Sql("INSERT INTO t (k) VALUES (2)"), 0);
  // A long value past the column's buffer (MaxColBlock bytes).
  ASSERT_EQ(Sql("INSERT INTO t (k, l) VALUES (3, '" + std::string(2100, 'x') + "')"), 0);
  {
    const std::string raw("\x00\xff\x20", 3);
    OraCda c{};
    ASSERT_EQ(oopen(&c, &lda, nullptr, -1, -1, nullptr, -1), 0);
    ASSERT_EQ(oparse(&c, "UPDATE t SET r = :1 WHERE k = 1", -1, 0, 2), 0);
    ASSERT_EQ(obndrn(&c, 1, reinterpret_cast<const uint8_t *>(raw.data()),
                     static_cast<int>(raw.size()), ORA_EXT_RAW, -1, nullptr, nullptr, -1, -1),
              0);
    ASSERT_EQ(oexec(&c), 0) << c.rc;
    oclose(&c);
  }
  struct Case {
    const char *name;
    const char *sql;
    bool direct;    // execute direct (else prepare and execute)
    int maxColSize; // statement option, 0 none
    int end;        // the last packet's end state
    std::string rows;
  };
  // Each case compares the row bytes of the first packet. When a LONG value does not fit its
  // buffer, its row ends the answer (end 1). A column size limit cuts values inside the row
  // instead, so the answer runs to its end.
  const Case cases[] = {
      {"every fixed and counted kind, then their NULLs",
       "SELECT i1, i2, i4, f, g, dec, d, v, ch, r FROM t WHERE k < 3 ORDER BY k", false, 0, 0,
       FromHex("01 FE  01 0102  01 FEFDFCFC  01 3FC00000  01 C002000000000000  01 0004 2D312E35"
               "  01 07CC 0002 001D 0017 003B 003A 00000000  01 0003 616263  01 0002 6162"
               "  01 0003 00FF20"
               "  00 00  00 0000  00 00000000  00 00000000  00 0000000000000000  00 0000"
               "  00 0000 0000 0000 0000 0000 0000 00000000  00 0000  00 0000  00 0000")},
      {"a long value within its buffer goes whole", "SELECT k, l FROM t WHERE k < 3 ORDER BY k",
       false, 0, 0, FromHex("01 00000001 01 00000009 6C6F6E672074657874  01 00000002 00 00000000")},
      {"a long value past its buffer is left for request 1009 and ends the answer",
       "SELECT k, l FROM t ORDER BY k", false, 0, 1,
       FromHex("01 00000001 01 00000009 6C6F6E672074657874  01 00000002 00 00000000"
               "  01 00000003 02 00000000")},
      {"the column size limit cuts a long value in the row", "SELECT k, l FROM t ORDER BY k", false,
       4, 0,
       FromHex("01 00000001 01 00000004 6C6F6E67  01 00000002 00 00000000"
               "  01 00000003 01 00000004 78787878")},
      {"the column size limit cuts every counted value",
       "SELECT v, ch, r, dec FROM t WHERE k < 3 ORDER BY k", true, 2, 0,
       FromHex("01 0002 6162  01 0002 6162  01 0002 00FF  01 0002 2D31"
               "  00 0000  00 0000  00 0000  00 0000")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int s = Alloc();
    if (c.maxColSize != 0) {
      QelSetMaxColSize(conn, s, c.maxColSize);
      Take();
    }
    if (c.direct) {
      EXPECT_EQ(ExecDirect(s, c.sql).triple, Triple{});
    } else {
      EXPECT_EQ(Prepare(s, c.sql), Triple{});
      EXPECT_EQ(Execute(s).triple, Triple{});
    }
    // The request is sent directly and the raw packet is read with NextPacket, so that its bytes
    // can be inspected.
    QelReqFetchLine(conn, s);
    const std::string packet = NextPacket();
    ASSERT_GE(packet.size(), 22u);
    EXPECT_EQ(packet.substr(0, 2), std::string("\x07\xda", 2));
    // As read here, byte 16 is the more flag (0: a single packet), byte 17 is the end state, and
    // the rows start after the 22-byte head.
    EXPECT_EQ(packet[16], 0) << "one packet";
    EXPECT_EQ(packet[17], c.end);
    EXPECT_EQ(HexCells(packet.substr(22)), HexCells(c.rows));
    // QEL_DROP frees the statement so that the next case can set its own column size limit on a
    // new one.
    QelReqFreeStmt(conn, s, QEL_DROP);
    Take();
  }
}

// A fixed-size value whose column was defined narrower than its form goes
// as the form's zero bytes, with its indicator.
TEST_F(Fetching, FixedValuesWithoutRoomForThemGoAsZeros) {
  ASSERT_EQ(Sql("CREATE TABLE z (k NUMBER(10), i2 NUMBER(5))"), 0);
  ASSERT_EQ(Sql("INSERT INTO z VALUES (258, 3)"), 0);
  ASSERT_EQ(Sql("INSERT INTO z VALUES (NULL, 4)"), 0);
  const int s = Open("SELECT k, i2 FROM z ORDER BY i2");
  // After execute, the first column's buffer is narrowed below its fixed form. Its value then
  // travels as zero bytes with indicator 1, and the NULL in row two travels as zeros with
  // indicator 0.
  QelSlot(s)->ColDescs[0].BufSize = 2;
  QelReqFetchLine(conn, s);
  const std::string packet = NextPacket();
  ASSERT_GE(packet.size(), 22u);
  EXPECT_EQ(HexCells(packet.substr(22)),
            HexCells(FromHex("01 00000000 01 0003  00 00000000 01 0004")));
}

// A CHAR value loses its trailing blanks and only those, at every length
// around the machine word; an all-blank value goes empty.
TEST_F(Fetching, CharValuesLoseOnlyTheirTrailingBlanks) {
  ASSERT_EQ(Sql("CREATE TABLE c (k NUMBER(10), ch CHAR(20))"), 0);
  Rows expected;
  Insert("INSERT INTO c VALUES (:1, :2)", 40, [&](int k, std::vector<std::string> &v) {
    // Rows 1..20: k characters with blanks inside; 21..39: k - 20 blanks
    // after one character; 40: blanks only.
    std::string text;
    // For k = 5, characters a, blank, c, d, blank give "a cd ", expected as "a cd". For k = 21,
    // "z" plus one blank is expected as "z". For k = 40, a single blank is expected as empty.
    if (k <= 20)
      for (int i = 0; i < k; i++) text.push_back(i % 3 == 1 ? ' ' : static_cast<char>('a' + i));
    else if (k < 40)
      text = "z" + std::string(static_cast<size_t>(k - 20), ' ');
    else
      text = " ";
    v = {std::to_string(k), text};
    // The expected value is the text cut after its last non-blank character, or empty when none
    // exists.
    const size_t end = text.find_last_not_of(' ');
    expected.push_back({end == std::string::npos ? "" : text.substr(0, end + 1)});
  });
  const int s = Open("SELECT ch FROM c ORDER BY k");
  EXPECT_EQ(Fetch(s).Rows(), expected);
}

// Adds table l: row 1 holds a 70000-byte LONG value cycling a..z, and row 2 holds "short".
class LongValues : public Fetching {
protected:
  std::string value;
  void SetUp() override {
    Fetching::SetUp();
    ASSERT_EQ(Sql("CREATE TABLE l (k NUMBER(10), v LONG)"), 0);
    value.resize(70000);
    for (size_t i = 0; i < value.size(); i++) value[i] = static_cast<char>('a' + i % 26);
    Insert("INSERT INTO l VALUES (:1, :2)", 2, [&](int k, std::vector<std::string> &v) {
      v = {std::to_string(k), k == 1 ? value : std::string("short")};
    });
  }
};

TEST_F(LongValues, ALongValueIsLeftForPiecesAndTheRowsGoOn) {
  int s = Open("SELECT k, v FROM l ORDER BY k");
  Block b = Fetch(s);
  // Row 1's long value exceeds its buffer, so the answer ends after that row with end 1 and the
  // value shown as "<cut>". One FetchCol with a large enough maximum returns it whole with marker
  // -2, and the next fetch carries on with row 2.
  EXPECT_EQ(b.Rows(), (Rows{{"1", "<cut>"}}));
  EXPECT_EQ(b.last().end, 1);

  Piece p = FetchCol(s, 2, 100000);
  EXPECT_EQ(p.triple, Triple{});
  EXPECT_EQ(p.marker, -2);
  EXPECT_EQ(p.bytes, value);

  Block next = Fetch(s);
  EXPECT_EQ(next.Rows(), (Rows{{"2", "short"}}));
  EXPECT_EQ(Fetch(s).last().end, 0);
}

TEST_F(LongValues, PiecesFollowTheMaximumAndTheColumnSizeLimit) {
  struct Case {
    const char *name;
    int maxColSize;
    int column;
    // Marker -1 means more of the value remains and -2 means this is the last piece. A piece of 0
    // bytes with -2 follows a value already read to its end.
    std::vector<int> maxima; // one request 1009 each
    std::vector<Triple> triples;
    std::vector<int> markers;
    std::vector<size_t> sizes;
    bool errorBefore = false; // an error recorded before each request
  };
  // 65535 bytes leave 70000 - 65535 = 4465 for the second piece. A column size limit of 5000 caps
  // the value, giving 3000 + 2000 bytes and then nothing. A maximum of 0, column 0 and column 3
  // each answer with a triple and no bytes.
  const Case cases[] = {
      {"two pieces", 0, 2, {65535, 100000}, {{}, {}}, {-1, -2}, {65535, 4465}},
      {"exact end", 0, 2, {70000, 10}, {{}, {}}, {-1, -2}, {70000, 0}},
      {"largest maximum", 0, 2, {2147483647}, {{}}, {-2}, {70000}},
      {"maximum 0", 0, 2, {0}, {{3, 57, 0}}, {-2}, {0}},
      {"column 0", 0, 0, {100}, {{3, 56, 0}}, {-2}, {0}},
      {"column past the result", 0, 3, {100}, {{3, 56, 0}}, {-2}, {0}},
      {"column size limit", 5000, 2, {3000, 3000, 10}, {{}, {}, {}}, {-1, -2, -2}, {3000, 2000, 0}},
      {"an error before",
       5000,
       2,
       {3000, 3000, 10, 0},
       {{}, {}, {}, {3, 57, 0}},
       {-1, -2, -2, -2},
       {3000, 2000, 0, 0},
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int s = Alloc();
    ASSERT_EQ(Prepare(s, "SELECT k, v FROM l ORDER BY k"), Triple{});
    if (c.maxColSize) {
      QelSetMaxColSize(conn, s, c.maxColSize);
      Take();
    }
    ASSERT_EQ(Execute(s).triple, Triple{});
    Block b = Fetch(s);
    ASSERT_EQ(b.Rows().size(), 1u);
    std::string read;
    for (size_t i = 0; i < c.maxima.size(); i++) {
      // An error is recorded before each request. The expected triples show that each FetchCol
      // answer carries its own outcome and not the recorded error.
      if (c.errorBefore) QelSetError(QEL_DBMS_ERROR, QEL_S1000, 1403);
      Piece p = FetchCol(s, c.column, c.maxima[i]);
      EXPECT_EQ(p.triple, c.triples[i]) << "request " << i;
      EXPECT_EQ(p.marker, c.markers[i]) << "request " << i;
      EXPECT_EQ(p.bytes.size(), c.sizes[i]) << "request " << i;
      read += p.bytes;
    }
    // Every piece continues from where the last one stopped, so the bytes read must equal the
    // value's beginning.
    EXPECT_EQ(read, value.substr(0, read.size()));
    QelReqFreeStmt(conn, s, 1);
    Take();
  }
}

TEST_F(LongValues, ColumnSizeLimitWithinTheBufferSendsTheValueCut) {
  int s = Alloc();
  ASSERT_EQ(Prepare(s, "SELECT k, v FROM l ORDER BY k"), Triple{});
  QelSetMaxColSize(conn, s, 100);
  Take();
  ASSERT_EQ(Execute(s).triple, Triple{});
  Block b = Fetch(s);
  // A limit of 100 fits within the column's buffer, so the value is cut in the row itself. No
  // piece is left, and both rows come in one answer that ends with end 0.
  EXPECT_EQ(b.Rows(), (Rows{{"1", value.substr(0, 100)}, {"2", "short"}}));
  EXPECT_EQ(b.last().end, 0);
}

} // namespace
} // namespace exectest
