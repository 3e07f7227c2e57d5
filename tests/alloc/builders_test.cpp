// The node builders when memory runs out: each of their allocation calls
// fails in turn, and each time the result is 1, the output is NULL and
// everything the call took has been given back.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "cobxml.h"
#include "support/alloc_failure.h"

namespace {

// One row of the table that drives the test: a label for failure messages and a call that builds
// one kind of node. The rows share one document, created up front and freed last, and each is run
// with its allocations failing; a run must end either with 0 and a node, or with 1 and NULL.
struct Builder {
    const char *label;
    std::function<int32_t(xd_node *doc, xd_node **out)> build;
};

TEST(BuilderAllocationFailure, EveryCallMayFail) {
    xd_node *doc = nullptr;
    ASSERT_EQ(qZt_xe_xml_dom_doc_node(&doc), 0);
    // Writable static arrays, because the processing instruction node holds these pointers
    // themselves; the release step has to detach them before freeing the node.
    static char target[] = "target";
    static char data[] = "data";
    const Builder builders[] = {
        {"document", [](xd_node *, xd_node **out) { return qZt_xe_xml_dom_doc_node(out); }},
        {"element",
         [](xd_node *d, xd_node **out) {
             return qZt_xe_xml_dom_element_node(d, out, "name", "urn:ns");
         }},
        {"attribute",
         [](xd_node *d, xd_node **out) {
             return qZt_xe_xml_dom_attr_node(d, out, "name", "urn:ns", "value");
         }},
        {"text",
         [](xd_node *d, xd_node **out) { return qZt_xe_xml_dom_text_node(d, out, "abc", 3, 0); }},
        {"processing_instruction",
         [](xd_node *d, xd_node **out) { return qZt_xe_xml_dom_pi_node(d, out, target, data); }},
    };
    for (const Builder &b : builders) {
        SCOPED_TRACE(b.label);
        xd_node *out = nullptr;
        int32_t rc = 0;
        // The callbacks share out and rc by reference. Presetting out to the non-null 0x10 means a
        // failing builder passes only if it writes NULL itself; the marker is never dereferenced.
        long calls = xd_test::each_allocation_failing({
            .prepare = [&] { out = reinterpret_cast<xd_node *>(static_cast<uintptr_t>(0x10)); },
            .operation = [&] { rc = b.build(doc, &out); },
            .check =
                [&](bool failed) {
                    if (!failed) {
                        EXPECT_EQ(rc, 0);
                        EXPECT_NE(out, nullptr);
                        return;
                    }
                    EXPECT_EQ(rc, 1);
                    EXPECT_EQ(out, nullptr);
                },
            .release =
                [&] {
                    // A failed build leaves no node to free, and out may still hold the 0x10
                    // marker if the NULL check failed.
                    if (rc != 0 || out == nullptr)
                        return;
                    if (out->kind == XD_PI) {
                        out->name = nullptr; // the strings are static here
                        out->value = nullptr;
                    }
                    qZt_xe_xml_dom_free_node(out, 0);
                },
        });
        // With no allocations the failure branch would never run, and the row would prove nothing.
        EXPECT_GT(calls, 0) << "the builder never allocated";
    }
    qZt_xe_xml_dom_free_node(doc, 1);
}

} // namespace
