// HTTP client over HTTPS: the peer's certificate and host name are checked,
// and a private CA is trusted only through the CA bundle setting.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <string>

#include "http_client.h"
#include "support/http_server.h"

namespace {

// Runs the HTTP client against two local TLS servers whose certificates cover different names, and
// checks which requests complete and which are refused. One set of certificates is made for the
// suite; before each test the three environment settings are cleared, both servers are started and
// the client library is initialised, in that order. Tests get a context from context_with_ca,
// which settles the CA bundle variable first, and pass it to http_get or http_post.
class HttpsClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certs_ = new xd_test::TestCertificates();
        // A failure is kept as text instead of asserted, so that each SetUp reports it and stops
        // before a server is started on missing certificate files.
        if (!certs_->create())
            setup_error_ = certs_->error();
    }

    static void TearDownTestSuite() {
        delete certs_;
        certs_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(setup_error_.empty()) << setup_error_;
        // Values inherited from the caller's environment would otherwise decide which CA is
        // accepted or how long a request may take.
        ca_.unset();
        timeout_.unset();
        connect_timeout_.unset();
        xd_test::HttpServerOptions both;
        both.cert_file = certs_->server_cert();
        both.key_file = certs_->server_key();
        ASSERT_TRUE(server_.start(both)) << server_.error();
        xd_test::HttpServerOptions localhost;
        localhost.cert_file = certs_->localhost_cert();
        localhost.key_file = certs_->localhost_key();
        ASSERT_TRUE(localhost_only_.start(localhost)) << localhost_only_.error();
        ASSERT_EQ(WbxInitialize(), 0);
    }

    // A context made with the CA bundle setting given, or none.
    void *context_with_ca(const char *bundle) {
        // A null pointer removes the variable, while an empty string still sets it, which keeps
        // the kNone and kEmpty rows distinct. The change comes before make_context so that the
        // context is created under it.
        if (bundle != nullptr)
            ca_.set(bundle);
        else
            ca_.unset();
        return make_context();
    }

    static xd_test::TestCertificates *certs_;
    static std::string setup_error_;
    xd_test::ScopedEnv ca_{"XD_HTTP_CA_BUNDLE"};
    xd_test::ScopedEnv timeout_{"XD_HTTP_TIMEOUT_MS"};
    xd_test::ScopedEnv connect_timeout_{"XD_HTTP_CONNECT_TIMEOUT_MS"};
    xd_test::HttpServer server_;         // certificate for localhost and 127.0.0.1
    xd_test::HttpServer localhost_only_; // certificate for localhost only
};

xd_test::TestCertificates *HttpsClientTest::certs_ = nullptr;
std::string HttpsClientTest::setup_error_;

enum class Bundle { kNone, kTestCa, kMissingFile, kEmpty };

struct TlsCase {
    const char *name;
    Bundle bundle;
    bool localhost_only_server;
    const char *host;
    int32_t rc; // 0: completed; -1: any failure; else libcurl's number
};

TEST_F(HttpsClientTest, PeerMustBeTrustedAndNamed) {
    const TlsCase cases[] = {
        {"private CA without the setting", Bundle::kNone, false, "127.0.0.1", -1},
        {"empty setting is the system store", Bundle::kEmpty, false, "127.0.0.1", -1},
        {"private CA with the setting", Bundle::kTestCa, false, "127.0.0.1", 0},
        {"by host name", Bundle::kTestCa, false, "localhost", 0},
        {"name mismatch", Bundle::kTestCa, true, "127.0.0.1", CURLE_PEER_FAILED_VERIFICATION},
        {"same certificate, matching name", Bundle::kTestCa, true, "localhost", 0},
        {"CA bundle that does not exist", Bundle::kMissingFile, false, "127.0.0.1",
         CURLE_SSL_CACERT_BADFILE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string bundle;
        switch (c.bundle) {
        case Bundle::kNone:
            break;
        case Bundle::kTestCa:
            bundle = certs_->ca_file();
            break;
        case Bundle::kMissingFile:
            bundle = certs_->dir() + "/no-such-bundle.pem";
            break;
        case Bundle::kEmpty:
            bundle = "";
            break;
        }
        void *context = context_with_ca(c.bundle == Bundle::kNone ? nullptr : bundle.c_str());
        const xd_test::HttpServer &server = c.localhost_only_server ? localhost_only_ : server_;
        const Reply reply = http_get(context, server.url("/hello", c.host));
        if (c.rc == 0) {
            expect_completed(reply, 200, "hello, world\n");
        } else {
            expect_failed(reply);
            // Rows with -1 accept whatever error number the failure gives; a positive value must
            // match exactly.
            if (c.rc > 0) {
                EXPECT_EQ(reply.rc, c.rc);
            }
        }
    }
}

TEST_F(HttpsClientTest, PostAndNonOkStatusOverHttps) {
    void *context = context_with_ca(certs_->ca_file().c_str());
    const std::string doc = "<?xml version=\"1.0\"?><a>\xc3\xa9</a>";
    expect_completed(http_post(context, server_.url("/echo"), doc), 200, "text/xml\n" + doc);
    expect_completed(http_get(context, server_.url("/missing")), 404, "<error>not found</error>");

    // The same post is repeated without the bundle, which shows that the success above depended on
    // it.
    context = context_with_ca(nullptr);
    expect_failed(http_post(context, server_.url("/echo"), doc));
}

TEST_F(HttpsClientTest, RedirectFromHttpToHttpsIsCheckedToo) {
    xd_test::HttpServer plain;
    ASSERT_TRUE(plain.start()) << plain.error();
    const std::string to_https = plain.url("/goto?to=" + server_.url("/hello"));
    // This target relies on url() without a host naming an address that the localhost-only
    // certificate does not cover.
    const std::string to_mismatch = plain.url("/goto?to=" + localhost_only_.url("/hello"));

    void *context = context_with_ca(certs_->ca_file().c_str());
    expect_completed(http_get(context, to_https), 200, "hello, world\n");
    const Reply mismatch = http_get(context, to_mismatch);
    expect_failed(mismatch);
    EXPECT_EQ(mismatch.rc, CURLE_PEER_FAILED_VERIFICATION);

    context = context_with_ca(nullptr);
    expect_failed(http_get(context, to_https));
}

TEST_F(HttpsClientTest, MidBodyCloseOverHttpsFails) {
    void *context = context_with_ca(certs_->ca_file().c_str());
    // The bundle is set, so the certificate is not the reason for the failure; the body that ends
    // early is.
    expect_failed(http_get(context, server_.url("/truncated")));
}

} // namespace
