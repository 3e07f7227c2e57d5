#ifndef XD_TEST_PATHS_H
#define XD_TEST_PATHS_H

#include <string>

namespace xd_test {

// The shared XML corpus, or "" when it is absent (tests then skip).
std::string corpus_dir();

} // namespace xd_test

#endif
