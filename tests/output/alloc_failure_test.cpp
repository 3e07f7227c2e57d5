// Document output when memory runs out: the Nth allocation of a write
// fails, for every N, and each time the call ends with a status, leaves
// the program's storage as it was unless the write succeeded, and leaks
// nothing.
//
// The test program's own malloc, calloc, realloc and free count calls and
// can make one fail; they forward to the C library. The sanitizer build has
// its own allocator, so the test is skipped there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "output_support.h"
#include "platform/datamap.h"
#include "support/descriptors.h"

#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
#define XD_COUNTING_ALLOCATOR 0
#else
#define XD_COUNTING_ALLOCATOR 1
#endif

#if XD_COUNTING_ALLOCATOR
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void __libc_free(void *);

namespace {
bool armed = false;
long fail_at = 0;
long allocations = 0; // blocks taken while armed
long releases = 0;    // blocks given back while armed
bool injected = false; // the failing allocation was reached

bool should_fail() {
    if (!armed)
        return false;
    if (++allocations != fail_at)
        return false;
    injected = true;
    return true;
}
} // namespace

extern "C" void *malloc(size_t n) noexcept {
    if (should_fail()) {
        --allocations;
        return nullptr;
    }
    return __libc_malloc(n);
}

extern "C" void *calloc(size_t n, size_t size) noexcept {
    if (should_fail()) {
        --allocations;
        return nullptr;
    }
    return __libc_calloc(n, size);
}

extern "C" void *realloc(void *p, size_t n) noexcept {
    if (p == nullptr)
        return malloc(n);
    if (armed && ++allocations == fail_at) {
        --allocations;
        injected = true;
        return nullptr;
    }
    if (armed)
        --allocations; // a block moved, not taken
    return __libc_realloc(p, n);
}

extern "C" void free(void *p) noexcept {
    if (armed && p != nullptr)
        ++releases;
    __libc_free(p);
}
#endif

namespace {

using xd_test::Block;

TEST(OutputAllocationFailure, EveryAllocationMayFail) {
#if !XD_COUNTING_ALLOCATOR
    GTEST_SKIP() << "needs the counting allocator";
#else
    Block b({{.depth = 1, .level = 1, .name = "order"},
             {.depth = 2, .name = "id", .size = 4, .item_flags = XD_ITEM_ATTRIBUTE,
              .category = 2},
             {.depth = 2, .name = "item", .size = 8, .occurs = 2, .category = 2},
             {.depth = 2, .name = "total", .size = 5, .category = 2}});
    b.link();
    std::memcpy(b.data(), "0042apple   pear    12.50", 25);
    const int32_t dm = DMInit(0, 0, 0, 0, 0);
    for (uint8_t opcode : {uint8_t(XD_OP_WRITE_DOCUMENT), uint8_t(XD_OP_WRITE)}) {
        SCOPED_TRACE(testing::Message() << "opcode " << int(opcode));
        bool succeeded = false;
        long n = 1;
        for (; n <= 5000 && !succeeded; ++n) {
            SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
            qZt_xe_xml_rec_reset_maximum(b.records(), b.record_count());
            std::string area(600, '#');
            xd_file_info file = b.file_info();
            file.flags = XD_FILE_LINKED | XD_FILE_MEMORY;
            file.file_name = area.data();
            file.file_name_len = static_cast<int32_t>(area.size());
            file.schema_text = "order";
            file.schema_text_len = 5;
            file.open_mode = XD_MODE_OUTPUT;
            file.record_no = file.doc_record_no = 1;
            file.op_item = b.find("total");
            file.dm_handle = dm;
            file.opcode = opcode;
            allocations = releases = 0;
            injected = false;
            fail_at = n;
            armed = true;
            int32_t status = qZt_xe_xmlio_write_stream(&file, opcode == XD_OP_WRITE ? 0 : 1);
            bool failed_here = injected;
            if (file.doc != nullptr) {
                qZt_xe_xml_dom_free_node(file.doc->doc_node, 1);
                std::free(file.doc);
                file.doc = nullptr;
            }
            armed = false;
            EXPECT_EQ(releases, allocations) << "left allocated";
            if (opcode == XD_OP_WRITE_DOCUMENT) {
                if (status > 0) {
                    // A builder that ran out leaves its node out; what was
                    // written is still a document.
                    std::string why;
                    EXPECT_EQ(xd_test::parse_text(area, false, &why), 0) << why;
                } else {
                    EXPECT_TRUE(status == XD_STATUS_WRITE_ERROR || status == XD_STATUS_NOT_XML)
                        << status;
                    EXPECT_EQ(area, std::string(600, '#'));
                }
            } else {
                EXPECT_TRUE(status == 0 || status == XD_STATUS_NO_PLACE) << status;
                EXPECT_EQ(area, std::string(600, '#'));
            }
            succeeded = !failed_here;
        }
        EXPECT_TRUE(succeeded);
        EXPECT_GT(n, 20) << "the write hardly allocated";
    }
    DMTerm(dm);
#endif
}

} // namespace
