#ifndef XD_TEST_PATHS_H
#define XD_TEST_PATHS_H

#include <string>

#include <gtest/gtest.h>

namespace xd_test {

// The shared XML corpus: the folder XD_CORPUS_DIR names, else the one
// beside the checkout; "" when it is not there. A run that names the
// folder (as CI does) requires it: corpus_dir then also records a failure
// in the running test when the folder is missing.
std::string corpus_dir();

// True when XD_CORPUS_DIR names the corpus folder: its tests then fail,
// not skip, when their documents are missing.
bool corpus_required();

} // namespace xd_test

// Ends a test whose corpus documents are missing: a failure when the run
// requires the corpus, otherwise a skip.
#define XD_CORPUS_MISSING(why)                                                                   \
    do {                                                                                         \
        if (xd_test::corpus_required())                                                          \
            FAIL() << why << " (XD_CORPUS_DIR requires the corpus)";                             \
        GTEST_SKIP() << why;                                                                     \
    } while (0)

#endif
