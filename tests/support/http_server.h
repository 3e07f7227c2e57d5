// Test HTTP(S) server on 127.0.0.1 and the pieces tests need around it: a
// throw-away certificate authority made with the openssl command, and
// environment settings that are put back when a test ends.
//
//   xd_test::HttpServer server;
//   ASSERT_TRUE(server.start()) << server.error();
//   std::string url = server.url("/hello");   // http://127.0.0.1:PORT/hello
//
// The routes are listed at the top of http_server.py.
#ifndef XD_TEST_HTTP_SERVER_H
#define XD_TEST_HTTP_SERVER_H

#include <sys/types.h>

#include <string>

namespace xd_test {

struct HttpServerOptions {
    // Both set: the server speaks HTTPS with this certificate chain and key.
    std::string cert_file;
    std::string key_file;
    // The server ends by itself after this many seconds.
    int lifetime_seconds = 120;
    // How long the /slow route sleeps before it replies.
    int slow_seconds = 60;
};

// A child process running tests/support/http_server.py with the python3 found
// in PATH. It binds port 0 on 127.0.0.1 and reports the port it got; stop()
// (or the destructor) ends it and waits for it. When the test process dies,
// the server sees its stdin close and exits too.
class HttpServer {
public:
    HttpServer() = default;
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Starts the server. Also sets no_proxy/NO_PROXY to 127.0.0.1,localhost
    // so that a proxy setting never sends test traffic elsewhere. False with
    // a reason in error() when the server did not come up.
    bool start(const HttpServerOptions &options = HttpServerOptions());
    void stop();

    int port() const { return port_; }
    bool tls() const { return tls_; }
    const std::string &error() const { return error_; }
    // "http://HOST:PORT" + path, or https for a TLS server.
    std::string url(const std::string &path, const std::string &host = "127.0.0.1") const;

private:
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    int port_ = 0;
    bool tls_ = false;
    std::string error_;
};

// A certificate authority and two server certificates signed by it, made in
// a fresh temporary directory that the destructor removes:
//   server_cert/server_key   names localhost and 127.0.0.1
//   localhost_cert/_key      names localhost only, so a client that
//                            connects to 127.0.0.1 sees a name mismatch
class TestCertificates {
public:
    TestCertificates() = default;
    ~TestCertificates();
    TestCertificates(const TestCertificates &) = delete;
    TestCertificates &operator=(const TestCertificates &) = delete;

    // False with a reason in error() when openssl failed.
    bool create();

    const std::string &dir() const { return dir_; }
    std::string ca_file() const { return dir_ + "/ca.pem"; }
    std::string server_cert() const { return dir_ + "/server.pem"; }
    std::string server_key() const { return dir_ + "/server.key"; }
    std::string localhost_cert() const { return dir_ + "/localhost.pem"; }
    std::string localhost_key() const { return dir_ + "/localhost.key"; }
    const std::string &error() const { return error_; }

private:
    bool make_server(const std::string &name, const std::string &alt_names);

    std::string dir_;
    std::string error_;
};

// Saves an environment variable on construction and restores it (value or
// absence) on destruction.
class ScopedEnv {
public:
    explicit ScopedEnv(const char *name);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

    void set(const std::string &value);
    void unset();

private:
    std::string name_;
    std::string saved_;
    bool was_set_ = false;
};

// Runs a program found in PATH with its output discarded; true when it
// exited with status 0.
bool run_quietly(const char *const *argv);

} // namespace xd_test

#endif
