// Test hooks of the Oracle back end; not for the other modules.
#ifndef ZOR_ORATEST_H
#define ZOR_ORATEST_H

// Whether the fetch reads ahead (fetch.cpp); on unless a test turns it off
// to see the rows fetched at the request.
extern bool OraReadAheadOn;

#endif
