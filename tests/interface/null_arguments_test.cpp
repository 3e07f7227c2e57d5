// What every exported entry does with a NULL argument, as include/cobxml.h
// states it: a result code, a status or nothing done, never a fault. One
// table of cases over a small world: a linked record description, a
// document tree and a control block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cobxml.h"
#include "support/descriptors.h"

using xd_test::Block;

namespace {

// Each case gets its own World, so a case may change flags, occurrences or the tree without the
// next one seeing it. The tree is separate from f.doc: the destructor frees only doc and what
// hangs under it, so a case that gives f a document must take it away or close it itself.
struct World {
    World()
        : b({{.depth = 1, .level = 1, .name = "rec"},
             {.depth = 2, .name = "a", .size = 4},
             {.depth = 2, .name = "b", .size = 4, .occurs = 3}}),
          f(b.file_info()) {
        b.link();
        EXPECT_EQ(qZt_xe_xml_dom_doc_node(&doc), 0);
        // The builder creates the element but does not hang it in the tree, so the next two lines
        // set the links in both directions. Without them root would not be reached when the
        // destructor frees doc.
        EXPECT_EQ(qZt_xe_xml_dom_element_node(doc, &root, "rec", nullptr), 0);
        doc->first_child = doc->last_child = root;
        root->parent = doc;
        // Puts the record in its reset state before any case runs, so that snapshots of the
        // counters start from defined values.
        qZt_xe_xml_rec_reset_zeroes(b.records(), b.record_count());
    }
    // The 1 is used where a whole tree goes; the cases pass 0 for a lone node that has no
    // children.
    ~World() { qZt_xe_xml_dom_free_node(doc, 1); }
    // A copy would hold the same doc pointer, and the two destructors would free one tree twice.
    World(const World &) = delete;
    World &operator=(const World &) = delete;

    xd_record *rec() { return b.record(0); }
    xd_item *a() { return b.find("a"); }
    xd_item *table() { return b.find("b"); }
    // Returns a copy, so a snapshot taken before a call does not follow later changes in the
    // block.
    std::vector<int32_t> counters() const {
        return std::vector<int32_t>(b.counters(0), b.counters(0) + b.counter_count(0));
    }
    // Built with an explicit length, because the record area may hold zero bytes that would end a
    // plain C string.
    std::string data() const {
        return std::string(reinterpret_cast<const char *>(b.data(0)), b.data_size(0));
    }
    // Every level above and at item addressed at its first occurrence.
    static void first_occurrences(xd_item *item) {
        for (; item != nullptr; item = item->parent)
            item->cur_occurrence = 1;
    }
    // The record link with its counter vector taken away.
    xd_record without_counters() {
        // The copy is shallow: data and top_item still point at the world's own storage, and only
        // this local link loses its counters. A write through it would therefore still show in the
        // world.
        xd_record r = *rec();
        r.counters = nullptr;
        return r;
    }

    // Must stay declared before f. Members are initialised in declaration order, whatever the
    // initialiser list says, and f is built from b.file_info().
    Block b;
    xd_file_info f;
    xd_node *doc = nullptr;
    xd_node *root = nullptr;
};

// The case body is a plain function pointer, so the lambdas in the table cannot capture anything;
// whatever they need comes through the World argument.
struct NullCase {
    const char *label;
    void (*run)(World &);
};

// One XML PARSE call with every output area; returns the event name.
struct Delivery {
    std::string name;
    // The 0x55 fill and the -1 below are values no checked delivery produces, so an output the
    // call left alone can be told from one it wrote.
    unsigned char code[4] = {0x55, 0x55, 0x55, 0x55};
    int32_t text_length = -1;
};

std::string event_name(const char *field) {
    // The field has a fixed width, is padded with blanks and has no terminating NUL, hence the
    // explicit length.
    std::string s(field, XD_EVENT_NAME_LEN);
    // For END-OF-DOCUMENT the last non-blank is at index 14, so 15 characters are kept. In an
    // all-blank field the search gives npos, npos + 1 wraps to 0 and the result is empty.
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

Delivery deliver(xd_parse_info **queue, const char **document, char **text,
                 const int32_t *doc_length, const int32_t *options) {
    Delivery d;
    char name[XD_EVENT_NAME_LEN];
    // If the call never writes the name, the field stays all '#'. As that holds no blanks,
    // event_name returns it at full width, which InterfaceNullQueue compares against.
    std::memset(name, '#', sizeof name);
    CBL_XMLPARSE_INTERFACE(queue, document, text, doc_length, &d.text_length, d.code, name,
                           options);
    d.name = event_name(name);
    return d;
}

// Ends a parse that may still have events queued: the call has neither a document nor any output
// area, and must leave the queue pointer NULL. It also works on a queue that is already empty, so
// cases call it without checking first.
void cleanup(xd_parse_info **queue, char **text) {
    CBL_XMLPARSE_INTERFACE(queue, nullptr, text, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(*queue, nullptr);
}

// The first delivery of an empty document: one EXCEPTION 201, and nothing
// left queued.
void expect_empty_document(const Delivery &d, xd_parse_info *queue) {
    EXPECT_EQ(d.name, "EXCEPTION");
    // The code area is four bytes with the most significant first: 0xc9 is 12 * 16 + 9 = 201.
    // memcmp with a length is needed because the first three bytes are zero.
    EXPECT_EQ(std::memcmp(d.code, "\x00\x00\x00\xc9", 4), 0);
    // Zero, not the -1 that deliver starts with, so the length area was really written.
    EXPECT_EQ(d.text_length, 0);
    EXPECT_EQ(queue, nullptr);
}

const char kDoc[] = "<a>x</a>";
// sizeof counts the terminating NUL: 9 - 1 = 8 bytes of document.
const int32_t kDocLength = sizeof kDoc - 1;

const NullCase kCases[] = {
    // Descriptor linking.
    {"RecLinkNullRecords", [](World &) { qZt_xe_xml_rec_link(nullptr, 3); }},
    {"RecLinkCountZero",
     [](World &) {
         // The world's own block is already linked, so showing that a count of 0 links nothing
         // takes a block that was never linked.
         Block fresh({{.depth = 1, .level = 1, .name = "r"}, {.depth = 2, .name = "c", .size = 1}});
         qZt_xe_xml_rec_link(fresh.records(), 0);
         EXPECT_EQ(fresh.record(0)->link_flags & XD_RECORD_LINKED, 0u);
         EXPECT_EQ(fresh.item(0)->first_child, nullptr);
     }},

    // Counters and addressing.
    {"CountAddressNullRecord",
     [](World &w) { EXPECT_EQ(qZt_xe_xml_itm_countadd_get(nullptr, w.a()), nullptr); }},
    {"CountAddressNullItem",
     [](World &w) { EXPECT_EQ(qZt_xe_xml_itm_countadd_get(w.rec(), nullptr), nullptr); }},
    {"CountAddressNoCounterVector",
     [](World &w) {
         xd_record r = w.without_counters();
         EXPECT_EQ(qZt_xe_xml_itm_countadd_get(&r, w.a()), nullptr);
     }},
    {"CountGetNullArguments",
     [](World &w) {
         xd_record r = w.without_counters();
         EXPECT_EQ(qZt_xe_xml_itm_count_get(nullptr, w.a()), 0);
         EXPECT_EQ(qZt_xe_xml_itm_count_get(w.rec(), nullptr), 0);
         EXPECT_EQ(qZt_xe_xml_itm_count_get(&r, w.a()), 0);
     }},
    {"CountAddNullArgumentsChangeNothing",
     [](World &w) {
         // The additions below use 5, so one that reached a counter would make this snapshot
         // differ.
         std::vector<int32_t> before = w.counters();
         xd_record r = w.without_counters();
         qZt_xe_xml_itm_count_add(nullptr, w.a(), 5);
         qZt_xe_xml_itm_count_add(w.rec(), nullptr, 5);
         qZt_xe_xml_itm_count_add(&r, w.a(), 5);
         EXPECT_EQ(w.counters(), before);
     }},
    {"CountMaxNullItem",
     [](World &w) { EXPECT_EQ(qZt_xe_xml_itm_count_max(w.rec(), nullptr), 0u); }},
    {"CountMaxNullRecordIsCountZero",
     [](World &w) {
         // Without a record there is no counter to read, so the count is taken as 0 and not as the
         // 3 occurrences the item declares.
         EXPECT_EQ(qZt_xe_xml_itm_count_max(nullptr, w.table()), 0u);
         // All occurrences do not depend on a counter.
         w.table()->item_flags |= XD_ITEM_ALL_OCCURRENCES;
         // With the flag set the answer comes from occurs = 3 in the description alone, so the
         // missing record no longer matters.
         EXPECT_EQ(qZt_xe_xml_itm_count_max(nullptr, w.table()), 3u);
     }},
    {"AddressNullRecordOrItem",
     [](World &w) {
         // The last argument selects how the occurrence is found: 0 needs the counters, 1 uses
         // cur_occurrence in the items. AddressWithoutCountersOnlyByCurrent shows the difference.
         EXPECT_EQ(qZt_xe_xml_itm_addr_get(nullptr, w.a(), 0), nullptr);
         EXPECT_EQ(qZt_xe_xml_itm_addr_get(w.rec(), nullptr, 1), nullptr);
     }},
    {"AddressWithoutRecordArea",
     [](World &w) {
         xd_record r = *w.rec();
         // Only the copy loses its area. The counters stay in place, so the NULL results come from
         // the missing area in both ways of addressing.
         r.data = nullptr;
         EXPECT_EQ(qZt_xe_xml_itm_addr_get(&r, w.a(), 0), nullptr);
         EXPECT_EQ(qZt_xe_xml_itm_addr_get(&r, w.a(), 1), nullptr);
     }},
    {"AddressWithoutCountersOnlyByCurrent",
     [](World &w) {
         xd_record r = w.without_counters();
         EXPECT_EQ(qZt_xe_xml_itm_addr_get(&r, w.a(), 0), nullptr);
         // The address by current occurrence depends on the item and the levels above it, so all
         // of them are set to 1. No occurrence then adds a displacement, and the expected address
         // is the start of the area plus the item's offset.
         World::first_occurrences(w.a());
         EXPECT_EQ(qZt_xe_xml_itm_addr_get(&r, w.a(), 1), w.b.data(0) + w.a()->offset);
     }},
    {"ResetsOfNothing",
     [](World &w) {
         std::vector<int32_t> before = w.counters();
         xd_record r = w.without_counters();
         // This copy keeps the world's counter vector and lacks only the item tree, so a reset
         // that wrote counters through it would show in the comparison at the end.
         xd_record no_top = *w.rec();
         no_top.top_item = nullptr;
         qZt_xe_xml_rec_count_reset_zeroes(nullptr);
         qZt_xe_xml_rec_count_reset_maximum(nullptr);
         qZt_xe_xml_rec_count_reset_maximum(&r);
         qZt_xe_xml_rec_count_reset_maximum(&no_top);
         // A count of 2 with no array: the count must not make the call step through records.
         qZt_xe_xml_rec_reset_zeroes(nullptr, 2);
         qZt_xe_xml_rec_reset_maximum(nullptr, 2);
         EXPECT_EQ(w.counters(), before);
     }},

    // Node builders.
    {"DocNodeNullOut", [](World &) { EXPECT_EQ(qZt_xe_xml_dom_doc_node(nullptr), 1); }},
    {"ElementNodeNullArguments",
     [](World &w) {
         // n starts at a live node so that the NULL check proves a failed build clears the output
         // pointer. Nothing leaks, since the tree still owns root.
         xd_node *n = w.root;
         EXPECT_EQ(qZt_xe_xml_dom_element_node(nullptr, &n, "e", nullptr), 1);
         EXPECT_EQ(n, nullptr);
         n = w.root;
         EXPECT_EQ(qZt_xe_xml_dom_element_node(w.doc, &n, nullptr, nullptr), 1);
         EXPECT_EQ(n, nullptr);
         EXPECT_EQ(qZt_xe_xml_dom_element_node(w.doc, nullptr, "e", nullptr), 1);
         // Only the namespace is missing here, which is allowed: the node is built and its ns_uri
         // stays NULL.
         ASSERT_EQ(qZt_xe_xml_dom_element_node(w.doc, &n, "e", nullptr), 0);
         EXPECT_EQ(n->ns_uri, nullptr);
         // The node was never linked into the tree, so the World destructor would not reach it.
         qZt_xe_xml_dom_free_node(n, 0);
     }},
    {"AttrNodeNullArguments",
     [](World &w) {
         xd_node *n = w.root;
         // An attribute needs a value and an output pointer. The document and the name may both be
         // missing, as the successful build below shows.
         EXPECT_EQ(qZt_xe_xml_dom_attr_node(w.doc, &n, "a", nullptr, nullptr), 1);
         EXPECT_EQ(n, nullptr);
         EXPECT_EQ(qZt_xe_xml_dom_attr_node(w.doc, nullptr, "a", nullptr, "v"), 1);
         ASSERT_EQ(qZt_xe_xml_dom_attr_node(nullptr, &n, nullptr, nullptr, "v"), 0);
         EXPECT_EQ(n->owner_doc, nullptr);
         EXPECT_EQ(n->name, nullptr);
         EXPECT_EQ(n->ns_uri, nullptr);
         EXPECT_STREQ(n->value, "v");
         qZt_xe_xml_dom_free_node(n, 0);
     }},
    {"TextNodeNullArguments",
     [](World &w) {
         xd_node *n = w.root;
         EXPECT_EQ(qZt_xe_xml_dom_text_node(nullptr, &n, "x", 1, 0), 1);
         EXPECT_EQ(n, nullptr);
         // A length of 2 with no bytes is an error even though the last argument asks for blank
         // text to be kept; only a length of 0 makes the NULL acceptable.
         EXPECT_EQ(qZt_xe_xml_dom_text_node(w.doc, &n, nullptr, 2, 1), 1);
         EXPECT_EQ(qZt_xe_xml_dom_text_node(w.doc, nullptr, "x", 1, 0), 1);
         // No bytes: blank, kept only on request, as an empty value.
         EXPECT_EQ(qZt_xe_xml_dom_text_node(w.doc, &n, nullptr, 0, 0), 1);
         ASSERT_EQ(qZt_xe_xml_dom_text_node(w.doc, &n, nullptr, 0, 1), 0);
         // The kept value is an empty string and not NULL, so readers of the node can treat it as
         // text.
         EXPECT_STREQ(n->value, "");
         qZt_xe_xml_dom_free_node(n, 0);
     }},
    {"PiNodeNullArguments",
     [](World &w) {
         xd_node *n = w.root;
         // Target and data are allocated separately because a successful build takes the pointers
         // over instead of copying them.
         char *data = strdup("d");
         EXPECT_EQ(qZt_xe_xml_dom_pi_node(w.doc, &n, nullptr, data), 1);
         EXPECT_EQ(n, nullptr);
         char *target = strdup("t");
         // Reuses data from the failed call above, which is valid only because that failure did
         // not release it.
         EXPECT_EQ(qZt_xe_xml_dom_pi_node(w.doc, nullptr, target, data), 1);
         std::free(data); // a failed build leaves both with the caller
         ASSERT_EQ(qZt_xe_xml_dom_pi_node(nullptr, &n, target, nullptr), 0);
         // Pointer equality, not text equality: the node now holds the caller's own string, so
         // this case does not free target itself.
         EXPECT_EQ(n->name, target);
         EXPECT_EQ(n->value, nullptr);
         qZt_xe_xml_dom_free_node(n, 0);
     }},
    {"FreeAndDeleteNull",
     [](World &w) {
         qZt_xe_xml_dom_free_node(nullptr, 1);
         // The block is real and only the node is missing; the call further down turns this round,
         // with a real node and no block.
         qZt_xe_xml_dom_delete(&w.f, nullptr);
         xd_node *e = nullptr;
         ASSERT_EQ(qZt_xe_xml_dom_element_node(w.doc, &e, "e", nullptr), 0);
         qZt_xe_xml_dom_delete(nullptr, e); // block is not used; the leak check sees e go
         EXPECT_EQ(w.root->first_child, nullptr);
     }},

    // Search and read walk.
    {"SearchNullStartOrItem",
     [](World &w) {
         EXPECT_EQ(qZt_xe_xml_dom_search(nullptr, w.b.item(0), w.rec(), 0), nullptr);
         EXPECT_EQ(qZt_xe_xml_dom_search(w.root, nullptr, w.rec(), 0), nullptr);
     }},
    {"SearchNullRecordFindsAsWithOne",
     [](World &w) {
         // The search with a record is the baseline. Item 0 and the root element are both named
         // rec, so the start node itself is the match.
         EXPECT_EQ(qZt_xe_xml_dom_search(w.root, w.b.item(0), w.rec(), 0), w.root);
         EXPECT_EQ(qZt_xe_xml_dom_search(w.root, w.b.item(0), nullptr, 0), w.root);
     }},
    {"ReadNextNullArgumentsChangeNothing",
     [](World &w) {
         // Builds <rec><a>WXYZ</a></rec> by hand. The four bytes fill item a, which has size 4, so
         // a read that went ahead in spite of a NULL would change the record area.
         xd_node *t = nullptr;
         ASSERT_EQ(qZt_xe_xml_dom_element_node(w.doc, &t, "a", nullptr), 0);
         w.root->first_child = w.root->last_child = t;
         t->parent = w.root;
         xd_node *x = nullptr;
         ASSERT_EQ(qZt_xe_xml_dom_text_node(w.doc, &x, "WXYZ", 4, 0), 0);
         t->first_child = t->last_child = x;
         x->parent = t;
         std::string before = w.data();
         qZt_xe_xml_dom_readnext(nullptr, w.b.item(0), w.root, 0, 1);
         qZt_xe_xml_dom_readnext(w.rec(), nullptr, w.root, 0, 1);
         qZt_xe_xml_dom_readnext(w.rec(), w.b.item(0), nullptr, 0, 1);
         EXPECT_EQ(w.data(), before);
     }},

    // Update operations, document input and output.
    {"UpdatesNullBlock",
     [](World &w) {
         qZt_xe_xml_dom_insert(nullptr, 1);
         qZt_xe_xml_dom_modify(nullptr, w.root);
         qZt_xe_xml_dom_insertPIPT(nullptr);
         EXPECT_EQ(w.root->parent, w.doc);
     }},
    {"ModifyNullNodeIsNoPlace",
     [](World &w) {
         // The anchor is a local variable, so f.doc is set back to NULL before the case returns;
         // otherwise the block would keep a pointer to a dead stack object.
         xd_document d = {w.doc, w.root, 0};
         w.f.doc = &d;
         w.f.op_item = w.b.item(0);
         // Item, record number and document record number are all filled in and agree, which
         // leaves the NULL node as the reason for the refusal.
         w.f.record_no = w.f.doc_record_no = 1;
         qZt_xe_xml_dom_modify(&w.f, nullptr);
         w.f.doc = nullptr;
         EXPECT_EQ(w.f.status, XD_STATUS_NO_PLACE);
         EXPECT_EQ(w.doc->first_child, w.root);
     }},
    {"StreamsNullBlock",
     [](World &) {
         EXPECT_EQ(qZt_xe_xmlio_parse_stream(nullptr), 0);
         EXPECT_EQ(qZt_xe_xmlio_write_stream(nullptr, 1), 0);
     }},

    // Parse driver.
    {"DriverEventModeWithoutHead",
     [](World &) {
         // The fourth argument has two meanings: with XD_PARSE_TREE it is where the tree goes,
         // without it the head of the event list. Event mode has nowhere to put events without a
         // head, hence 3.
         EXPECT_EQ(qZt_xe_xml_dom_parse(nullptr, kDoc, kDocLength, nullptr, nullptr, 0), 3);
     }},
    {"DriverSystemIdWithoutName",
     [](World &) {
         xd_node *tree = nullptr;
         // With XD_PARSE_SYSTEM_ID the source argument is a name to read from, so NULL is an error
         // here, while DriverNullSourceIsEmptyText shows it as empty text without that flag.
         EXPECT_EQ(qZt_xe_xml_dom_parse(nullptr, nullptr, 0, &tree, nullptr,
                                        XD_PARSE_TREE | XD_PARSE_SYSTEM_ID),
                   3);
         EXPECT_EQ(tree, nullptr); // nothing was parsed
         xd_parse_info head{};
         EXPECT_EQ(qZt_xe_xml_dom_parse(nullptr, nullptr, 0, &head, nullptr, XD_PARSE_SYSTEM_ID),
                   3);
         EXPECT_EQ(head.next, nullptr);
     }},
    {"DriverTreeModeWithoutAnchor",
     [](World &) {
         // Unlike event mode, a missing tree anchor is no error: the result is still reported, and
         // the caller gets no tree to free.
         EXPECT_EQ(qZt_xe_xml_dom_parse(nullptr, kDoc, kDocLength, nullptr, nullptr, XD_PARSE_TREE),
                   0);
     }},
    {"DriverNullSourceIsEmptyText",
     [](World &) {
         int32_t results[2];
         const char *sources[2] = {nullptr, ""};
         for (int i = 0; i < 2; ++i) {
             xd_node *tree = nullptr;
             // Zeroed so that message is NULL if the parse never sets it, which free accepts. The
             // message is a separate allocation and must be released before the record that points
             // to it.
             xd_parse_error *error =
                 static_cast<xd_parse_error *>(std::calloc(1, sizeof(xd_parse_error)));
             results[i] =
                 qZt_xe_xml_dom_parse(nullptr, sources[i], 0, &tree, &error, XD_PARSE_TREE);
             std::free(error->message);
             std::free(error);
             qZt_xe_xml_dom_free_node(tree, 1);
         }
         EXPECT_EQ(results[0], 2); // empty document
         // NULL and a real empty string, both of length 0, must give the same result.
         EXPECT_EQ(results[0], results[1]);
     }},
    {"DriverWithoutErrorRecord",
     [](World &) {
         // An error record can be missing in two ways: no reference at all, or a reference to a
         // NULL pointer. Both must be tolerated.
         for (bool inner : {false, true}) {
             SCOPED_TRACE(inner ? "*error_ref NULL" : "error_ref NULL");
             xd_node *tree = nullptr;
             xd_parse_error *none = nullptr;
             EXPECT_EQ(qZt_xe_xml_dom_parse(nullptr, "<a>", 3, &tree, inner ? &none : nullptr,
                                            XD_PARSE_TREE),
                       3);
             // The element is never closed, so the parse fails, yet a tree is still handed over. A
             // caller must free it after a failure too.
             EXPECT_NE(tree, nullptr);
             qZt_xe_xml_dom_free_node(tree, 1);
         }
     }},

    // XML PARSE.
    {"XmlParseNullHead",
     [](World &) { EXPECT_EQ(qZt_xe_xmlparse(nullptr, kDoc, kDocLength, 0), 3); }},
    {"XmlParseNullDocumentIsEmpty",
     [](World &) {
         xd_parse_info head{};
         // The length of 5 must be ignored when there is no document, or the parser would read
         // through the NULL pointer.
         qZt_xe_xmlparse(&head, nullptr, 5, 0);
         ASSERT_NE(head.next, nullptr);
         EXPECT_EQ(event_name(head.next->name), "EXCEPTION");
         EXPECT_EQ(head.next->code, XD_EXCEPTION_GENERAL);
         EXPECT_EQ(head.next->next, nullptr);
         // The head is on the stack and is not released; only the entry queued behind it is.
         qZt_xe_xmlparse_delete_info(head.next);
     }},
    {"Put4wsAndDeleteInfoNull",
     [](World &) {
         // Neither call has a result to compare: returning at all is what is tested.
         qZt_put4ws(nullptr, 201);
         qZt_xe_xmlparse_delete_info(nullptr);
     }},
    {"InterfaceNullQueue",
     [](World &) {
         const char *doc = kDoc;
         char *text = nullptr;
         Delivery d = deliver(nullptr, &doc, &text, &kDocLength, nullptr);
         // Without a queue there is no place to keep the parse between calls, so the call writes
         // no output: name, length and text handle keep what they held.
         EXPECT_EQ(d.name, std::string(XD_EVENT_NAME_LEN, '#'));
         EXPECT_EQ(d.text_length, -1);
         EXPECT_EQ(text, nullptr);
     }},
    {"InterfaceNullDocumentOrLength",
     [](World &) {
         const char *doc = kDoc;
         const char *no_doc = nullptr;
         struct {
             const char *label;
             const char **document;
             const int32_t *length;
         } ways[] = {{"document", nullptr, &kDocLength},
                     {"*document", &no_doc, &kDocLength},
                     {"doc_length", &doc, nullptr}};
         // Each row leaves out one thing only, and the queue starts at NULL in each pass, so each
         // delivery is the first of a new parse.
         for (const auto &way : ways) {
             SCOPED_TRACE(way.label);
             xd_parse_info *queue = nullptr;
             char *text = nullptr;
             expect_empty_document(deliver(&queue, way.document, &text, way.length, nullptr),
                                   queue);
             cleanup(&queue, &text);
         }
     }},
    {"InterfaceNullTextHandle",
     [](World &) {
         const char *doc = kDoc;
         xd_parse_info *queue = nullptr;
         const char *names[] = {"START-OF-DOCUMENT", "START-OF-ELEMENT", "CONTENT-CHARACTERS"};
         // The first event reports the whole document, 8 bytes; the next two report the element
         // name a and the content x, one byte each.
         const int32_t lengths[] = {kDocLength, 1, 1};
         for (int i = 0; i < 3; ++i) {
             SCOPED_TRACE(names[i]);
             Delivery d = deliver(&queue, &doc, nullptr, &kDocLength, nullptr);
             EXPECT_EQ(d.name, names[i]);
             EXPECT_EQ(d.text_length, lengths[i]); // the length still comes
         }
         char *text = nullptr;
         // Three events were taken and the parse is not finished, so the rest of the queue has to
         // be released.
         cleanup(&queue, &text);
     }},
    {"InterfaceNullOptionsIsZero",
     [](World &) {
         const char *doc = kDoc;
         const int32_t zero = 0;
         std::vector<std::string> got[2];
         for (int i = 0; i < 2; ++i) {
             xd_parse_info *queue = nullptr;
             char *text = nullptr;
             // The queue is NULL before the first call as well as after the last event, so the
             // test for the end can only come after a delivery.
             do {
                 got[i].push_back(
                     deliver(&queue, &doc, &text, &kDocLength, i == 0 ? nullptr : &zero).name);
             } while (queue != nullptr);
             cleanup(&queue, &text);
         }
         EXPECT_EQ(got[0], got[1]);
         EXPECT_EQ(got[0].back(), "END-OF-DOCUMENT");
     }},
    {"InterfaceOneOutputAreaMissing",
     [](World &) {
         const char *doc = kDoc;
         xd_parse_info *queue = nullptr;
         char *text = nullptr;
         unsigned char code[4] = {1, 2, 3, 4};
         char name[XD_EVENT_NAME_LEN];
         // No code area: the name comes, the event is taken off the queue.
         CBL_XMLPARSE_INTERFACE(&queue, &doc, &text, &kDocLength, nullptr, nullptr, name, nullptr);
         EXPECT_EQ(event_name(name), "START-OF-DOCUMENT");
         // No name area: the code comes.
         CBL_XMLPARSE_INTERFACE(&queue, &doc, &text, &kDocLength, nullptr, code, nullptr, nullptr);
         // code started as 1, 2, 3, 4, so four zero bytes prove that the call wrote it.
         EXPECT_EQ(std::memcmp(code, "\0\0\0\0", 4), 0);
         EXPECT_NE(queue, nullptr);
         cleanup(&queue, &text);
     }},
    {"WrapperNullArguments",
     [](World &) {
         unsigned char code[4];
         char name[XD_EVENT_NAME_LEN];
         char area[16];
         int32_t length = -1;
         std::memset(name, '#', sizeof name);
         CBL_XMLPARSE_INTERFACE_WRAP(nullptr, kDoc, 0, kDocLength, area, &length, code, name, 0, 0);
         // The length of -1 and the '#' were set before the call; both surviving shows that
         // nothing is written without a queue.
         EXPECT_EQ(length, -1);
         EXPECT_EQ(name[0], '#');
         xd_parse_info *queue = nullptr;
         // The wrapper takes the document and its length by value, so the only way to leave out
         // the document is a NULL pointer; it counts as empty even with a length of 8.
         CBL_XMLPARSE_INTERFACE_WRAP(&queue, nullptr, 0, kDocLength, area, &length, code, name, 0,
                                     0);
         EXPECT_EQ(event_name(name), "EXCEPTION");
         EXPECT_EQ(queue, nullptr);
         // No text area and no length area: the event is still delivered.
         CBL_XMLPARSE_INTERFACE_WRAP(&queue, kDoc, 0, kDocLength, nullptr, nullptr, code, name, 0,
                                     0);
         EXPECT_EQ(event_name(name), "START-OF-DOCUMENT");
         // The same closing call that cleanup makes through the other entry: no document and no
         // outputs empties the queue.
         CBL_XMLPARSE_INTERFACE_WRAP(&queue, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0,
                                     0);
         EXPECT_EQ(queue, nullptr);
     }},
};

class NullArgument : public testing::TestWithParam<NullCase> {};

TEST_P(NullArgument, IsAnsweredAsDocumented) {
    // Built anew for each parameter and destroyed after the case, so tree and counters never carry
    // over.
    World w;
    GetParam().run(w);
}

INSTANTIATE_TEST_SUITE_P(Entries, NullArgument, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<NullCase> &info) {
                             // GoogleTest requires these names to be unique and to consist of
                             // letters, digits and underscores, so a new label in the table must
                             // follow that.
                             return std::string(info.param.label);
                         });

// The file handler's own NULL: the text of an insertion. A block opened on
// the program's storage (no file needed) refuses opcodes 9 and 10 without a
// text, and inserts nothing.
TEST(NullArgumentFileHandler, InsertionWithoutText) {
    for (int opcode : {XD_OP_INSERT_PI, XD_OP_INSERT_TEXT}) {
        SCOPED_TRACE(opcode);
        World w;
        // The text is 15 bytes (5 + 4 + 6) and the NUL fills the sixteenth, so the length passed
        // below is sizeof storage - 1.
        char storage[16] = "<rec><a/></rec>";
        w.f.flags = XD_FILE_MEMORY;
        w.f.file_name = storage;
        w.f.file_name_len = static_cast<int32_t>(sizeof storage - 1);
        w.f.open_mode = XD_MODE_UPDATE;
        w.f.record_no = 1;
        w.f.opcode = XD_OP_OPEN;
        CBL_XMLIO_INTERFACE(&w.f, nullptr);
        ASSERT_EQ(w.f.status, 0);
        w.f.opcode = XD_OP_READ_DOCUMENT;
        CBL_XMLIO_INTERFACE(&w.f, nullptr);
        // A successful read reports the number of the record whose description matches the root
        // element: rec is the first, hence 1 and not 0.
        ASSERT_EQ(w.f.status, 1);
        w.f.opcode = static_cast<uint8_t>(opcode);
        // The length is not zero, so the refusal can only be due to the missing text.
        w.f.op_text_len = 4;
        CBL_XMLIO_INTERFACE(&w.f, nullptr);
        EXPECT_EQ(w.f.status, XD_STATUS_NOT_XML);
        EXPECT_EQ(w.f.op_text, nullptr);
        // The flag must stay off: a close with it set reports XD_STATUS_DISCARDED, and the check
        // for 0 after the close would fail.
        EXPECT_EQ(w.f.flags & XD_FILE_MODIFIED, 0u);
        // The document was read into f, not into the World's own tree, so this close has to
        // release it; the destructor does not.
        w.f.opcode = XD_OP_CLOSE;
        CBL_XMLIO_INTERFACE(&w.f, nullptr);
        EXPECT_EQ(w.f.status, 0);
    }
}

} // namespace
