/*
 * Runs a shell command through popen and collects its standard output, reading to end of file
 * before pclose takes the status.
 */
#include "command.h"

#include <cstdio>

namespace xd_test {

std::string command_output(const std::string &cmd, int *status) {
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    *status = pclose(p);
    return out;
}

} // namespace xd_test
