// The runner of the agents' tests of reading ahead (qelahead.h): a request
// sequence run with reading ahead off and on puts the same bytes on the
// wire, rows are held ahead only with it on (at some point when the
// sequence should let it), and the requests that end or replace the result
// leave nothing held.
//
// The agent's test (its fixture, as a rule) gives the runner:
//   CSHandle AheadConnection()
//       the connection the handlers answer on;
//   int AheadOpen(const AheadScript &, Answers &out)
//       the options at the preparation, the statement prepared and
//       executed: its number;
//   bool AheadFetch(int s, Answers &out)
//       one request 1010: whether its answer ended the rows;
//   template <class Call> std::string Answer(Call call)
//       call() run: the answer it sent;
//   int64_t AheadHeld(int s)
//       the rows (or fetches) held ahead;
//   void AheadFinish(int s, const AheadScript &, Answers &out)
//       the statement dropped and the session as it was;
//   static constexpr int kPieceBytes
//       the bytes request 1009 asks;
// and, where its sequences need them,
//   void AheadRequest(int s, const AheadScript &, const AheadStep &, Answers &out)
//       a step of its own (kWrite, kError);
//   void AheadCheck(int s)
//       what must hold after every step.
#ifndef ZOR_TEST_READING_AHEAD_H
#define ZOR_TEST_READING_AHEAD_H

#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qelahead.h"
#include "qelhandlers.h"

namespace zortest {

// One request of a sequence.
struct AheadStep {
  enum Kind {
    kFetch,     // 1010
    kFetchAll,  // 1010 until the answer ends the rows (at most 300 answers)
    kRowBlock,  // connection option 1002 = value
    kMaxResult, // statement option maximum result size = value
    kClose,     // 1020 close
    kCancel,    // 1020 cancel
    kExecute,   // 1008
    kFetchCol,  // 1009 of column value
    kCommit,    // a transaction end
    kWrite,     // a write of the session on another statement
    kError,     // 1007 of the last answer's triple
  } kind;
  int value = 0;
};

struct AheadScript {
  const char *name;
  const char *sql;
  int rowBlock; // connection option 1002 at the preparation (0: kilobyte mode)
  std::vector<AheadStep> steps;
  const char *write = nullptr; // the statement of kWrite, where the agent's test takes one
  bool manual = false;         // autocommit off
};

using Answers = std::vector<std::string>;

// The sequences every agent's test runs on sql, a query of a few thousand
// rows: answers of each size to the end, and the maximum result size set
// while rows are held.
inline std::vector<AheadScript> EveryAgentsScripts(const char *sql) {
  using S = AheadStep;
  return {
      {"kilobyte answers to the end", sql, 0, {{S::kFetchAll}}},
      {"8 KiB answers", sql, 0, {{S::kRowBlock, -8}, {S::kFetchAll}}},
      {"row mode, 300 rows an answer", sql, 300, {{S::kRowBlock, 300}, {S::kFetchAll}}},
      {"maximum result size inside the rows read ahead",
       sql,
       0,
       {{S::kRowBlock, -8}, {S::kMaxResult, 1000}, {S::kFetchAll}}},
      {"maximum lowered below the rows fetched",
       sql,
       0,
       {{S::kFetch}, {S::kMaxResult, 10}, {S::kFetch}, {S::kFetch}}},
      {"maximum raised past the rows read ahead",
       sql,
       0,
       {{S::kRowBlock, -8},
        {S::kMaxResult, 900},
        {S::kFetch},
        {S::kMaxResult, 2000},
        {S::kFetchAll}}},
  };
}

// Runs the script on a new statement of agent: every answer, in order, and
// the most rows the statement held ahead after a request.
template <class Agent>
Answers RunAheadScript(Agent &agent, const AheadScript &script, int64_t *mostHeld) {
  using S = AheadStep;
  Answers out;
  *mostHeld = 0;
  const int s = agent.AheadOpen(script, out);
  const CSHandle c = agent.AheadConnection();
  for (const AheadStep &step : script.steps) {
    bool ends = false; // the step ends the result
    switch (step.kind) {
    case S::kFetch: agent.AheadFetch(s, out); break;
    case S::kFetchAll:
      for (int i = 0; i < 300; i++) {
        const bool ended = agent.AheadFetch(s, out);
        *mostHeld = std::max(*mostHeld, agent.AheadHeld(s));
        if (ended) break;
      }
      break;
    case S::kRowBlock:
      out.push_back(agent.Answer([&] { QelSetMaxRowBlock(c, step.value); }));
      break;
    case S::kMaxResult:
      out.push_back(agent.Answer([&] { QelSetMaxResultSize(c, s, step.value); }));
      break;
    case S::kClose:
    case S::kCancel:
      out.push_back(agent.Answer(
          [&] { QelReqFreeStmt(c, s, step.kind == S::kClose ? QEL_CLOSE : QEL_CANCEL_STMT); }));
      ends = true;
      break;
    case S::kExecute:
      out.push_back(agent.Answer([&] { QelReqExecute(c, s, QEL_REQ_EXECUTE); }));
      ends = true;
      break;
    case S::kFetchCol:
      out.push_back(agent.Answer(
          [&] { QelReqFetchCol(c, s, static_cast<short>(step.value), Agent::kPieceBytes); }));
      break;
    case S::kCommit:
      out.push_back(agent.Answer([&] { QelCommit(c); }));
      ends = true;
      break;
    case S::kWrite:
    case S::kError:
      if constexpr (requires { agent.AheadRequest(s, script, step, out); })
        agent.AheadRequest(s, script, step, out);
      else
        ADD_FAILURE() << "a step this agent's test does not take";
      break;
    }
    if (ends) {
      EXPECT_EQ(agent.AheadHeld(s), 0);
    }
    *mostHeld = std::max(*mostHeld, agent.AheadHeld(s));
    if constexpr (requires { agent.AheadCheck(s); }) agent.AheadCheck(s);
  }
  agent.AheadFinish(s, script, out);
  return out;
}

// The script with reading ahead off and on: the same answers, and rows held
// ahead at some point when `holds`.  The answers with reading ahead on;
// *mostHeldOn the most rows it held.
template <class Agent>
Answers CompareReadingAhead(Agent &agent, const AheadScript &script, bool holds,
                            int64_t *mostHeldOn) {
  SCOPED_TRACE(script.name);
  int64_t heldOff = 0, heldOn = 0;
  QelReadAheadOn = false;
  const Answers off = RunAheadScript(agent, script, &heldOff);
  QelReadAheadOn = true;
  const Answers on = RunAheadScript(agent, script, &heldOn);
  *mostHeldOn = heldOn;
  EXPECT_EQ(heldOff, 0);
  if (holds)
    EXPECT_GT(heldOn, 0);
  else
    EXPECT_EQ(heldOn, 0);
  EXPECT_EQ(on.size(), off.size());
  for (size_t i = 0; i < on.size() && i < off.size(); i++)
    EXPECT_TRUE(on[i] == off[i]) << "answer " << i << ": " << on[i].size() << " bytes against "
                                 << off[i].size();
  return on;
}

} // namespace zortest

#endif
