// The layer's error number and its fixed table of texts.  The texts are
// part of what clients show to users and stay as they are, spelling
// included.
#include <string.h>

#include "csint.h"

// Holds the first cause recorded since an entry check last cleared it; SetError never replaces a
// cause already there.
int cserrno = 0;

// Indexed directly by error number, so the order of the texts must match the numbers the layer
// sets.
const char *const csmessages[CSNBMESSAGES] = {
    "No error",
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
    "Unknown error",
};

void SetError(int number) {
  if (cserrno == 0) cserrno = number;
}

void CSGetError(int *number, char *text, int size) {
  CSIfTracePrintTrace("CSGetError");
  int n = cserrno;
  *number = n;
  if (text == nullptr || size < 1) return;
  // A negative or too large number shows the CSEUNKNOWN text, so the table is never read out of
  // range.
  const char *message = csmessages[(n >= 0 && n < CSEUNKNOWN) ? n : CSEUNKNOWN];
  size_t length = strlen(message);
  // Truncates to leave room for the NUL: size 5 with "No error" copies "No e" and puts the NUL at
  // text[4].
  if (length >= static_cast<size_t>(size)) length = static_cast<size_t>(size) - 1;
  memcpy(text, message, length);
  text[length] = '\0';
}
