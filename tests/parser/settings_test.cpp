// The numeric settings read their text by one rule: each setting takes the
// same forms and refuses the same ones (falling back to its default).
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "exchange/exchange.h"
#include "parser/handler.h"
#include "parser/reader.h"
#include "support/http_server.h"

namespace {

// Runs every text of kForms through every setting of kSettings and compares what the setting's
// reader returns. The environment variable is changed between calls within one process, so a
// reader that kept its first result would fail here. The readers return different integer types;
// the lambdas widen them to uint64_t so that one comparison serves all of them.
struct Setting {
    const char *name;
    uint64_t fallback;
    uint64_t max;
    uint64_t (*read)();
};

const Setting kSettings[] = {
    {"XD_MAX_NESTING", XD_DEFAULT_MAX_NESTING, INT32_MAX,
     [] { return static_cast<uint64_t>(XmlDomHandlers::maxNesting()); }},
    {"XD_MAX_CONTENT_PARTICLES", 10000, SIZE_MAX,
     [] { return static_cast<uint64_t>(xd_max_content_particles()); }},
    {"XD_MAX_DECLARATION_WORK", 100000000, UINT64_MAX / 2,
     [] { return XmlDomHandlers::maxDeclarationWork(0); }},
    {"XD_MAX_DOCUMENT_BYTES", 1u << 30, INT32_MAX - 1,
     [] { return static_cast<uint64_t>(xd_max_document_bytes()); }},
};

struct Form {
    const char *text;
    bool accepted;
    uint64_t value; // when accepted; 0 for the setting's maximum
};

const Form kForms[] = {
    {"5", true, 5},        {" 5", true, 5},      {"5 ", true, 5},   {"\t5 ", true, 5},
    {"007", true, 7},      {"+5", false, 0},     {"-5", false, 0},  {"0", false, 0},
    {"", false, 0},        {" ", false, 0},      {"5x", false, 0},  {"5 5", false, 0},
    {"99999999999999999999999", true, 0},
};

TEST(NumericSettings, EveryFormReadsAlikeInEverySetting) {
    for (const Setting &s : kSettings) {
        xd_test::ScopedEnv env(s.name);
        env.unset();
        EXPECT_EQ(s.fallback, s.read()) << s.name << " unset";
        for (const Form &f : kForms) {
            SCOPED_TRACE(std::string(s.name) + "='" + f.text + "'");
            env.set(f.text);
            // The long row of nines exceeds even UINT64_MAX, so it must be cut down to the
            // setting's own maximum, such as INT32_MAX for XD_MAX_NESTING. A refused text such as
            // "0" or "+5" gives the fallback instead.
            uint64_t expected = !f.accepted ? s.fallback : f.value != 0 ? f.value : s.max;
            EXPECT_EQ(expected, s.read());
        }
    }
}

} // namespace
