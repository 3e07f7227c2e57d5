// The escapes of the tests' tab-separated case tables.
#ifndef XD_TEST_ESCAPES_H
#define XD_TEST_ESCAPES_H

#include <string>

namespace xd_test {

// Undoes \n \r \t \\ \xHH (other escaped characters stand for themselves).
std::string unescape(const std::string &field);

} // namespace xd_test

#endif
