// The password a connect request brings lives in the request packet; the
// connect handlers wipe it in place once the login has read it, on every
// way out.
#ifndef ZOR_QELWIPE_H
#define ZOR_QELWIPE_H

#include <cstring>

// Wipes the password text in place when it goes out of scope.
class QelPasswordWipe {
public:
  explicit QelPasswordWipe(char *text) : text_(text) {}
  ~QelPasswordWipe() {
    if (text_ != nullptr) explicit_bzero(text_, std::strlen(text_));
  }
  QelPasswordWipe(const QelPasswordWipe &) = delete;
  QelPasswordWipe &operator=(const QelPasswordWipe &) = delete;

private:
  char *text_;
};

#endif
