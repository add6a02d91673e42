// A session of the Sybase back end in the test's own process, over a
// socket pair on whose end 1 the test plays the client (pair_connection.h),
// on the layer's fixture server (fixture.h).
#ifndef ZOR_TESTS_SYBASE_SESSION_PAIR_H
#define ZOR_TESTS_SYBASE_SESSION_PAIR_H

#include <string>

#include "../common/pair_connection.h"
#include "backend.h"
#include "fixture.h"
#include "harness.h"
#include "qelhandlers.h"

// Opens pair and connects as sa to sales, the connect's answer read; false
// when either fails.
inline bool SybConnectSa(zortest::PairConnection &pair) {
  if (!pair.Open()) return false;
  std::string database = "sales", user = "sa", password = ctfix::SaPassword, server = ctfix::Server,
              product = "";
  QelReqConnect(pair.handle, 200, database.data(), user.data(), password.data(), server.data(),
                product.data());
  std::string payload;
  return zortest::ReadDataUnit(pair.client(), payload, 5000) && SybConnected();
}

#endif
