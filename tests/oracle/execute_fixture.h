// The back end's handlers run in the test process against a temporary
// database: the session's logon area is logged on directly, and the
// handlers answer on a message-layer connection over a socketpair whose
// other end a reader thread drains into a queue of answer packets.  The
// helpers build requests' value records and decode every answer of
// execution and fetching, values rendered as texts for comparison.
#ifndef ZOR_TESTS_ORACLE_EXECUTE_FIXTURE_H
#define ZOR_TESTS_ORACLE_EXECUTE_FIXTURE_H

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../common/home_oracle.h"
#include "backend.h"
#include "harness.h"
#include "qelhandlers.h"

namespace exectest {

// Component, ODBC and native codes of an answer. A default Triple (all zeros) is what the tests
// expect from a request that succeeded.
struct Triple {
  int component = 0, odbc = 0, native = 0;
  bool operator==(const Triple &o) const {
    return component == o.component && odbc == o.odbc && native == o.native;
  }
};
// Lets gtest print a Triple in failure messages.
inline std::ostream &operator<<(std::ostream &os, const Triple &t) {
  return os << "(" << t.component << ", " << t.odbc << ", " << t.native << ")";
}

// Big-endian reads over an answer payload; reading past the end fails the
// test and gives zeros.
class Reader {
public:
  explicit Reader(std::string bytes) : b_(std::move(bytes)) {}
  bool Has(size_t n) const { return pos_ + n <= b_.size(); }
  size_t Left() const { return b_.size() - pos_; }
  size_t pos() const { return pos_; }
  // Assembles n bytes most significant first. For example, bytes 01 02 give 258. On a short
  // payload the position jumps to the end, so every later read also fails and yields zero instead
  // of reading stray bytes.
  uint64_t Raw(size_t n) {
    if (!Has(n)) {
      ADD_FAILURE() << "answer cut short at byte " << pos_;
      pos_ = b_.size();
      return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < n; i++) v = v << 8 | static_cast<unsigned char>(b_[pos_++]);
    return v;
  }
  int B() { return static_cast<signed char>(Raw(1)); }
  // The casts narrow to signed widths, so bytes FF FF read by I2 give -1, not 65535.
  int I2() { return static_cast<int16_t>(Raw(2)); }
  int I4() { return static_cast<int32_t>(Raw(4)); }
  // The four bytes are the bit pattern of an IEEE float, reinterpreted through memcpy. D does the
  // same with eight bytes.
  float F() {
    uint32_t v = static_cast<uint32_t>(Raw(4));
    float f;
    memcpy(&f, &v, 4);
    return f;
  }
  double D() {
    uint64_t v = Raw(8);
    double d;
    memcpy(&d, &v, 8);
    return d;
  }
  std::string Bytes(size_t n) {
    if (!Has(n)) {
      ADD_FAILURE() << "answer cut short at byte " << pos_;
      pos_ = b_.size();
      return {};
    }
    std::string s = b_.substr(pos_, n);
    pos_ += n;
    return s;
  }

private:
  std::string b_;
  size_t pos_ = 0;
};

// Head of a statement answer.
struct Answer {
  int code = 0, handle = 0, triples = 0;
  Triple triple;
  // Take leaves this reader just past the 16-byte head, at the answer's own fields.
  Reader body{""};
};

// One packet of a row block.
struct Packet {
  int code = 0;
  Triple triple;
  // more is nonzero while further packets of the block follow; values counts the values in this
  // packet, all columns of all rows.
  int more = 0, end = 0, values = 0;
  size_t size = 0; // payload bytes
  std::vector<std::vector<std::string>> rows;
  size_t largestRow = 0; // encoded bytes of its largest row
};

// A whole row block answer.
struct Block {
  std::vector<Packet> packets;
  const Packet &last() const { return packets.back(); }
  std::vector<std::vector<std::string>> Rows() const {
    std::vector<std::vector<std::string>> all;
    for (const Packet &p : packets) all.insert(all.end(), p.rows.begin(), p.rows.end());
    return all;
  }
};

struct Executed {
  Triple triple;
  int flag = 0; // result-set flag (2024, 2032)
  int set = 0;
  std::vector<int> counts;
};

// One ParamValue record of requests 1013 and 1024.
struct Param {
  // Defaults describe a present text value: wire 9, SQL type 12, flag 1. NullText sets flag 0 to
  // mark NULL.
  int set = 1, param = 1, wire = 9, sql = 12, precision = 0, scale = 0, flag = 1;
  std::string bytes; // the value's encoding after the fixed part
};

// Writes the low n bytes of v, last byte lowest. BE(258, 2) gives 01 02, and any higher bytes of v
// are dropped.
inline std::string BE(uint64_t v, int n) {
  std::string s(n, '\0');
  for (int i = n - 1; i >= 0; i--, v >>= 8) s[i] = static_cast<char>(v & 0xff);
  return s;
}

// Precision carries the text's length, and the bytes are that length as 4 bytes followed by the
// text.
inline Param Text(int set, int param, const std::string &text, int sql = 12) {
  return Param{set, param, 9, sql, static_cast<int>(text.size()), 0, 1, BE(text.size(), 4) + text};
}
inline Param Int4(int set, int param, int32_t v, int sql = 4) {
  return Param{set, param, 3, sql, 10, 0, 1, BE(static_cast<uint32_t>(v), 4)};
}
inline Param NullText(int set, int param, int sql = 12) {
  return Param{set, param, 9, sql, 0, 0, 0, BE(0, 4)};
}

// Each record has a 20-byte fixed part: set 4, param 2, a zero 2, wire 2, SQL type 2, precision 4,
// scale 2, flag 2. The value bytes follow, so an Int4 record is 24 bytes.
inline std::string Records(const std::vector<Param> &params) {
  std::string r;
  for (const Param &p : params)
    r += BE(static_cast<uint32_t>(p.set), 4) + BE(p.param, 2) + BE(0, 2) + BE(p.wire, 2) +
         BE(static_cast<uint16_t>(p.sql), 2) + BE(static_cast<uint32_t>(p.precision), 4) +
         BE(p.scale, 2) + BE(p.flag, 2) + p.bytes;
  return r;
}

class Agent : public ::testing::Test {
protected:
  std::unique_ptr<zortest::OracleHome> homeDir;
  std::string home;
  CSHandle conn = 0;
  int fd[2] = {-1, -1};

  // Ignoring SIGPIPE makes a write to a closed socket fail rather than end the process. The
  // session is logged on and the size limits are set before the connection exists. fd[0] serves
  // the handlers for both reading and writing, while the thread drains fd[1].
  void SetUp() override {
    alarm(240); // a stuck handler ends the run instead of hanging it
    signal(SIGPIPE, SIG_IGN);
    cserrno = 0;
    CSabort = 0;
    CSTrace = 0;
    homeDir = std::make_unique<zortest::OracleHome>();
    home = homeDir->path();
    ASSERT_EQ(homeDir->error(), "");
    lda = OraLda{};
    ASSERT_EQ(orlon(&lda, hda, "scott", -1, "tiger", -1, 0), 0);
    ocon(&lda);
    MaxRowBlock = 0;
    MaxDataSize = 32768;
    MaxBlckSize = 2043;
    MaxColBlock = 2000;
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0);
    conn = NewConnect();
    AssignConnection(conn, fd[0], fd[0], -1, -1);
    reader_ = std::thread([this] { Drain(); });
  }

  void TearDown() override {
    // Every statement still allocated is freed, and Take consumes its answer, before logging off
    // and stopping the reader.
    for (int s = 1; s <= QelStmtCount(); s++) {
      if (QelSlot(s)) {
        QelReqFreeStmt(conn, s, 1);
        Take();
      }
    }
    ologof(&lda);
    // The reader polls with a 200 ms timeout, so it notices stop_. The join comes before the
    // descriptors are closed, so the thread never polls a closed one.
    stop_ = true;
    shutdown(fd[0], SHUT_RDWR);
    reader_.join();
    DelConnect(conn);
    close(fd[0]);
    close(fd[1]);
    alarm(0);
  }

  // Runs sql on a private cursor of the session; the layer's return code.
  int Sql(const std::string &sql, uint32_t *rows = nullptr) {
    OraCda c{};
    int rc = oopen(&c, &lda, nullptr, -1, -1, nullptr, -1);
    if (!rc) rc = oparse(&c, sql.c_str(), -1, 0, 2);
    if (!rc) rc = oexec(&c);
    // The row count is copied even when a step failed, and the cursor's code is returned only on
    // failure.
    if (rows) *rows = c.rpc;
    int code = rc ? c.rc : 0;
    oclose(&c);
    return code;
  }

  // The next answer packet's payload ("" after 10 s without one).
  std::string NextPacket() {
    std::unique_lock<std::mutex> lock(m_);
    // Waits for the reader thread to queue a packet. After 10 s it records a failure and returns
    // "", which makes every later read of that answer fail as well.
    if (!cv_.wait_for(lock, std::chrono::seconds(10), [this] { return !packets_.empty(); })) {
      ADD_FAILURE() << "no answer";
      return {};
    }
    std::string p = std::move(packets_.front());
    packets_.pop_front();
    return p;
  }
  size_t Pending() {
    std::lock_guard<std::mutex> lock(m_);
    return packets_.size();
  }

  // The next answer, its head read.
  Answer Take() {
    // Head layout: code I2, handle I4, number of triples I2, then the triple as I2, I2, I4 (16
    // bytes in all).
    Answer a;
    a.body = Reader(NextPacket());
    a.code = a.body.I2();
    a.handle = a.body.I4();
    a.triples = a.body.I2();
    a.triple.component = a.body.I2();
    a.triple.odbc = a.body.I2();
    a.triple.native = a.body.I4();
    return a;
  }

  int Alloc(int handle = 4711) {
    QelReqAllocStmt(conn, handle);
    Answer a = Take();
    EXPECT_EQ(a.code, 2000);
    // Answer 2000 carries the new statement's number right after the head.
    return a.body.I4();
  }

  // Prepare (1014): the triple of answer 2014.
  Triple Prepare(int s, const std::string &sql) {
    std::string text = sql;
    QelReqPrepare(conn, s, text.data(), QEL_REQ_PREPARE);
    Answer a = Take();
    EXPECT_EQ(a.code, 2014);
    return a.triple;
  }

  Triple Bind(int s, int sets, const std::vector<Param> &params) {
    std::string r = Records(params);
    QelReqBindParam(conn, s, static_cast<int>(params.size()), sets, r.data(),
                    static_cast<int>(r.size()), QEL_REQ_BINDPARAM);
    Answer a = Take();
    EXPECT_EQ(a.code, 2013);
    return a.triple;
  }

  Executed Execute(int s) {
    QelReqExecute(conn, s, QEL_REQ_EXECUTE);
    Answer a = Take();
    EXPECT_EQ(a.code, 2008);
    Executed e;
    e.triple = a.triple;
    // Body: the set as I4, a count n, n row counts as I4, and a trailing I2 that must be 0.
    e.set = a.body.I4();
    int n = a.body.I4();
    for (int i = 0; i < n; i++) e.counts.push_back(a.body.I4());
    EXPECT_EQ(a.body.I2(), 0);
    return e;
  }

  Executed ExecDirect(int s, const std::string &sql, int nvalues = 0, int nsets = 1,
                      const std::vector<Param> &params = {}) {
    std::string text = sql, r = Records(params);
    QelReqExecDirect(conn, s, text.data(), nvalues, nsets, r.data(), static_cast<int>(r.size()),
                     QEL_REQ_EXECDIRECT);
    Answer a = Take();
    EXPECT_EQ(a.code, 2024);
    Executed e;
    e.triple = a.triple;
    // Unlike answer 2008, the body starts with the result-set flag. The m trailing entries of 10
    // bytes each are skipped unread.
    e.flag = a.body.I2();
    e.set = a.body.I4();
    int n = a.body.I4();
    for (int i = 0; i < n; i++) e.counts.push_back(a.body.I4());
    int m = a.body.I2();
    a.body.Bytes(static_cast<size_t>(m) * 10);
    return e;
  }

  Executed More(int s) {
    QelReqMoreResults(conn, s);
    Answer a = Take();
    EXPECT_EQ(a.code, 2032);
    Executed e;
    e.triple = a.triple;
    e.flag = a.body.I2();
    return e;
  }

  // Request 1010: every packet of the answer, rows decoded by the
  // statement's column WireTypes.
  Block Fetch(int s) {
    // Column wire types are read from the slot before the request, because rows can only be
    // decoded knowing them. Without a slot, no rows are decoded.
    std::vector<int> wires;
    if (OraStmtSlot *slot = QelSlot(s))
      for (int i = 0; i < slot->NbCols; i++) wires.push_back(slot->ColDescs[i].WireType);
    QelReqFetchLine(conn, s);
    Block b;
    for (;;) {
      std::string payload = NextPacket();
      Reader r(payload);
      Packet p;
      p.size = payload.size();
      p.code = r.I2();
      // The first packet of a block is answer 2010, and each following one is 2025. After the code
      // come the handle (skipped) and a triple count that must be 1.
      EXPECT_EQ(p.code, b.packets.empty() ? 2010 : 2025);
      r.I4();
      EXPECT_EQ(r.I2(), 1);
      p.triple.component = r.I2();
      p.triple.odbc = r.I2();
      p.triple.native = r.I4();
      p.more = r.B();
      p.end = r.B();
      p.values = r.I4();
      // Values must come as whole rows. For example, 3 columns and 12 values give 4 rows.
      EXPECT_EQ(wires.empty() ? 0 : p.values % static_cast<int>(wires.size()), 0);
      for (int v = 0; !wires.empty() && v < p.values; v += static_cast<int>(wires.size())) {
        size_t at = r.pos();
        p.rows.push_back(DecodeRow(r, wires));
        p.largestRow = std::max(p.largestRow, r.pos() - at);
      }
      EXPECT_EQ(r.Left(), 0u) << "bytes after the rows of packet " << b.packets.size();
      b.packets.push_back(std::move(p));
      // The loop ends on the last packet, or on an empty payload after a timeout, so a lost packet
      // cannot loop forever.
      if (b.packets.back().more == 0 || payload.empty()) break;
    }
    return b;
  }

  // Request 1009.
  struct Piece {
    Triple triple;
    int marker = 0;
    std::string bytes;
  };
  Piece FetchCol(int s, int column, int maxBytes) {
    QelReqFetchCol(conn, s, static_cast<short>(column), maxBytes);
    Answer a = Take();
    EXPECT_EQ(a.code, 2009);
    Piece p;
    p.triple = a.triple;
    // Marker comes first, then the length. A negative length is read as zero bytes.
    p.marker = a.body.I4();
    int n = a.body.I4();
    p.bytes = a.body.Bytes(static_cast<size_t>(std::max(n, 0)));
    EXPECT_EQ(a.body.Left(), 0u);
    return p;
  }

  // Every row of a query read through the layer directly, each value as
  // text, for checking what the agent's statements did.
  std::vector<std::string> Column(const std::string &sql) {
    std::vector<std::string> out;
    OraCda c{};
    char buf[4096];
    int16_t ind = 0;
    uint16_t len = 0;
    oopen(&c, &lda, nullptr, -1, -1, nullptr, -1);
    oparse(&c, sql.c_str(), -1, 1, 2);
    // Only the first select column is defined, as VARCHAR2 text into 4096 bytes. A failing exec
    // leaves the list empty.
    odefin(&c, 1, reinterpret_cast<uint8_t *>(buf), sizeof buf, ORA_EXT_VARCHAR2, -1, &ind, nullptr,
           -1, -1, &len, nullptr);
    if (oexec(&c) == 0)
      while (ofetch(&c) == 0) out.push_back(ind == -1 ? "<null>" : std::string(buf, len));
    oclose(&c);
    return out;
  }

private:
  static std::vector<std::string> DecodeRow(Reader &r, const std::vector<int> &wires) {
    std::vector<std::string> row;
    for (int wire : wires) {
      // Each value starts with an indicator byte: 0 for NULL, whose value bytes must still hold
      // zeros or nothing; 2 for cut; 1 for present. Wires 9 and 10 carry a 4-byte length, and 15
      // and 16 a 2-byte one.
      int ind = r.B();
      std::string v;
      char b[64];
      switch (wire) {
      case 1: v = std::to_string(r.B()); break;
      case 2: v = std::to_string(r.I2()); break;
      case 3: v = std::to_string(r.I4()); break;
      case 4:
        snprintf(b, sizeof b, "%.7g", r.F());
        v = b;
        break;
      case 5:
        snprintf(b, sizeof b, "%.15g", r.D());
        v = b;
        break;
      case 8: {
        int y = r.I2(), mo = r.I2(), d = r.I2(), h = r.I2(), mi = r.I2(), s = r.I2();
        int f = r.I4();
        snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d.%d", y, mo, d, h, mi, s, f);
        v = b;
        break;
      }
      case 9:
      case 10: v = r.Bytes(static_cast<size_t>(std::max(r.I4(), 0))); break;
      case 15:
      case 16: v = r.Bytes(static_cast<size_t>(std::max(r.I2(), 0))); break;
      // For an unknown wire nothing is read past the indicator, and the value stays "".
      default: break;
      }
      if (ind == 0) {
        EXPECT_TRUE(v == "0" || v.empty() || v == "0000-00-00 00:00:00.0") << v;
        v = "<null>";
      } else if (ind == 2) {
        v = "<cut>";
      } else {
        EXPECT_EQ(ind, 1);
      }
      row.push_back(v);
    }
    return row;
  }

  // Each frame is a 5-byte head, the CSPACKET marker then a 4-byte big-endian length, followed by
  // the payload. A head that is short or has another marker is skipped.
  void Drain() {
    while (!stop_) {
      struct pollfd p = {fd[1], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      unsigned char head[5];
      if (!zortest::ReadExactly(fd[1], head, 5, 10000) || head[0] != CSPACKET) continue;
      // For example, a head of CSPACKET 00 00 01 00 announces 256 payload bytes.
      size_t n = static_cast<size_t>(head[1]) << 24 | head[2] << 16 | head[3] << 8 | head[4];
      std::string payload(n, '\0');
      if (n && !zortest::ReadExactly(fd[1], payload.data(), n, 10000)) continue;
      std::lock_guard<std::mutex> lock(m_);
      packets_.push_back(std::move(payload));
      // The notify wakes NextPacket, which waits on this queue under the same mutex.
      cv_.notify_all();
    }
  }

  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::string> packets_;
};

} // namespace exectest

#endif
