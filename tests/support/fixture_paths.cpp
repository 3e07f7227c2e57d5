// Paths of test data shared by the test programs.
#include "support/paths.h"

#include <cstdlib>
#include <sys/stat.h>

namespace xd_test {

namespace {

// An empty XD_CORPUS_DIR counts as unset, for both functions below.
const char *named_corpus() {
    const char *env = std::getenv("XD_CORPUS_DIR");
    return env != nullptr && *env != '\0' ? env : nullptr;
}

} // namespace

bool corpus_required() { return named_corpus() != nullptr; }

std::string corpus_dir() {
    const char *named = named_corpus();
    std::string dir = named != nullptr ? named : XD_CORPUS_DIR_DEFAULT;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // Only a folder named through the environment fails the running test; a missing default
        // folder is passed over silently and just gives the empty string.
        if (named != nullptr)
            ADD_FAILURE() << "XD_CORPUS_DIR names " << dir << ", which is not a folder";
        return std::string();
    }
    return dir;
}

} // namespace xd_test
