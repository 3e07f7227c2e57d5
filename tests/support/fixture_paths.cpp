// Paths of test data shared by the test programs.
#include "support/paths.h"

#include <cstdlib>
#include <sys/stat.h>

namespace xd_test {

std::string corpus_dir() {
    const char *env = std::getenv("XD_CORPUS_DIR");
    std::string dir = env != nullptr ? env : XD_CORPUS_DIR_DEFAULT;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::string();
    return dir;
}

} // namespace xd_test
