// Packets over a socketpair: framing, send and receive transactions, and
// the System V signal behaviour the loops rely on.
#include <errno.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <thread>

#include "msgtest.h"
#include "sysvsig.h"

namespace {

class Framing : public MsgTest {};

TEST_F(Framing, PacketsOnTheWire) {
  Pair pair;
  struct Case {
    const char *name;
    std::function<void(CSHandle)> send;
    Bytes wire;
  } cases[] = {
      {"direct, empty", [](CSHandle c) { EXPECT_EQ(CSDirectSend(c, "", 0), 0); }, {3, 0, 0, 0, 0}},
      {"direct, 3 bytes",
       [](CSHandle c) { SendPacket(c, const_cast<char *>("abc"), 3); },
       {3, 0, 0, 0, 3, 'a', 'b', 'c'}},
      {"transaction",
       [](CSHandle c) {
         CSHandle t = CSBeginSend(c);
         EXPECT_EQ(CSGetCurPos(t), 5);
         EXPECT_EQ(CSSendInt2(t, 2004), 0);
         EXPECT_EQ(CSSendInt4(t, 7), 0);
         EXPECT_EQ(CSEndSend(t), 0);
         int *count;
         EXPECT_EQ(CSGetMemoryProvision(t, 1, &count), nullptr); // deleted
         EXPECT_EQ(cserrno, 2);
       },
       {3, 0, 0, 0, 6, 0x07, 0xD4, 0, 0, 0, 7}},
      {"every append call",
       [](CSHandle c) {
         CSHandle t = CSBeginSend(c);
         short s = -2;
         int i = 1;
         double d = 1.0;
         EXPECT_EQ(CSSendNTS(t, "ab"), 0);
         EXPECT_EQ(CSGetCurPos(t), 8);
         EXPECT_EQ(CSSendByte(t, 0x141), 0);
         EXPECT_EQ(CSSendOpaque(t, "\x01\x02", 2), 0);
         EXPECT_EQ(CSSendSizeAndOpaque(t, "z", 1), 0);
         EXPECT_EQ(CSSendRefInt2(t, &s), 0);
         EXPECT_EQ(CSSendRefInt4(t, &i), 0);
         EXPECT_EQ(CSSendDouble(t, 1.0), 0);
         EXPECT_EQ(CSSendRefDouble(t, &d), 0);
         EXPECT_EQ(CSEndSend(t), 0);
       },
       {3, 0, 0, 0,    33,   'a', 'b', 0, 0x41, 1, 2, 0,    0,    0, 1, 'z', 0xFF, 0xFE, 0,
        0, 0, 1, 0x3F, 0xF0, 0,   0,   0, 0,    0, 0, 0x3F, 0xF0, 0, 0, 0,   0,    0,    0}},
      {"replace",
       [](CSHandle c) {
         CSHandle t = CSBeginSend(c);
         int at = CSGetCurPos(t);
         CSSendInt4(t, 0);
         CSSendInt2(t, 0);
         EXPECT_EQ(CSReplaceInt4(t, at, 0x01020304), 0);
         EXPECT_EQ(CSReplaceInt2(t, at + 4, -1), 0);
         EXPECT_EQ(CSGetCurPos(t), 11);
         CSEndSend(t);
       },
       {3, 0, 0, 0, 6, 1, 2, 3, 4, 0xFF, 0xFF}},
      {"no memory for a value or for room",
       [](CSHandle c) {
         CSHandle t = CSBeginSend(c);
         CSSendByte(t, 1);
         EXPECT_EQ(CSSendOpaque(t, "x", 0x7FFFFFF0), -1);
         EXPECT_EQ(cserrno, 1);
         int *count;
         EXPECT_EQ(CSGetMemoryProvision(t, 0x7FFFFFF0, &count), nullptr);
         EXPECT_EQ(cserrno, 1);
         EXPECT_EQ(*count, 6);
         EXPECT_EQ(CSEndSend(t), 0); // what was appended before still goes out
       },
       {3, 0, 0, 0, 1, 1}},
      {"flush twice",
       [](CSHandle c) {
         CSHandle t = CSBeginSend(c);
         CSSendByte(t, 1);
         EXPECT_EQ(CSFlushSend(t), 0);
         CSSendByte(t, 2);
         CSSendByte(t, 3);
         EXPECT_EQ(CSFlushSend(t), 0);
         EXPECT_EQ(CSAbortSend(t), 0);
       },
       {3, 0, 0, 0, 1, 1, 3, 0, 0, 0, 2, 2, 3}},
      {"rows written in place",
       [](CSHandle c) {
         CSHandle t = CSBeginSend(c);
         int *count;
         char *base = CSGetMemoryProvision(t, 3000, &count);
         ASSERT_NE(base, nullptr);
         EXPECT_EQ(*count, 5);
         for (int i = 0; i < 750; ++i)
           _CSWriteINT4_(base, count, i); // 3000 bytes: ASan checks the room
         EXPECT_EQ(*count, 3005);
         char *last = base + 3001;
         _CSOverwriteINT4_(&last, -1);
         EXPECT_EQ(CSFlushSend(t), 0);
         EXPECT_EQ(CSGetCurPos(t), 5);
         CSAbortSend(t);
       },
       {}},
  };
  for (const auto &c : cases) {
    c.send(pair.connection);
    Bytes got = pair.Drain();
    if (c.wire.empty()) {
      ASSERT_EQ(got.size(), 3005u) << c.name;
      EXPECT_EQ(Bytes(got.begin(), got.begin() + 5), (Bytes{3, 0, 0, 0x0B, 0xB8})) << c.name;
      EXPECT_EQ(Bytes(got.end() - 8, got.end()), (Bytes{0, 0, 2, 0xEC, 0xFF, 0xFF, 0xFF, 0xFF}))
          << c.name;
    } else {
      EXPECT_EQ(got, c.wire) << c.name;
    }
  }
}

// The packets of one answer leave together, at its end or once they fill
// the bound, in their order and unchanged, and the agent still notices the
// client's data while they wait.
TEST_F(Framing, PacketsOfOneAnswerLeaveTogether) {
  Pair pair;
  CSHandle t = CSBeginSend(pair.connection);
  CSSendByte(t, 1);
  EXPECT_EQ(CSFlushSend(t), 0);
  CSSendByte(t, 2);
  EXPECT_EQ(CSFlushSend(t), 0);
  struct pollfd p = {pair.fd[1], POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0); // held until the answer ends
  pair.Write({3, 0, 0, 0, 0});
  EXPECT_EQ(CSIsDataReceived(pair.connection), 1); // an early end may follow
  CSSendByte(t, 3);
  EXPECT_EQ(CSEndSend(t), 0);
  EXPECT_EQ(pair.Drain(), (Bytes{3, 0, 0, 0, 1, 1, 3, 0, 0, 0, 1, 2, 3, 0, 0, 0, 1, 3}));

  // A direct send behind held packets goes after them.
  t = CSBeginSend(pair.connection);
  CSSendByte(t, 4);
  EXPECT_EQ(CSFlushSend(t), 0);
  EXPECT_EQ(CSDirectSend(pair.connection, "z", 1), 0);
  EXPECT_EQ(pair.Drain(), (Bytes{3, 0, 0, 0, 1, 4, 3, 0, 0, 0, 1, 'z'}));
  EXPECT_EQ(CSAbortSend(t), 0);

  // An answer larger than the socket takes at once, read as it comes: every
  // packet whole and in order.
  constexpr int kPackets = 400, kSize = 2000;
  Bytes expected;
  Bytes got;
  std::thread reader([&] {
    const size_t total = static_cast<size_t>(kPackets) * (kSize + 5);
    while (got.size() < total) {
      Bytes part = pair.Drain(5000);
      if (part.empty()) break;
      got.insert(got.end(), part.begin(), part.end());
    }
  });
  t = CSBeginSend(pair.connection);
  for (int i = 0; i < kPackets; ++i) {
    int *count;
    char *base = CSGetMemoryProvision(t, kSize, &count);
    ASSERT_NE(base, nullptr);
    Bytes packet = {3, 0, 0, kSize >> 8, kSize & 0xff};
    for (int k = 0; k < kSize; ++k) {
      base[*count] = static_cast<char>(i + k);
      ++*count;
      packet.push_back(static_cast<unsigned char>(i + k));
    }
    expected.insert(expected.end(), packet.begin(), packet.end());
    if (i + 1 < kPackets) {
      EXPECT_EQ(CSFlushSend(t), 0);
    }
  }
  EXPECT_EQ(CSEndSend(t), 0);
  reader.join();
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

// A client that sends its next request without waiting gets the answer to
// the one before with the next answer, in one write; never when that
// request has not arrived whole, and never past a wait for the client.
TEST_F(Framing, AnAnswerToARequestAlreadyFollowedLeavesWithTheNext) {
  Pair pair;
  auto receive = [&](char expected) {
    char *block = nullptr;
    int length = 0;
    ReceivePacket(pair.connection, &block, &length);
    EXPECT_EQ(length, 1);
    if (length == 1) {
      EXPECT_EQ(block[0], expected);
    }
    CSOpaqueFree(block);
  };
  auto answer = [&](char byte) {
    CSHandle t = CSBeginSend(pair.connection);
    CSSendByte(t, byte);
    EXPECT_EQ(CSEndSend(t), 0);
  };
  // Two requests in one write: the first answer waits for the second.
  pair.Write({3, 0, 0, 0, 1, 'a', 3, 0, 0, 0, 1, 'b'});
  receive('a');
  answer('A');
  EXPECT_EQ(pair.Drain(20), Bytes{});
  receive('b');
  answer('B');
  EXPECT_EQ(pair.Drain(), (Bytes{3, 0, 0, 0, 1, 'A', 3, 0, 0, 0, 1, 'B'}));

  // Packets held within an answer wait the same way.
  pair.Write({3, 0, 0, 0, 1, 'c', 3, 0, 0, 0, 1, 'd'});
  receive('c');
  CSHandle t = CSBeginSend(pair.connection);
  CSSendByte(t, 'C');
  EXPECT_EQ(CSFlushSend(t), 0);
  CSSendByte(t, 'c');
  EXPECT_EQ(CSEndSend(t), 0);
  EXPECT_EQ(pair.Drain(20), Bytes{});
  receive('d');
  answer('D');
  EXPECT_EQ(pair.Drain(), (Bytes{3, 0, 0, 0, 1, 'C', 3, 0, 0, 0, 1, 'c', 3, 0, 0, 0, 1, 'D'}));

  // The next request only begun, or not a packet: the answer leaves now.
  for (const Bytes &next : {Bytes{3, 0, 0, 0, 2, 'e'}, Bytes{3, 0, 0}, Bytes{2, 0, 30}}) {
    Bytes wire = {3, 0, 0, 0, 1, 'e'};
    wire.insert(wire.end(), next.begin(), next.end());
    pair.Write(wire);
    receive('e');
    answer('E');
    EXPECT_EQ(pair.Drain(), (Bytes{3, 0, 0, 0, 1, 'E'}));
    // (The rest of the stream, taken and dropped.)
    cserrno = 0;
    int rest = BufferedBytes(pair.connection);
    char sink[8];
    EXPECT_EQ(CSTakeBytes(pair.connection, sink, static_cast<size_t>(rest)), 0);
  }

  // An answer with rows enough to be worth reading at once leaves at once.
  pair.Write({3, 0, 0, 0, 1, 'k', 3, 0, 0, 0, 1, 'l'});
  receive('k');
  t = CSBeginSend(pair.connection);
  const std::string rows(2000, 'r');
  CSSendOpaque(t, rows.data(), static_cast<int>(rows.size()));
  EXPECT_EQ(CSEndSend(t), 0);
  EXPECT_EQ(pair.Drain().size(), 5 + rows.size());
  receive('l');

  // WriteHeld writes what waits.
  pair.Write({3, 0, 0, 0, 1, 'f', 3, 0, 0, 0, 1, 'g'});
  receive('f');
  answer('F');
  EXPECT_EQ(pair.Drain(20), Bytes{});
  WriteHeld(pair.connection);
  EXPECT_EQ(pair.Drain(), (Bytes{3, 0, 0, 0, 1, 'F'}));
  receive('g');

  // A read that waits for the client writes what is held first: the
  // client here sends its third request only once it has the first answer.
  pair.Write({3, 0, 0, 0, 1, 'h', 3, 0, 0, 0, 1, 'i'});
  receive('h');
  answer('H');
  receive('i');
  std::atomic<bool> gotH{false};
  std::thread client([&] {
    gotH = pair.Drain(5000) == Bytes{3, 0, 0, 0, 1, 'H'};
    pair.Write({3, 0, 0, 0, 1, 'j'});
  });
  receive('j'); // (the client writes it after 5 s at the latest)
  client.join();
  EXPECT_TRUE(gotH);
  EXPECT_EQ(pair.Drain(20), Bytes{});
}

TEST_F(Framing, ReceivePacketUnitsAndCallerBlocks) {
  Pair pair;
  struct Case {
    const char *name;
    Bytes wire;
    int callerSize; // 0: no caller block
    Bytes payload;
    int length;
    int error;
    unsigned alarmSeconds;
  } cases[] = {
      {"fresh block", {3, 0, 0, 0, 2, 'h', 'i'}, 0, {'h', 'i'}, 2, 0, 0},
      {"empty packet", {3, 0, 0, 0, 0}, 0, {}, 0, 0, 0},
      {"timer 0 then data", {1, 0, 0, 3, 0, 0, 0, 1, 'x'}, 0, {'x'}, 1, 0, 10},
      {"timer 5", {1, 0, 5, 3, 0, 0, 0, 1, 'x'}, 0, {'x'}, 1, 0, 10},
      {"timer 100", {1, 0, 100, 3, 0, 0, 0, 1, 'x'}, 0, {'x'}, 1, 0, 60},
      {"caller block fits",
       {3, 0, 0, 0, 12, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'},
       12,
       {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'},
       12,
       0,
       0},
      {"caller block too small",
       {3, 0, 0, 0, 12, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'},
       10,
       {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'},
       10,
       8,
       0},
      {"caller block larger", {3, 0, 0, 0, 2, 'o', 'k'}, 20, {'o', 'k'}, 2, 0, 0},
  };
  for (const auto &c : cases) {
    pair.Write(c.wire);
    char own[20];
    char *block = c.callerSize ? own : nullptr;
    int length = c.callerSize;
    cserrno = 0;
    ReceivePacket(pair.connection, &block, &length);
    unsigned armed = alarm(0);
    EXPECT_EQ(cserrno, c.error) << c.name;
    EXPECT_EQ(length, c.length) << c.name;
    EXPECT_EQ(Of(block, static_cast<int>(c.payload.size())), c.payload) << c.name;
    EXPECT_TRUE(armed == c.alarmSeconds || (c.alarmSeconds && armed == c.alarmSeconds - 1))
        << c.name << " " << armed;
    if (c.callerSize)
      EXPECT_EQ(block, own) << c.name;
    else
      CSOpaqueFree(block);
  }
  EXPECT_EQ(pair.Drain(20), Bytes{}); // nothing left behind, nothing written back
}

TEST_F(Framing, BrokenStreamsRunTheDeathHandler) {
  struct Case {
    const char *name;
    Bytes wire;
  } cases[] = {
      {"end of file before the type", {}},
      {"end of file inside the payload", {3, 0, 0, 0, 9, 'a'}},
      {"negative length", {3, 0xFF, 0xFF, 0xFF, 0xFE}},
      {"longer than any packet", {3, 0x10, 0x00, 0x00, 0x01}},
      {"largest length", {3, 0x7F, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto &c : cases) {
    Pair pair;
    if (!c.wire.empty()) pair.Write(c.wire);
    shutdown(pair.fd[1], SHUT_WR);
    CSabort = 0;
    cserrno = 0;
    char *block = nullptr;
    int length = 0;
    ReceivePacket(pair.connection, &block, &length);
    EXPECT_EQ(CSabort, 1) << c.name;
    EXPECT_EQ(cserrno, 10) << c.name;
    EXPECT_EQ(block, nullptr) << c.name;
  }
  // A write on a closed partner: SIGPIPE runs ClientDeath.
  Pair pair;
  close(pair.fd[1]);
  pair.fd[1] = -1;
  CSabort = 0;
  cserrno = 0;
  EXPECT_EQ(CSDirectSend(pair.connection, "x", 1), -1);
  EXPECT_EQ(cserrno, 10);
  EXPECT_EQ(CSabort, 1);
}

// A head claiming more than any packet holds is refused at once: the bytes
// behind it are not taken as its payload (they stay unread, in the
// connection's buffer or on the socket).
TEST_F(Framing, OversizedHeadIsRefusedBeforeItsPayload) {
  Pair pair;
  pair.Write(Bytes{3, 0x10, 0x00, 0x00, 0x01, 'a', 'b'});
  shutdown(pair.fd[1], SHUT_WR);
  CSabort = 0;
  cserrno = 0;
  char *block = nullptr;
  int length = 0;
  ReceivePacket(pair.connection, &block, &length);
  EXPECT_EQ(cserrno, 10);
  EXPECT_EQ(block, nullptr);
  int unread = -1;
  ASSERT_EQ(ioctl(pair.fd[0], FIONREAD, &unread), 0);
  EXPECT_EQ(unread + BufferedBytes(pair.connection), 2);
}

std::atomic<int> interruptions{0};
void CountInterruption(int) { interruptions++; }

// A signal whose handler leaves CSabort alone interrupts a blocked write;
// the write is retried and the packet arrives whole.
TEST_F(Framing, InterruptedWriteStillDeliversThePacket) {
  Pair pair;
  int small = 4096;
  setsockopt(pair.fd[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  const int size = 1 << 20;
  std::vector<char> payload(size);
  for (int i = 0; i < size; ++i) payload[i] = static_cast<char>(i * 7);
  interruptions = 0;

  Bytes received;
  std::thread reader([&] {
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarmOnly, nullptr);
    // Read only once the signal hit the blocked writer (bounded wait).
    for (int i = 0; i < 500 && interruptions == 0; ++i) usleep(10000);
    time_t deadline = time(nullptr) + 20;
    unsigned char chunk[65536];
    while (received.size() < static_cast<size_t>(size) + 5 && time(nullptr) < deadline) {
      struct pollfd p = {pair.fd[1], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      ssize_t n = read(pair.fd[1], chunk, sizeof chunk);
      if (n <= 0) break;
      received.insert(received.end(), chunk, chunk + n);
    }
  });
  SysVSignal(SIGALRM, CountInterruption);
  struct itimerval once = {{0, 0}, {0, 100000}};
  setitimer(ITIMER_REAL, &once, nullptr);
  int result = CSDirectSend(pair.connection, payload.data(), size);
  reader.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(interruptions, 1);
  ASSERT_EQ(received.size(), static_cast<size_t>(size) + 5);
  EXPECT_EQ(Bytes(received.begin(), received.begin() + 5), (Bytes{3, 0, 0x10, 0, 0}));
  EXPECT_EQ(memcmp(received.data() + 5, payload.data(), size), 0);
}

void Nothing(int) {}

TEST_F(Framing, SysVSignalIsOneShotWithoutRestart) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_NE(SysVSignal(SIGALRM, Nothing), SIG_ERR);
  alarm(1);
  char byte;
  errno = 0;
  EXPECT_EQ(read(fds[0], &byte, 1), -1); // not restarted
  EXPECT_EQ(errno, EINTR);
  struct sigaction now;
  sigaction(SIGALRM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL); // one-shot
  EXPECT_EQ(SysVSignal(-1, Nothing), SIG_ERR);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(Framing, ReceiveTransactions) {
  Pair pair;
  // 07 D4 00 00 00 07: an INT2, an INT4, then nothing more.
  pair.Write({3, 0, 0, 0, 6, 0x07, 0xD4, 0, 0, 0, 7});
  CSHandle t = CSBeginReceive(pair.connection);
  ASSERT_GT(t, 0);
  short i2;
  int i4;
  char byte;
  EXPECT_EQ(CSEndReceive(t), -1);
  EXPECT_EQ(cserrno, 9);
  EXPECT_EQ(CSReceiveInt2(t, &i2), 0);
  EXPECT_EQ(i2, 2004);
  EXPECT_EQ(CSReceiveInt4(t, &i4), 0);
  EXPECT_EQ(i4, 7);
  EXPECT_EQ(CSReceiveByte(t, &byte), -1);
  EXPECT_EQ(cserrno, 7);
  EXPECT_EQ(CSEndReceive(t), 0);

  // Texts: cut to the caller's buffer, or a copy; a text without its NUL
  // inside the packet is not read.
  const char texts[] = "abcdef\0abcdef\0abcdef\0xy";
  Bytes wire = {3, 0, 0, 0, sizeof texts - 1};
  wire.insert(wire.end(), texts, texts + sizeof texts - 1);
  wire.insert(wire.end(), {3, 0, 0, 0, 9, 'o', 'p', 'a', 'q', 0x40, 0x08, 0, 0, 0});
  pair.Write(wire);
  t = CSBeginReceive(pair.connection);
  char small[4], exact[7];
  EXPECT_EQ(CSReceiveNTS(t, small, 4), nullptr);
  EXPECT_EQ(cserrno, 8);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(CSReceiveNTS(t, exact, 7), exact);
  EXPECT_STREQ(exact, "abcdef");
  char *copy = CSReceiveNTS(t, nullptr, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "abcdef");
  CSOpaqueFree(copy);
  EXPECT_EQ(CSReceiveNTS(t, nullptr, 0), nullptr);
  EXPECT_EQ(cserrno, 7);
  EXPECT_EQ(CSContinueReceive(t), -1);
  EXPECT_EQ(cserrno, 9);
  char *rest = CSReceiveOpaque(t, nullptr, 2);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(memcmp(rest, "xy", 2), 0);
  CSOpaqueFree(rest);

  // The next packet of the same transaction.
  EXPECT_EQ(CSContinueReceive(t), 0);
  char opaque[4];
  EXPECT_EQ(CSReceiveOpaque(t, opaque, 10), nullptr);
  EXPECT_EQ(cserrno, 7);
  EXPECT_EQ(CSReceiveOpaque(t, opaque, 4), opaque);
  EXPECT_EQ(memcmp(opaque, "opaq", 4), 0);
  double d;
  EXPECT_EQ(CSReceiveDouble(t, &d), -1); // 5 bytes left
  EXPECT_EQ(CSAbortReceive(t), 0);
  EXPECT_EQ(CSAbortReceive(t), -1);
  EXPECT_EQ(cserrno, 2);

  // Direct reception and the poll.
  EXPECT_EQ(CSIsDataReceived(pair.connection), 0);
  pair.Write({3, 0, 0, 0, 1, 'z'});
  EXPECT_EQ(CSIsDataReceived(pair.connection), 1);
  char *block = nullptr;
  int length = 0;
  char *got = CSDirectReceive(pair.connection, &block, &length);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(length, 1);
  EXPECT_EQ(*got, 'z');
  CSOpaqueFree(got);

  // A reception whose packet never arrives leaves no transaction behind.
  shutdown(pair.fd[1], SHUT_WR);
  EXPECT_EQ(CSBeginReceive(pair.connection), -1);
  EXPECT_EQ(cserrno, 10);
  CSabort = 0;
  cserrno = 0;
  EXPECT_EQ(NewTransac(pair.connection, CSRECEIVEKIND), 0x200);
}

} // namespace

namespace {

// The one reader of the unit framing, as the server, the watchdog and the
// client use it: the head of each unit, values signed and big-endian, and
// what is left on the stream behind it.
TEST_F(Framing, UnitHeadsAreReadWhole) {
  struct Case {
    const char *name;
    Bytes wire;
    int otherIsPacket;
    int result, type, value;
    size_t left; // bytes the reader must leave unread
  } cases[] = {
      {"period", {1, 0x00, 0x1E}, 0, 0, CSSETTIMER, 30, 0},
      {"negative period", {1, 0xFF, 0xFE}, 0, 0, CSSETTIMER, -2, 0},
      {"retry count", {4, 0x01, 0x00}, 0, 0, CSSETRETRY, 256, 0},
      {"stop has no field", {2, 9}, 0, 0, CSSTOP, 0, 1},
      {"packet head, payload left", {3, 0, 0, 1, 0, 'x'}, 0, 0, CSPACKET, 256, 1},
      {"negative length", {3, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0, CSPACKET, -1, 0},
      {"other type, nothing more", {9, 0, 0, 0, 5}, 0, 0, 9, 0, 4},
      {"other type as a packet", {9, 0, 0, 0, 5}, 1, 0, 9, 5, 0},
      {"field cut short", {1, 0x00}, 0, -1, CSSETTIMER, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cserrno = 0;
    CSabort = 0;
    int fd[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0);
    ASSERT_EQ(write(fd[1], c.wire.data(), c.wire.size()), static_cast<ssize_t>(c.wire.size()));
    shutdown(fd[1], SHUT_WR);
    CSUnit unit = {-7, -7};
    EXPECT_EQ(CSReadUnitHead(fd[0], &unit, c.otherIsPacket, ClientDeath), c.result);
    EXPECT_EQ(unit.type, c.type);
    if (c.result == 0) {
      EXPECT_EQ(unit.value, c.value);
    }
    EXPECT_EQ(CSabort, c.result == 0 ? 0 : 1);
    unsigned char rest[16];
    EXPECT_EQ(read(fd[0], rest, sizeof rest), static_cast<ssize_t>(c.left));
    close(fd[0]);
    close(fd[1]);

    // The same head through a connection's buffer: what is left stays
    // unread there.
    cserrno = 0;
    CSabort = 0;
    Pair pair;
    pair.Write(c.wire);
    shutdown(pair.fd[1], SHUT_WR);
    unit = {-7, -7};
    EXPECT_EQ(CSTakeUnitHead(pair.connection, &unit, c.otherIsPacket), c.result);
    EXPECT_EQ(unit.type, c.type);
    EXPECT_EQ(CSabort, c.result == 0 ? 0 : 1);
    if (c.result == 0) {
      EXPECT_EQ(unit.value, c.value);
      EXPECT_EQ(static_cast<size_t>(BufferedBytes(pair.connection)), c.left);
    }
  }
}

// Units cut from reads of whatever has arrived: the stream split at every
// byte boundary (each part read on its own) and whole in one segment give
// the same units, and nothing is left behind.
TEST_F(Framing, UnitsCutFromReadsSplitAnywhere) {
  const Bytes stream = {CSSETTIMER, 0, 20, CSPACKET,   0, 0, 0, 3, 'a', 'b', 'c', CSPACKET, 0,
                        0,          0, 0,  CSSETRETRY, 0, 5, 3, 0, 0,   0,   1,   'z',      CSSTOP};
  struct Want {
    int type, value;
    const char *payload;
  };
  const Want wanted[] = {{CSSETTIMER, 20, nullptr}, {CSPACKET, 3, "abc"}, {CSPACKET, 0, ""},
                         {CSSETRETRY, 5, nullptr},  {CSPACKET, 1, "z"},   {CSSTOP, 0, nullptr}};
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    Pair pair;
    // The rest is written once the first part has been read, so that the
    // reader's first read ends at the cut.
    std::thread writer([&] {
      if (cut > 0) {
        pair.Write(Bytes(stream.begin(), stream.begin() + static_cast<long>(cut)));
        int unread = 1;
        for (int i = 0; i < 5000 && unread > 0; ++i) {
          if (ioctl(pair.fd[0], FIONREAD, &unread) != 0) break;
          if (unread > 0) usleep(1000);
        }
      }
      if (cut < stream.size())
        pair.Write(Bytes(stream.begin() + static_cast<long>(cut), stream.end()));
      shutdown(pair.fd[1], SHUT_WR); // a reader that wants more meets the end
    });
    for (const Want &w : wanted) {
      CSUnit unit = {-7, -7};
      if (CSTakeUnitHead(pair.connection, &unit, 0) != 0) {
        ADD_FAILURE() << "no unit " << w.type;
        break;
      }
      EXPECT_EQ(unit.type, w.type);
      EXPECT_EQ(unit.value, w.value);
      if (w.payload != nullptr) {
        char payload[8] = {};
        EXPECT_EQ(CSTakeBytes(pair.connection, payload, static_cast<size_t>(unit.value)), 0);
        EXPECT_STREQ(payload, w.payload);
      }
    }
    writer.join();
    EXPECT_EQ(BufferedBytes(pair.connection), 0);
    EXPECT_EQ(CSabort, 0);
    EXPECT_EQ(pair.Drain(0), Bytes{});
  }
}

// What the server forwards to the watchdog reads back as the same units.
TEST_F(Framing, ForwardedUnitsReadBack) {
  int fd[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0);
  ASSERT_EQ(CSWriteUnitHead(fd[1], CSSETTIMER, 0, BBDeath), 0);
  ASSERT_EQ(CSWriteUnitHead(fd[1], CSSETRETRY, 32767, BBDeath), 0);
  ASSERT_EQ(CSWriteUnitHead(fd[1], CSSTOP, 0, BBDeath), 0);
  Bytes wire(16);
  ASSERT_EQ(read(fd[0], wire.data(), wire.size()), 7);
  wire.resize(7);
  EXPECT_EQ(wire, (Bytes{1, 0, 0, 4, 0x7F, 0xFF, 2}));
  close(fd[0]);
  close(fd[1]);
}

// The keep-alive clamp of the units, the options and the client's alarm.
TEST_F(Framing, KeepAliveValuesAreHeld) {
  struct Case {
    long given;
    int zeroKeeps;
    short timer;
  } cases[] = {{0, 1, 0},   {0, 0, 10},  {5, 1, 10},   {10, 1, 10},
               {45, 0, 45}, {60, 1, 60}, {100, 0, 60}, {-3, 1, 10}};
  for (const Case &c : cases)
    EXPECT_EQ(CSHoldTimer(c.given, c.zeroKeeps), c.timer) << c.given << " " << c.zeroKeeps;
  for (long given : {-1L, 0L, 1L}) EXPECT_EQ(CSHoldRetry(given), 2) << given;
  EXPECT_EQ(CSHoldRetry(2), 2);
  EXPECT_EQ(CSHoldRetry(60), 60);
}

} // namespace
