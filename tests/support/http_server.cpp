// Test HTTP(S) server process, test certificates and environment guards.
#include "support/http_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

extern char **environ;

namespace xd_test {
namespace {

// How long start() waits for the server to report its port.
constexpr int kStartupMs = 20000;

// The script sits next to this file; XD_TEST_HTTP_SERVER overrides it.
std::string script_path() {
    const char *env = std::getenv("XD_TEST_HTTP_SERVER");
    if (env != nullptr && *env != '\0')
        return env;
    // __FILE__ is the path given to the compiler, so a relative one is resolved against the
    // working directory of the test; a path without a slash gives ./http_server.py.
    std::string here = __FILE__;
    const size_t slash = here.rfind('/');
    return (slash == std::string::npos ? std::string(".") : here.substr(0, slash)) +
           "/http_server.py";
}

// The result points into the strings of args, so args must outlive it and stay unchanged while it
// is in use. The closing null marks the end of the list for posix_spawnp.
std::vector<char *> argv_of(std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (auto &arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    return argv;
}

// Spawns argv[0] from PATH with the given descriptors as stdin and stdout
// (-1: /dev/null) and stderr kept or discarded. -1 when it could not start.
pid_t spawn(char *const *argv, int in_fd, int out_fd, bool keep_stderr) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    // The actions run in the child. A descriptor duplicated onto 0 or 1 loses its close-on-exec
    // flag, so a pipe opened with O_CLOEXEC still reaches the program there.
    if (in_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!keep_stderr)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Returns the raw wait status, not the exit code, or -1 when waitpid fails for a reason other than
// an interrupting signal.
int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

// Reads one line from fd, waiting at most kStartupMs in all.
bool read_line(int fd, std::string &line) {
    line.clear();
    // Only rounds that end without input are counted, at 100 ms each, so 200 of them use up the
    // 20000 ms.
    int waited = 0;
    while (waited < kStartupMs) {
        pollfd p = {fd, POLLIN, 0};
        const int ready = poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0) {
            waited += 100;
            continue;
        }
        char c;
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // End of input before a newline is a failure, so a server that dies in the middle of its
        // line does not count as started.
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
        line.push_back(c);
    }
    return false;
}

bool write_file(const std::string &path, const std::string &text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

} // namespace

bool run_quietly(const char *const *argv) {
    const pid_t pid = spawn(const_cast<char *const *>(argv), -1, -1, false);
    if (pid < 0)
        return false;
    const int status = wait_for(pid);
    // The -1 of wait_for must be ruled out before the status macros are applied; a program killed
    // by a signal also gives false.
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start(const HttpServerOptions &options) {
    // A repeated start() ends the earlier child first, otherwise its pid and stdin pipe would be
    // lost.
    stop();
    error_.clear();
    // Neither stop() nor the destructor puts these two variables back; a test that needs the old
    // values must hold a ScopedEnv for each.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    tls_ = !options.cert_file.empty() && !options.key_file.empty();

    std::vector<std::string> args = {"python3", script_path(), "--lifetime",
                                     std::to_string(options.lifetime_seconds), "--slow",
                                     std::to_string(options.slow_seconds)};
    if (tls_) {
        args.insert(args.end(), {"--cert", options.cert_file, "--key", options.key_file});
    }
    std::vector<char *> argv = argv_of(args);

    int in_pipe[2];
    int out_pipe[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child. If the child inherited the write
    // end of its own stdin, it would never see that stdin close.
    if (pipe2(in_pipe, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return false;
    }
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        close(in_pipe[0]);
        close(in_pipe[1]);
        error_ = "pipe failed";
        return false;
    }
    pid_ = spawn(argv.data(), in_pipe[0], out_pipe[1], true);
    // The parent drops the child's ends. With out_pipe[1] still open here, read_line would not see
    // end of input when the child dies and would wait out the whole limit.
    close(in_pipe[0]);
    close(out_pipe[1]);
    // Stored before the pid check so that stop() closes it on the failure path too.
    stdin_fd_ = in_pipe[1];
    if (pid_ < 0) {
        close(out_pipe[0]);
        stop();
        error_ = "could not run python3 from PATH";
        return false;
    }
    std::string line;
    const bool got = read_line(out_pipe[0], line);
    close(out_pipe[0]);
    char *end = nullptr;
    const long port = got ? std::strtol(line.c_str(), &end, 10) : 0;
    // A line without a leading number leaves end at its start and is refused, as is a number
    // outside 1 to 65535: "43117" is accepted, "70000" is not.
    if (!got || end == line.c_str() || port <= 0 || port > 65535) {
        stop();
        error_ = "the test server did not report a port (" + script_path() + ")";
        return false;
    }
    port_ = static_cast<int>(port);
    return true;
}

// Each field is reset once it is dealt with, so a second call, such as the destructor's after an
// explicit stop(), does nothing more. The wait blocks until the child has ended and also reaps it.
void HttpServer::stop() {
    if (stdin_fd_ >= 0) {
        close(stdin_fd_);
        stdin_fd_ = -1;
    }
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        wait_for(pid_);
        pid_ = -1;
    }
    port_ = 0;
}

// The port is 0 until start() succeeds and again after stop(), so the address is usable only in
// between.
std::string HttpServer::url(const std::string &path, const std::string &host) const {
    return std::string(tls_ ? "https://" : "http://") + host + ":" + std::to_string(port_) + path;
}

TestCertificates::~TestCertificates() {
    if (dir_.empty())
        return;
    // Only entries directly inside the directory are unlinked; rmdir needs it empty, so a
    // subdirectory would keep it in place.
    if (DIR *d = opendir(dir_.c_str())) {
        while (dirent *entry = readdir(d)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                unlink((dir_ + "/" + name).c_str());
        }
        closedir(d);
    }
    rmdir(dir_.c_str());
}

bool TestCertificates::create() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/xd-http-certs-XXXXXX";
    // mkdtemp overwrites the X characters in place, so pattern holds the real name afterwards.
    // dir_ is set only on success, which leaves the destructor nothing to remove otherwise.
    if (mkdtemp(&pattern[0]) == nullptr) {
        error_ = "mkdtemp failed";
        return false;
    }
    dir_ = pattern;
    const std::string ca_key = dir_ + "/ca.key";
    // Kept in a named string because argv stores only the pointer, and ca_file() returns a
    // temporary.
    const std::string ca = ca_file();
    const char *argv[] = {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                          "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", ca_key.c_str(),
                          "-out", ca.c_str(), "-days", "2", "-subj", "/CN=xd test CA",
                          "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                          "keyUsage=critical,keyCertSign,cRLSign", nullptr};
    if (!run_quietly(argv)) {
        error_ = "openssl could not make the test CA";
        return false;
    }
    // The CA files must exist by now, as both certificates are signed with them. The second is
    // skipped when the first fails.
    return make_server("server", "DNS:localhost,IP:127.0.0.1") &&
           make_server("localhost", "DNS:localhost");
}

bool TestCertificates::make_server(const std::string &name, const std::string &alt_names) {
    const std::string key = dir_ + "/" + name + ".key";
    const std::string csr = dir_ + "/" + name + ".csr";
    const std::string cert = dir_ + "/" + name + ".pem";
    const std::string ext = dir_ + "/" + name + ".ext";
    const std::string ca = ca_file();
    const std::string ca_key = dir_ + "/ca.key";
    if (!write_file(ext, "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                         "extendedKeyUsage=serverAuth\nsubjectAltName=" +
                             alt_names + "\n")) {
        error_ = "could not write " + ext;
        return false;
    }
    const char *request[] = {"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt",
                             "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key.c_str(),
                             "-out", csr.c_str(), "-subj", "/CN=localhost", nullptr};
    // The extensions, including the alternative names, come from the -extfile text. Serials 2 and
    // 3 keep the two certificates of this CA apart; any further name would share 3.
    const char *sign[] = {"openssl", "x509", "-req", "-in", csr.c_str(), "-CA", ca.c_str(),
                          "-CAkey", ca_key.c_str(), "-set_serial", name == "server" ? "2" : "3",
                          "-days", "2", "-extfile", ext.c_str(), "-out", cert.c_str(), nullptr};
    // The order matters: signing reads the request file that the first command writes.
    if (!run_quietly(request) || !run_quietly(sign)) {
        error_ = "openssl could not make the " + name + " certificate";
        return false;
    }
    return true;
}

// The value is copied because a later setenv may invalidate the pointer from getenv. was_set_
// tells a variable set to the empty string from an absent one.
ScopedEnv::ScopedEnv(const char *name) : name_(name) {
    const char *value = std::getenv(name);
    was_set_ = value != nullptr;
    if (was_set_)
        saved_ = value;
}

ScopedEnv::~ScopedEnv() {
    if (was_set_)
        setenv(name_.c_str(), saved_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

void ScopedEnv::set(const std::string &value) { setenv(name_.c_str(), value.c_str(), 1); }

void ScopedEnv::unset() { unsetenv(name_.c_str()); }

} // namespace xd_test
