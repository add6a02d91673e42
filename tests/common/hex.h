// Bytes and their hexadecimal spellings, for tests that compare what goes on
// the wire with the bytes they expect.
#ifndef ZOR_TEST_HEX_H
#define ZOR_TEST_HEX_H

#include <string>

namespace zortest {

// Hex digits as bytes; blanks between them are ignored.
inline std::string FromHex(const std::string &digits) {
  std::string bytes, clean;
  for (char ch : digits)
    if (ch != ' ') clean.push_back(ch);
  for (size_t i = 0; i + 1 < clean.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(clean.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Bytes as hex pairs with a blank between them: "07 D1 00".
inline std::string HexOf(const std::string &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Bytes as hex pairs each followed by a blank: "07 D1 00 ".
inline std::string HexCells(const std::string &bytes) {
  return bytes.empty() ? std::string() : HexOf(bytes) + " ";
}

} // namespace zortest

#endif
