// The error number and its texts, the first-error and sticky-10 rules, and
// which error each kind of wrong handle gives, plus trace lines.
#include <stdio.h>
#include <string.h>

#include <functional>

#include "msgtest.h"

namespace {

class Errors : public MsgTest {};

// Matches text against a pattern in which '9' stands for any digit.
bool Matches(const std::string &text, const std::string &pattern) {
  // The lengths must agree first, so a line with one character too many or too few fails even when
  // every digit position matches; "(12-05" matches "(99-99" but "(12-5" does not.
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // In the pattern '9' is never a literal nine, only "any digit"; the cast to unsigned char
    // keeps isdigit defined for bytes above 127.
    if (pattern[i] == '9' ? !isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i])
      return false;
  }
  return true;
}

// Numbers past the table and negative ones both give the last text, and the size counts the NUL: a
// size of 5 yields the four characters "Not " and a size of 1 only the terminator.
TEST_F(Errors, GetErrorTextsAndTruncation) {
  struct Case {
    int number;
    int size;
    const char *text;
  } cases[] = {
      {0, 64, "No error"},
      {8, 64, "Buffer not enought big to store the entire string"},
      {10, 64, "Network Error (maybe is broken)"},
      {21, 64, "Cannot disconnet"},
      {22, 64, "Unknown error"},
      {23, 64, "Unknown error"},
      {-1, 64, "Unknown error"},
      {2, 5, "Not "},
      {2, 19, "Not a valid handle"},
      {2, 18, "Not a valid handl"},
      {2, 1, ""},
  };
  for (const auto &c : cases) {
    cserrno = c.number;
    char text[64];
    // The buffer is filled with '#' so that any byte CSGetError leaves unwritten, or a missing
    // terminator, shows in the comparison.
    memset(text, '#', sizeof text);
    // Starts at 99, a value no case uses, to prove CSGetError writes the number every time.
    int number = 99;
    CSGetError(&number, text, c.size);
    EXPECT_EQ(number, c.number);
    EXPECT_STREQ(text, c.text) << c.number << "/" << c.size;
    EXPECT_EQ(cserrno, c.number); // not cleared
  }
  cserrno = 4;
  int number = 0;
  // A null text with size 0 still reports the number.
  CSGetError(&number, nullptr, 0);
  EXPECT_EQ(number, 4);
}

TEST_F(Errors, AllTwentyThreeTexts) {
  const char *texts[] = {"No error",
                         "Allocation memory error in interface",
                         "Not a valid handle",
                         "Handle not return by CSOpenConnection()",
                         "Handle not return by CSBeginSend() or CSBeginReceive()",
                         "Handle not return by CSBeginSend()",
                         "Handle not return by CSBeginReceive()",
                         "No more data to read",
                         "Buffer not enought big to store the entire string",
                         "More data to read",
                         "Network Error (maybe is broken)",
                         "Host name not found",
                         "Service name not found",
                         "Cannot create first socket",
                         "Cannot connect first socket",
                         "Cannot receive port for second socket",
                         "Cannot create second socket",
                         "Cannot connect second socket",
                         "Cannot receive timer for second socket",
                         "Cannot set socket option onto first socket",
                         "Cannot set socket option onto second socket",
                         "Cannot disconnet",
                         "Unknown error"};
  // The index is the error number, so texts[10] must be the network error text and texts[22] the
  // catch-all.
  for (int i = 0; i < CSNBMESSAGES; ++i) EXPECT_STREQ(csmessages[i], texts[i]) << i;
}

// Each call given each kind of handle: the error it reports (0: success).
TEST_F(Errors, HandleKindMatrix) {
  Pair pair;
  CSHandle send = CSBeginSend(pair.connection);
  // A receive transaction made directly, with no packet behind it, so any read from it reports 7,
  // no more data.
  CSHandle receive = NewTransac(pair.connection, CSRECEIVEKIND); // no packet: nothing to read
  ASSERT_GT(send, 0);
  // These fall where a connection and a transaction handle would; the rows show the kind is judged
  // before the lookup, since a transaction call on 0x1FF reports 4 and not 2.
  const CSHandle unknownConnect = 0x1FF, unknownTransac = 0x2FF;
  // Written through the reference capture of the CSReceiveInt2 row.
  short i2;
  using Call = std::function<int(CSHandle)>;
  struct Row {
    const char *name;
    Call call;
    int onConnect, onSend, onReceive, onUnknownConnect, onUnknownTransac;
  } rows[] = {
      {"CSSendInt4", [](CSHandle h) { return CSSendInt4(h, 7); }, 4, 0, 5, 4, 2},
      {"CSSendNTS", [](CSHandle h) { return CSSendNTS(h, "x"); }, 4, 0, 5, 4, 2},
      {"CSGetCurPos", [](CSHandle h) { return CSGetCurPos(h) < 0 ? -1 : 0; }, 4, 0, 5, 4, 2},
      {"CSGetMemoryProvision",
       [](CSHandle h) {
         int *c;
         // A null pointer back means failure; the row maps it to -1.
         return CSGetMemoryProvision(h, 8, &c) ? 0 : -1;
       },
       4, 0, 5, 4, 2},
      {"CSReceiveInt2", [&](CSHandle h) { return CSReceiveInt2(h, &i2); }, 4, 6, 7, 4, 2},
      {"CSReceiveNTS", [](CSHandle h) { return CSReceiveNTS(h, nullptr, 0) ? 0 : -1; }, 4, 6, 7, 4,
       2},
      {"CSEndReceive", [](CSHandle h) { return CSEndReceive(h) == 0 && h != 0 ? -9 : -1; }, 4, 6,
       -1, 4, 2},
      {"CSBeginSend",
       [](CSHandle h) {
         CSHandle t = CSBeginSend(h);
         // Each transaction the row opens is aborted at once, so none stays open on the connection
         // while later handles are tried.
         if (t > 0) CSAbortSend(t);
         return t > 0 ? 0 : -1;
       },
       0, 3, 3, 2, 3},
      {"CSDirectSend", [](CSHandle h) { return CSDirectSend(h, "", 0); }, 0, 3, 3, 2, 3},
      {"CSBeginReceive", [](CSHandle h) { return CSBeginReceive(h) > 0 ? 0 : -1; }, -1, 3, 3, 2, 3},
      {"CSIsDataReceived", [](CSHandle h) { return CSIsDataReceived(h) == 0 ? -1 : 0; }, -1, 3, 3,
       2, 3},
  };
  for (const auto &row : rows) {
    const CSHandle handles[] = {pair.connection, send, receive, unknownConnect, unknownTransac};
    const int expected[] = {row.onConnect, row.onSend, row.onReceive, row.onUnknownConnect,
                            row.onUnknownTransac};
    for (int i = 0; i < 5; ++i) {
      if (expected[i] == -1) continue; // needs a partner; covered by the framing tests
      // A call that succeeds must reset this to 0, so a leftover 17 would fail the check.
      cserrno = 17;                    // any old value is cleared on entry
      int result = row.call(handles[i]);
      EXPECT_EQ(cserrno, expected[i]) << row.name << " on handle " << std::hex << handles[i];
      // Every row's lambda returns 0 for success, so the result must agree with an expected error
      // of 0.
      EXPECT_EQ(result == 0, expected[i] == 0)
          << row.name << " on handle " << std::hex << handles[i];
    }
  }
  // Both transactions are still open after the matrix, so their aborts succeed.
  EXPECT_EQ(CSAbortSend(send), 0);
  EXPECT_EQ(CSAbortReceive(receive), 0);
}

TEST_F(Errors, NetworkErrorIsStickyAndFirstErrorWins) {
  Pair pair;
  CSHandle send = CSBeginSend(pair.connection);
  // Called directly here, outside any signal; it leaves CSabort at 1 and cserrno at 10.
  ClientDeath(SIGPIPE);
  EXPECT_EQ(CSabort, 1);
  EXPECT_EQ(cserrno, 10);
  const std::function<int()> calls[] = {
      [&] { return CSBeginSend(pair.connection); },
      [&] { return CSSendInt2(send, 1); },
      [&] { return CSEndSend(send); },
      [&] { return CSAbortSend(send); },
      [&] { return CSDirectSend(pair.connection, "x", 1); },
      [&] { return CSBeginReceive(pair.connection); },
      [&] { return CSSendInt2(0x2FF, 1); }, // even a bad handle reports the 10
      [&] { return CSIsDataReceived(pair.connection); },
  };
  for (const auto &call : calls) {
    EXPECT_EQ(call(), -1);
    EXPECT_EQ(cserrno, 10);
  }
  // None of the failed calls wrote anything to the partner.
  EXPECT_EQ(pair.Drain(20), Bytes{});
  pair.Write({3, 0, 0, 0, 0}); // data waits, yet the poll answers 0
  // While CSabort is set the poll reports nothing, even with a whole packet waiting.
  EXPECT_EQ(IsReadableSocket(pair.fd[0]), 0);

  // First cause wins: an unknown handle inside ReceivePacket does not
  // replace the error already found.
  CSabort = 0;
  cserrno = 0;
  char *block = nullptr;
  int length = 0;
  // An error already set before ReceivePacket starts must survive its own failure on the unknown
  // handle.
  cserrno = 7;
  ReceivePacket(0x1FE, &block, &length);
  EXPECT_EQ(cserrno, 7);
  cserrno = 0;
  ReceivePacket(0x1FE, &block, &length);
  // With cserrno clear, the same call reports 2 for the handle.
  EXPECT_EQ(cserrno, 2);
  cserrno = 0;
  // Only after CSabort is cleared can the transaction still open since the start be aborted.
  EXPECT_EQ(CSAbortSend(send), 0);
}

// The death handlers run as signal handlers: their lines are written with
// write(2) on the trace stream's descriptor, so the stream must be a file.
TEST_F(Errors, DeathHandlersTraceTheirNames) {
  FILE *out = tmpfile();
  ASSERT_NE(out, nullptr);
  FILE *saved = stdtrace;
  stdtrace = out;
  CSSetTrace(1);
  alarm(30);
  BBDeath(SIGPIPE);
  // alarm(0) returns the seconds left on the earlier alarm, so 0 means BBDeath had already
  // cancelled the 30 seconds.
  EXPECT_EQ(alarm(0), 0u); // the pending alarm was cancelled
  ServerDeath(SIGPIPE);
  ClientDeath(SIGPIPE);
  CSTrace = 0;
  CSIfTracePrintTrace("not written");
  // CSPrintTrace writes whatever CSTrace holds and adds neither stamp nor newline, hence the bare
  // "plain 5|" at the end.
  CSPrintTrace("plain %d|", 5);
  stdtrace = saved;
  // The handlers wrote through the descriptor, so the stream is rewound before it is read from the
  // start.
  rewind(out);
  std::string text;
  for (int c; (c = fgetc(out)) != EOF;) text += static_cast<char>(c);
  fclose(out);
  // CSname is empty: each line starts with the date.
  EXPECT_TRUE(Matches(text, "(99-99/99:99:99):BBDeath()\n"
                            "(99-99/99:99:99):ServerDeath()\n"
                            "(99-99/99:99:99):ClientDeath()\nplain 5|"))
      << text;
  // The hand-made time stamp agrees with localtime (to the minute, for a
  // line written at a minute's edge).
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char stamp[48];
  // tm_mon counts from 0, hence the +1 to match the stamp's month.
  snprintf(stamp, sizeof stamp, "(%02d-%02d/%02d:", local.tm_mon + 1, local.tm_mday, local.tm_hour);
  EXPECT_EQ(text.compare(0, strlen(stamp), stamp), 0) << text;
  // The death handlers leave the connection marked broken.
  EXPECT_EQ(CSabort, 1);
  EXPECT_EQ(cserrno, 10);
}

TEST_F(Errors, TraceLineCarriesNameAndTime) {
  struct Case {
    const char *name;
    const char *pattern;
  } cases[] = {
      {"/opt/agent/bin/srv", "/opt/agent/bin/srv(99-99/99:99:99):DoServer() function\n"},
      {"", "(99-99/99:99:99):DoServer() function\n"}, // no name: the line starts with the date
  };
  for (const auto &c : cases) {
    char *text = nullptr;
    size_t size = 0;
    // The stream collects into text, and size is only final once the stream is closed.
    FILE *out = open_memstream(&text, &size);
    FILE *saved = stdtrace;
    const char *savedName = CSname;
    stdtrace = out;
    CSname = c.name;
    CSSetTrace(1);
    CSIfTracePrintTrace("DoServer() function");
    CSSetTrace(0);
    int evaluated = 0;
    CSIfTracePrintTrace("not written %d", ++evaluated);
    // A function would evaluate ++evaluated before its call, so CSIfTracePrintTrace must test
    // CSTrace before its arguments are evaluated.
    EXPECT_EQ(evaluated, 0); // nor its arguments evaluated
    CSname = savedName;
    stdtrace = saved;
    // Closed before text and size are used, which makes both final.
    fclose(out);
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char month_day[32];
    snprintf(month_day, sizeof month_day, "(%02d-%02d", local.tm_mon + 1, local.tm_mday);
    // Built from size rather than a NUL, so stray bytes past the line would fail the match.
    std::string line(text, size);
    EXPECT_TRUE(Matches(line, c.pattern)) << line;
    // The pattern only checks for digits; this checks that the month and day are today's.
    EXPECT_NE(line.find(month_day), std::string::npos) << line;
    // The buffer from open_memstream belongs to the caller.
    free(text);
  }

  FILE *savedErr = stdnerr;
  stdnerr = nullptr;
  CSPrintError("nothing"); // a null stream writes nothing
  // The stream is put back so later tests print errors again.
  stdnerr = savedErr;
}

} // namespace
