// Handle numbering, transaction chains and the registry's field access.
#include "msgtest.h"

namespace {

class Registry : public MsgTest {};

TEST_F(Registry, SmallestFreeNumberIsReused) {
  CSHandle a = NewConnect(), b = NewConnect(), c = NewConnect();
  EXPECT_EQ(a, 0x100);
  EXPECT_EQ(b, 0x101);
  EXPECT_EQ(c, 0x102);
  EXPECT_EQ(DelConnect(b), 1);
  EXPECT_EQ(DelConnect(b), 0);
  EXPECT_EQ(NewConnect(), 0x101);
  // Transactions are numbered across connections.
  EXPECT_EQ(NewTransac(a, CSSENDKIND), 0x200);
  EXPECT_EQ(NewTransac(c, CSRECEIVEKIND), 0x201);
  for (CSHandle h : {a, b, c}) EXPECT_EQ(DelConnect(h), 1);
  EXPECT_EQ(cserrno, 0); // the registry never touches it
}

TEST_F(Registry, AllNumbersInUseAnswersZero) {
  std::vector<CSHandle> live;
  for (int i = 0; i < 256; ++i) live.push_back(NewConnect());
  EXPECT_EQ(live.back(), 0x1FF);
  EXPECT_EQ(NewConnect(), 0);
  std::vector<CSHandle> transacs;
  for (int i = 0; i < 256; ++i) transacs.push_back(NewTransac(live[0], CSRECEIVEKIND));
  EXPECT_EQ(transacs.back(), 0x2FF);
  EXPECT_EQ(NewTransac(live[1], CSSENDKIND), 0);
  for (CSHandle h : live) EXPECT_EQ(DelConnect(h), 1);
}

TEST_F(Registry, ChainsAndDeletion) {
  CSHandle c = NewConnect();
  CSHandle first = NewTransac(c, CSSENDKIND), second = NewTransac(c, 7); // any other kind receives
  char **field;
  int *count;
  int kind;
  ASSERT_EQ(GetData4Send(second, &field, &count, &kind), 1);
  EXPECT_EQ(kind, CSRECEIVEKIND);
  EXPECT_EQ(*field, nullptr);
  EXPECT_EQ(*count, 0);
  EXPECT_EQ(DelTransac(first), 1);
  EXPECT_EQ(GetData4Send(first, &field, &count, &kind), 0);
  EXPECT_EQ(GetData4Send(second, &field, &count, &kind), 1);
  EXPECT_EQ(DelConnect(c), 1); // deletes the second one too
  EXPECT_EQ(GetData4Send(second, &field, &count, &kind), 0);
  EXPECT_EQ(NewTransac(c, CSSENDKIND), 0); // deleted connection
  EXPECT_EQ(NewTransac(0x200, CSSENDKIND), 0);
}

TEST_F(Registry, DescriptorsAndFieldsInPlace) {
  CSHandle c = NewConnect();
  EXPECT_EQ(AssignConnection(c, 3, 4, 5, 6), 1);
  EXPECT_EQ(AssignConnection(0x1FE, 3, 4, 5, 6), 0);
  CSHandle t = NewTransac(c, CSSENDKIND);
  int r, w, pr, pw;
  ASSERT_EQ(GetSockets(t, &r, &w, &pr, &pw), 1); // a transaction stands for its connection
  EXPECT_EQ((std::vector<int>{r, w, pr, pw}), (std::vector<int>{3, 4, 5, 6}));
  EXPECT_EQ(GetSockets(0x2FE, &r, &w, &pr, &pw), 0);

  // A send transaction starts with 5 bytes used; the field addresses stay
  // valid, and a renewed transaction keeps its grown block.
  char **buffer;
  int *count;
  int kind;
  ASSERT_EQ(GetData4Send(t, &buffer, &count, &kind), 1);
  EXPECT_EQ(kind, CSSENDKIND);
  EXPECT_EQ(*count, 5);
  int *provision;
  char *grown = CSGetMemoryProvision(t, 40000, &provision);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(provision, count);
  EXPECT_EQ(*buffer, grown);
  *count = 30000;
  EXPECT_EQ(RenewTransac(t), 1);
  EXPECT_EQ(*count, 5);
  EXPECT_EQ(*buffer, grown);
  EXPECT_EQ(RenewTransac(0x2FE), 0);

  // SetData replaces a receive transaction's packet.
  CSHandle rt = NewTransac(c, CSRECEIVEKIND);
  char **cursor;
  ASSERT_EQ(GetData4Receive(rt, &cursor, &count, &kind), 1);
  char *block = static_cast<char *>(CSOpaqueAlloc(4));
  EXPECT_EQ(SetData(rt, block, 4), 1);
  EXPECT_EQ(*cursor, block);
  EXPECT_EQ(*count, 4);
  EXPECT_EQ(SetData(rt, static_cast<char *>(CSOpaqueAlloc(2)), 2), 1); // the old block is released
  EXPECT_EQ(SetData(0x2FE, nullptr, 0), 0);
  EXPECT_EQ(DelConnect(c), 1);
}

} // namespace
