// Decimals written as their text in the dbcore tests.
#ifndef ZOR_TESTS_DBCORE_DECIMAL_TEXT_H
#define ZOR_TESTS_DBCORE_DECIMAL_TEXT_H

#include "dbdecimal.h"

#include <gtest/gtest.h>

#include <optional>

namespace zortest {

// The decimal a text names; a failed expectation when it names none.
inline dbc::Decimal D(const char *text) {
  std::optional<dbc::Decimal> d = dbc::Decimal::parse(text);
  EXPECT_TRUE(d) << text;
  return d.value_or(dbc::Decimal());
}

} // namespace zortest

#endif
