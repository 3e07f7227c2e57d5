// Shell commands run by the tests that drive the tools, the install and the
// COBOL examples.
#ifndef XD_TEST_COMMAND_H
#define XD_TEST_COMMAND_H

#include <string>

namespace xd_test {

// Standard output of a shell command line (redirections are the caller's);
// *status receives pclose's status, -1 when the command could not be started.
std::string command_output(const std::string &cmd, int *status);

} // namespace xd_test

#endif
