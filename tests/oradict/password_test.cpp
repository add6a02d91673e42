// Password storage: the digest against published test vectors, and hashes
// that verify only their own password.
#include <gtest/gtest.h>

#include "oradict_int.h"

TEST(OraPassword, Sha256KnownVectors) {
  struct Case {
    std::string in;
    const char *hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
  };
  // A failure prints only the input's length, since one input is a thousand characters long.
  for (const Case &k : cases) EXPECT_EQ(oradict::Sha256Hex(k.in), k.hex) << k.in.size();
}

TEST(OraPassword, SaltedHashesVerifyOnlyTheirPassword) {
  std::string a = oradict::PasswordHash("TIGER"), b = oradict::PasswordHash("TIGER");
  // Two hashes of one password must differ, yet both must verify. A one-letter case change, an
  // empty password and a stored value lacking the separator are all refused.
  EXPECT_NE(a, b);  // fresh salt each time
  EXPECT_TRUE(oradict::PasswordMatches("TIGER", a));
  EXPECT_TRUE(oradict::PasswordMatches("TIGER", b));
  EXPECT_FALSE(oradict::PasswordMatches("TIGEr", a));
  EXPECT_FALSE(oradict::PasswordMatches("", a));
  EXPECT_FALSE(oradict::PasswordMatches("TIGER", "no-separator"));
}
