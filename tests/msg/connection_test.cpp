// The client's connection calls against a small fake agent on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>

#include <thread>

#include "msgtest.h"

namespace {

class Connection : public MsgTest {};

int Listener(unsigned short *port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address), 0);
  EXPECT_EQ(listen(fd, 4), 0);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<struct sockaddr *>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

int AcceptWithin(int listener, int ms) {
  struct pollfd p = {listener, POLLIN, 0};
  if (poll(&p, 1, ms) != 1) return -1;
  return accept(listener, nullptr, nullptr);
}

bool ReadWithin(int fd, void *bytes, size_t n, int ms = 5000) {
  char *at = static_cast<char *>(bytes);
  while (n > 0) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return false;
    ssize_t got = read(fd, at, n);
    if (got <= 0) return false;
    at += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// How the fake agent behaves during the handshake.
// Batched: the answer comes as packets cut at odd places, with a ping while
// the client waits for the rest of a packet it has begun.
enum class Agent { Good, WrongAcknowledgment, NoTimer, Batched };

// One session of the fake agent: the handshake, then (when good) it reads
// the client's first packet, pings on the second connection and waits for
// the answer, echoes the payload back reversed, and reports what the
// client sent when it closed.
struct FakeAgent {
  unsigned short port = 0;
  int listener = -1;
  std::thread thread;
  bool pinged = false;
  Bytes first;
  Bytes closing;

  explicit FakeAgent(Agent mode) {
    listener = Listener(&port);
    thread = std::thread([this, mode] { Serve(mode); });
  }
  ~FakeAgent() {
    if (thread.joinable()) thread.join();
    close(listener);
  }
  void Serve(Agent mode) {
    int client = AcceptWithin(listener, 5000);
    if (client < 0) return;
    unsigned short second_port;
    int second_listener = Listener(&second_port);
    std::string head =
        mode == Agent::WrongAcknowledgment ? "NotTheAcknowledgmen" : CSACKNOWLEDGMENT;
    head += static_cast<char>(second_port >> 8);
    head += static_cast<char>(second_port & 0xff);
    (void)!write(client, head.data(), head.size());
    // The second connection, unless the client gives up on the first.
    struct pollfd waits[2] = {{second_listener, POLLIN, 0}, {client, POLLIN, 0}};
    int second = -1;
    if (poll(waits, 2, 5000) > 0 && waits[0].revents != 0)
      second = accept(second_listener, nullptr, nullptr);
    close(second_listener);
    if (second < 0) {
      close(client);
      return;
    }
    if (mode == Agent::NoTimer) {
      close(second);
      close(client);
      return;
    }
    (void)!write(client, "\x00\x3c", 2);
    unsigned char unit[5];
    if (ReadWithin(client, unit, 5) && unit[0] == CSPACKET) {
      first.resize(unit[4]);
      ReadWithin(client, first.data(), first.size());
      if (mode == Agent::Batched) {
        Bytes start = {3, 0, 0, 0, 1, 'a', 3, 0, 0, 0, 2, 'b', 'c', 3, 0, 0, 0, 3, 'd'};
        (void)!write(client, start.data(), start.size());
        (void)!write(second, "", 1);
        char answer;
        pinged = ReadWithin(second, &answer, 1);
        Bytes rest = {'e', 'f', CSSETTIMER, 0, 30, 3, 0, 0, 0, 0};
        (void)!write(client, rest.data(), rest.size());
        unsigned char byte;
        while (ReadWithin(client, &byte, 1)) closing.push_back(byte);
        close(second);
        close(client);
        return;
      }
      // A ping while the client waits for its answer must be answered.
      (void)!write(second, "", 1);
      char answer;
      pinged = ReadWithin(second, &answer, 1);
      Bytes reply = {3, 0, 0, 0, static_cast<unsigned char>(first.size())};
      reply.insert(reply.end(), first.rbegin(), first.rend());
      (void)!write(client, reply.data(), reply.size());
    }
    unsigned char byte;
    while (ReadWithin(client, &byte, 1)) closing.push_back(byte);
    close(second);
    close(client);
  }
};

TEST_F(Connection, HandshakeRequestAnswerAndClose) {
  FakeAgent agent(Agent::Good);
  ClientDeath(SIGPIPE); // a new connection starts afresh after a network error
  CSHandle c =
      CSOpenConnection("127.0.0.1", std::to_string(agent.port).c_str(), 5, "\x01\x02\x03", 3);
  ASSERT_GT(c, 0) << cserrno;
  EXPECT_EQ(cserrno, 0);
  EXPECT_EQ(CSabort, 0);
  int r, w, pr, pw;
  ASSERT_EQ(GetSockets(c, &r, &w, &pr, &pw), 1);
  int nodelay = 0;
  socklen_t size = sizeof nodelay;
  getsockopt(r, IPPROTO_TCP, TCP_NODELAY, &nodelay, &size);
  EXPECT_EQ(nodelay, 1);

  CSHandle t = CSBeginReceive(c);
  ASSERT_GT(t, 0) << cserrno;
  char answer[3];
  EXPECT_EQ(CSReceiveOpaque(t, answer, 3), answer);
  EXPECT_EQ(Of(answer, 3), (Bytes{3, 2, 1}));
  EXPECT_EQ(CSEndReceive(t), 0);
  EXPECT_EQ(CSCloseConnection(c), 0);
  agent.thread.join();
  EXPECT_TRUE(agent.pinged);
  EXPECT_EQ(agent.first, (Bytes{1, 2, 3}));
  EXPECT_EQ(agent.closing, Bytes{CSSTOP});
  EXPECT_EQ(CSCloseConnection(c), -1); // deleted
  EXPECT_EQ(cserrno, 21);
  EXPECT_EQ(CSCloseConnection(0x200), -1);
  EXPECT_EQ(cserrno, 3);
}

// The client's bounded wait for an answer answers the agent's pings; with
// the answer read, a further wait ends at its limit.
TEST_F(Connection, BoundedWaitAnswersPingsUntilTheAnswer) {
  FakeAgent agent(Agent::Good);
  CSHandle c = CSOpenConnection("127.0.0.1", std::to_string(agent.port).c_str(), 5, "\x01\x02", 2);
  ASSERT_GT(c, 0) << cserrno;
  EXPECT_EQ(AwaitReadable(c, 10000), 1);
  EXPECT_EQ(AwaitReadable(c, 10000), 1); // the bytes are still there
  CSHandle t = CSBeginReceive(c);
  ASSERT_GT(t, 0) << cserrno;
  char answer[2];
  EXPECT_EQ(CSReceiveOpaque(t, answer, 2), answer);
  EXPECT_EQ(Of(answer, 2), (Bytes{2, 1}));
  EXPECT_EQ(CSEndReceive(t), 0);
  EXPECT_EQ(AwaitReadable(c, 50), 0);
  EXPECT_EQ(CSabort, 0);
  EXPECT_EQ(AwaitReadable(0x1FE, 50), -1); // no such connection
  EXPECT_EQ(CSCloseConnection(c), 0);
  agent.thread.join();
  EXPECT_TRUE(agent.pinged);
  EXPECT_EQ(agent.closing, Bytes{CSSTOP});
}

TEST_F(Connection, PacketsCutFromLargeReadsWithPingsBetween) {
  FakeAgent agent(Agent::Batched);
  CSHandle c = CSOpenConnection("127.0.0.1", std::to_string(agent.port).c_str(), 5, "\x01", 1);
  ASSERT_GT(c, 0) << cserrno;
  const Bytes expected[] = {{'a'}, {'b', 'c'}, {'d', 'e', 'f'}, {}};
  for (const Bytes &packet : expected) {
    CSHandle t = CSBeginReceive(c);
    ASSERT_GT(t, 0) << cserrno;
    char bytes[8];
    if (!packet.empty()) {
      EXPECT_EQ(CSReceiveOpaque(t, bytes, static_cast<int>(packet.size())), bytes);
      EXPECT_EQ(Of(bytes, static_cast<int>(packet.size())), packet);
    }
    EXPECT_EQ(CSEndReceive(t), 0);
  }
  EXPECT_EQ(BufferedBytes(c), 0);
  EXPECT_EQ(CSCloseConnection(c), 0);
  agent.thread.join();
  EXPECT_TRUE(agent.pinged);
  EXPECT_EQ(agent.closing, Bytes{CSSTOP});
}

TEST_F(Connection, FailedStepsGiveTheirNumbers) {
  unsigned short unused_port;
  int closed = Listener(&unused_port);
  close(closed); // nobody listens there any more
  struct Case {
    const char *name;
    Agent mode;
    const char *host;
    std::string service; // empty: the fake agent's port
    int error;
  } cases[] = {
      {"unknown host", Agent::Good, "no-such-host.invalid", "", 11},
      {"unknown service", Agent::Good, "127.0.0.1", "no-such-service-zz", 12},
      {"refused", Agent::Good, "127.0.0.1", std::to_string(unused_port), 14},
      {"not an agent", Agent::WrongAcknowledgment, "127.0.0.1", "", 15},
      {"no keep-alive period", Agent::NoTimer, "127.0.0.1", "", 18},
  };
  for (const auto &c : cases) {
    FakeAgent agent(c.mode);
    std::string service = c.service.empty() ? std::to_string(agent.port) : c.service;
    CSHandle handle = CSOpenConnection(c.host, service.c_str(), 5, nullptr, 0);
    EXPECT_EQ(handle, -1) << c.name;
    EXPECT_EQ(cserrno, c.error) << c.name;
    if (c.error <= 14) { // the agent never saw the client: let it give up at once
      int poke = socket(AF_INET, SOCK_STREAM, 0);
      struct sockaddr_in address = {};
      address.sin_family = AF_INET;
      address.sin_port = htons(agent.port);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      connect(poke, reinterpret_cast<struct sockaddr *>(&address), sizeof address);
      close(poke);
    }
  }
  EXPECT_EQ(NewConnect(), 0x100); // no failed connection stayed registered
  DelConnect(0x100);
}

} // namespace
