// A back end for tests: every handler records its call and its arguments
// as one line of text ("QelReqColumns(257,7,'q','o','t','c')"); texts are
// quoted, the read position of 1001, 1013 and 1024 shows as rest=N:hex of
// the N bytes it leads to.  With RecordingAnswers set, each handler also
// sends one answer: Int2 its answer code, NTS the line.
#ifndef ZOR_TESTS_RECORDING_BACKEND_H
#define ZOR_TESTS_RECORDING_BACKEND_H

#include <string>
#include <vector>

extern std::vector<std::string> RecordedCalls;
extern int RecordingAnswers;

#endif
