// A test agent: the host, the Oracle options module, the dispatcher and
// the recording back end, whose handlers answer with the call they saw.
#include "recording_backend.h"

namespace {
const int answering = (RecordingAnswers = 1);
}
