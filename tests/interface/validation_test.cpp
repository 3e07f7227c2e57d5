// Validating document input: the grammars are the ones the program lists;
// nothing a document names is fetched; a document type declaration whose
// content model is too large for the validator is refused, never a crash;
// namespace declarations are never attributes of the tree.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "fileio_support.h"
#include "platform/http.h"
#include "support/http_server.h"

using fileio::File;
using xd_test::Block;

namespace {

// Each test builds a File over a record description, may give it a list of grammars, opens a
// document held in memory with or without XD_FILE_VALIDATE_INPUT, and checks the status of read: 1
// for a record read, XD_STATUS_PARSE_ERROR for a refusal. Tests that go on after a refusal look at
// the same File, whose text must still be pending. The fixture adds a local HTTP server whose
// request listing has to stay empty. The content model tests generate their documents and run on a
// thread of fixed stack size, so that deep recursion would show up there.
const std::string kData = XD_TEST_DATA_DIR;

// The record is 13 bytes long: id takes 3, qty 4 digits and item 6. An order with id 7, qty 3 and
// item pen gives "7  " + "0003" + "pen   ".
Block order_block() {
    return Block({{.depth = 1, .level = 1, .name = "order"},
                  {.depth = 2, .name = "id", .size = 3, .item_flags = XD_ITEM_ATTRIBUTE,
                   .category = 2},
                  {.depth = 2, .name = "qty", .size = 4, .digits = 4, .category = 1, .usage = 1},
                  {.depth = 2, .name = "item", .size = 6, .category = 2}});
}

// The b children of the generated documents have no item here, and those documents still read with
// status 1.
Block a_block() { return Block({{.depth = 1, .level = 1, .name = "a"}}); }

// Runs body on a thread with an 8 MB stack, the size of a main thread's.
void on_8mb_stack(const std::function<void()> &body) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 8u << 20), 0);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes,
    // so body has to travel through the void pointer argument.
    auto run = [](void *p) -> void * {
        (*static_cast<const std::function<void()> *>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()> *>(&body)), 0);
    // Joining before the return keeps body, and whatever it captured by reference, alive for as
    // long as the thread uses it.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(Validation, DocumentSatisfyingTheSchemaReads) {
    File f(order_block());
    // Blanks before and after the path are not part of the file name.
    f.schema("  " + kData + "/order.xsd      ");
    ASSERT_EQ(f.open_memory("<order id='7'><qty>3</qty><item>pen</item></order>", XD_MODE_INPUT,
                            XD_FILE_VALIDATE_INPUT),
              0);
    EXPECT_EQ(f.read(), 1);
    EXPECT_EQ(f.root(), "order");
}

TEST(Validation, ViolationGivesParseErrorAndKeepsTheText) {
    File f(order_block());
    f.schema(kData + "/order.xsd");
    // Only the value of qty breaks the schema: the same order with 3 in its place, also without id
    // and item, validates in the tests below.
    const std::string doc = "<order><qty>three</qty></order>";
    ASSERT_EQ(f.open_memory(doc, XD_MODE_INPUT, XD_FILE_VALIDATE_INPUT), 0);
    EXPECT_EQ(f.read(), XD_STATUS_PARSE_ERROR);
    EXPECT_EQ(f.info.doc, nullptr);
    EXPECT_EQ(f.pending(), doc);
    // Without validation the pending text reads.
    f.info.flags &= ~XD_FILE_VALIDATE_INPUT;
    // The document is not opened again, so this read works only because the refused one left the
    // text in place.
    EXPECT_EQ(f.read(), 1);
    EXPECT_EQ(f.root(), "order");
}

// Only regular files are grammars: a directory or a device in the list is
// skipped (the parser would leak on a directory at every read), and the
// other grammars still apply.
TEST(Validation, ListedLocationsThatAreNotFilesAreSkipped) {
    const struct {
        const char *label;
        std::string list;
        int32_t status;
    } cases[] = {
        {"directory, then the schema", kData + " " + kData + "/order.xsd", 1},
        {"the schema, then a directory", kData + "/order.xsd /tmp", 1},
        {"device, then the schema", "/dev/null " + kData + "/order.xsd", 1},
        {"directory alone", kData, XD_STATUS_PARSE_ERROR},
        {"directory with a slash", kData + "/", XD_STATUS_PARSE_ERROR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        File f(order_block());
        f.schema(c.list);
        ASSERT_EQ(f.open_memory("<order id='7'><qty>3</qty><item>pen</item></order>",
                                XD_MODE_INPUT, XD_FILE_VALIDATE_INPUT),
                  0);
        EXPECT_EQ(f.read(), c.status);
        // A refused read leaves no tree, and the root name is then expected to be empty.
        EXPECT_EQ(f.root(), c.status > 0 ? "order" : "");
    }
}

TEST(Validation, GrammarListOfImpossibleLength) {
    File f(order_block());
    f.schema(kData + "/order.xsd");
    ASSERT_EQ(f.open_memory("<order><qty>3</qty></order>", XD_MODE_INPUT, XD_FILE_VALIDATE_INPUT),
              0);
    // The length changes after the open, so it is the read that meets it. The document is valid by
    // the listed schema, which leaves the length as the sole cause of the error.
    f.info.schema_text_len = -1;
    EXPECT_EQ(f.read(), XD_STATUS_PARSE_ERROR);
    EXPECT_NE(f.info.doc_text, nullptr);
}

// The attributes of the root as the tree holds them.
std::string root_attributes(const File &f) {
    std::string names;
    // The marker differs from any expected listing, so a read without a tree fails the comparison
    // instead of following a null pointer.
    if (f.info.doc == nullptr || f.info.doc->current == nullptr)
        return "(no root)";
    // Each attribute adds its name, its namespace in braces if it has one, and a semicolon: id
    // gives "id;", and an attribute a in urn:x would give "a{urn:x};".
    for (const xd_node *a = f.info.doc->current->first_attr; a != nullptr; a = a->next)
        names += std::string(a->name) + (a->ns_uri != nullptr ? std::string("{") + a->ns_uri + "}" : "") + ";";
    return names;
}

TEST(Validation, SameTreeAndRecordWithAndWithoutValidation) {
    // The empty default namespace leaves order in no namespace, so the schema still applies to it.
    const std::string doc = "<order xmlns:x=\"urn:x\" xmlns=\"\" id=\"7\"><qty>3</qty>"
                            "<item>pen</item></order>";
    std::string data[2], attributes[2];
    for (int validate = 0; validate < 2; ++validate) {
        SCOPED_TRACE(validate);
        File f(order_block());
        f.schema(kData + "/order.xsd");
        ASSERT_EQ(f.open_memory(doc, XD_MODE_INPUT, validate != 0 ? XD_FILE_VALIDATE_INPUT : 0),
                  0);
        EXPECT_EQ(f.read(), 1);
        attributes[validate] = root_attributes(f);
        data[validate] = f.data();
    }
    // Namespace declarations are not attributes, validating or not.
    EXPECT_EQ(attributes[0], "id;");
    EXPECT_EQ(attributes[1], "id;");
    EXPECT_EQ(data[0], "7  0003pen   ");
    EXPECT_EQ(data[1], data[0]);
}

class NothingFetched : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.start()) << server_.error(); }
    // Asks the server for its listing, which does not count this request itself. A failed query
    // returns "(failed)", so it cannot pass for an empty listing.
    std::string requests() {
        void *context = nullptr;
        char *body = nullptr;
        int32_t length = 0, status = 0;
        if (WbxCreateContext(&context) != 0 ||
            WbxHttpGet(context, server_.url("/requests").c_str(), 0, &body, &length, &status) != 0)
            return "(failed)";
        std::string listing(body, static_cast<size_t>(length));
        std::free(body);
        return listing;
    }
    // Every call uses a File of its own, so no grammar or pending text carries over to the next.
    // 99 marks an open that failed, before any read.
    int32_t read(const std::string &doc, uint32_t flags, const std::string &grammars = "") {
        File f(order_block());
        if (!grammars.empty())
            f.schema(grammars);
        if (f.open_memory(doc, XD_MODE_INPUT, flags) != 0)
            return 99;
        return f.read();
    }
    // GoogleTest builds a new fixture object for each test, so each one starts with its own
    // server.
    xd_test::HttpServer server_;
};

TEST_F(NothingFetched, SchemaLocationsNamedByTheDocument) {
    const std::string xsi = "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
    const std::string body = "<qty>3</qty></order>";
    const std::string on_server =
        "<order " + xsi + " xsi:noNamespaceSchemaLocation=\"" + server_.url("/order.xsd") + "\">" +
        body;
    const std::string local = "<order " + xsi + " xsi:noNamespaceSchemaLocation=\"file://" + kData +
                              "/order.xsd\">" + body;
    // xsi:schemaLocation holds pairs of namespace and location, here two locations for the same
    // namespace.
    const std::string both = "<order xmlns=\"urn:order\" " + xsi +
                             " xsi:schemaLocation=\"urn:order " + server_.url("/order-ns.xsd") +
                             " urn:order file://" + kData + "/order-ns.xsd\">" + body;
    // Each would be valid by the schema it names; with no grammar listed
    // there is nothing to validate against.
    for (const std::string *doc : {&on_server, &local, &both}) {
        SCOPED_TRACE(*doc);
        EXPECT_EQ(read(*doc, XD_FILE_VALIDATE_INPUT), XD_STATUS_PARSE_ERROR);
    }
    // The listed grammars are the ones used.
    EXPECT_EQ(read(on_server, XD_FILE_VALIDATE_INPUT, kData + "/order.xsd"), 1);
    EXPECT_EQ(read(both, XD_FILE_VALIDATE_INPUT, kData + "/order-ns.xsd"), 1);
    EXPECT_EQ(requests(), "");
}

TEST_F(NothingFetched, ExternalSubsetOfTheDocumentType) {
    // The leading > closes the document type declaration that each caller puts in front.
    const std::string body = "><order><qty>3</qty></order>";
    const std::string on_server = "<!DOCTYPE order SYSTEM \"" + server_.url("/order.dtd") + "\"" + body;
    const std::string local = "<!DOCTYPE order SYSTEM \"file://" + kData + "/order.dtd\"" + body;
    for (const std::string *doc : {&on_server, &local}) {
        SCOPED_TRACE(*doc);
        // Validating: the declarations it would bring are missing.
        EXPECT_EQ(read(*doc, XD_FILE_VALIDATE_INPUT), XD_STATUS_PARSE_ERROR);
        EXPECT_EQ(read(*doc, 0), 1);
    }
    // The same declarations in the internal subset validate.
    EXPECT_EQ(read("<!DOCTYPE order [<!ELEMENT order (qty)><!ELEMENT qty (#PCDATA)>]" + body,
                   XD_FILE_VALIDATE_INPUT),
              1);
    EXPECT_EQ(requests(), "");
}

// A document type declaring the content of a as n particles, and the
// document that satisfies it.
std::string sequence_model(size_t n) {
    // For n = 3 the model is (b,b,b) and the content <b/><b/><b/>. n must be at least 1, as an
    // empty pair of parentheses is no content model.
    std::string doc = "<!DOCTYPE a [<!ELEMENT a (";
    for (size_t i = 0; i < n; ++i)
        doc += i == 0 ? "b" : ",b";
    doc += ")><!ELEMENT b EMPTY>]><a>";
    for (size_t i = 0; i < n; ++i)
        doc += "<b/>";
    return doc + "</a>";
}

// n particles: one name under n - 1 occurrence operators, (((b)*)*)*.
std::string nested_model(size_t n) {
    // For n = 3 this gives ((b)*)*, one name and two operators. n must be at least 2: with 1 the
    // name would stand without parentheses, and with 0 the unsigned n - 1 would wrap around.
    std::string model(n - 1, '(');
    model += "b";
    for (size_t i = 1; i < n; ++i)
        model += ")*";
    return "<!DOCTYPE a [<!ELEMENT a " + model + "><!ELEMENT b EMPTY>]><a><b/></a>";
}

int32_t validated_read(const std::string &doc) {
    File f(a_block());
    if (f.open_memory(doc, XD_MODE_INPUT, XD_FILE_VALIDATE_INPUT) != 0)
        return 99;
    return f.read();
}

TEST(ContentModelBound, ModelsWithinTheBoundValidate) {
    on_8mb_stack([] {
        // 10000 is the bound when XD_MAX_CONTENT_PARTICLES is not set, and it is inclusive: 10001
        // is refused below.
        EXPECT_EQ(validated_read(sequence_model(10000)), 1);
        EXPECT_EQ(validated_read(nested_model(10000)), 1);
    });
}

TEST(ContentModelBound, LargerModelsAreRefused) {
    on_8mb_stack([] {
        for (size_t n : {10001u, 48000u, 200000u}) {
            // GoogleTest keeps traces per thread, so this one has to be set inside the body that
            // runs on the new thread.
            SCOPED_TRACE(n);
            std::string doc = sequence_model(n);
            File f(a_block());
            ASSERT_EQ(f.open_memory(doc, XD_MODE_INPUT, XD_FILE_VALIDATE_INPUT), 0);
            EXPECT_EQ(f.read(), XD_STATUS_PARSE_ERROR);
            // The refusal leaves the whole text pending, which the second read of this File needs.
            EXPECT_EQ(f.info.doc_text_len, static_cast<int32_t>(doc.size()));
            // Without validation the model is never built.
            f.info.flags &= ~XD_FILE_VALIDATE_INPUT;
            EXPECT_EQ(f.read(), 1);
        }
        EXPECT_EQ(validated_read(nested_model(60000)), XD_STATUS_PARSE_ERROR);
    });
}

TEST(ContentModelBound, SettingRaisesIt) {
    xd_test::ScopedEnv bound("XD_MAX_CONTENT_PARTICLES");
    bound.set("15000");
    on_8mb_stack([] {
        EXPECT_EQ(validated_read(sequence_model(15000)), 1);
        EXPECT_EQ(validated_read(sequence_model(15001)), XD_STATUS_PARSE_ERROR);
    });
    // A value that is no number neither lifts the bound nor leaves the earlier 15000 in force:
    // 10001 particles are refused again. The setting also takes effect between reads of one
    // process.
    bound.set("many");
    on_8mb_stack([] { EXPECT_EQ(validated_read(sequence_model(10001)), XD_STATUS_PARSE_ERROR); });
}

TEST(ContentModelBound, XmlParseWithValidationGetsAnException) {
    on_8mb_stack([] {
        std::string doc = sequence_model(48000);
        // The head is no event itself; the events hang from its next pointer.
        xd_parse_info head{};
        qZt_xe_xmlparse(&head, doc.data(), static_cast<int32_t>(doc.size()), XD_PARSE_VALIDATE);
        int exceptions = 0;
        for (xd_parse_info *ev = head.next; ev != nullptr;) {
            // The name is a field of fixed width, so only the nine letters of EXCEPTION are
            // compared.
            if (std::string(ev->name, 9) == "EXCEPTION")
                ++exceptions;
            // The successor has to be taken before the event is deleted.
            xd_parse_info *next = ev->next;
            qZt_xe_xmlparse_delete_info(ev);
            ev = next;
        }
        EXPECT_GE(exceptions, 1);
    });
}

} // namespace
