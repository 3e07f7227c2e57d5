// A document of about 1 GB (XD_LONG_TEST_MB) written to a temporary folder,
// mapped as the caller's storage and taken through XML PARSE event by event.
// Long: skipped unless XD_LONG_TESTS is set. The caller's mapping is
// released after the first call (its storage is not read afterwards); the
// parse then holds the document's UTF-16 form, which its copy becomes. A
// 32-bit process has 4 GB of addresses in all and no block of 2 GiB or
// more, so it takes 1000 MiB by default.
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "cobxml.h"

namespace {

const size_t kDefaultMb = sizeof(void *) == 4 ? 1000 : 1024;

size_t heap_in_use() {
    struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

TEST(LongDocument, OneGigabyteEventByEvent) {
    if (std::getenv("XD_LONG_TESTS") == nullptr)
        GTEST_SKIP() << "long test: set XD_LONG_TESTS=1 (XD_LONG_TEST_MB: size, default "
                     << kDefaultMb << ")";
    const char *mb_env = std::getenv("XD_LONG_TEST_MB");
    const size_t mb = mb_env != nullptr ? std::strtoul(mb_env, nullptr, 10) : kDefaultMb;
    ASSERT_GT(mb, 0u);
    const size_t target = mb << 20;

    char dir[] = "/tmp/xd-long-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    std::string path = std::string(dir) + "/records.xml";
    size_t size = 0, lines = 0, records = 0;
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        const char head[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<records>\n";
        size += std::fwrite(head, 1, sizeof head - 1, f);
        lines += 2;
        char buf[256];
        while (size + 64 < target) {
            int n = std::snprintf(buf, sizeof buf,
                                  "<r id=\"%zu\" k=\"a &amp; b\"><n>N&#233;%zu</n>x</r>\n",
                                  records, records);
            size += std::fwrite(buf, 1, static_cast<size_t>(n), f);
            ++lines;
            ++records;
        }
        size += std::fwrite("</records>\n", 1, 11, f);
        ASSERT_EQ(0, std::fclose(f));
    }
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void *map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    ASSERT_NE(MAP_FAILED, map);

    const size_t base = heap_in_use();
    size_t peak = 0, events = 0;
    xd_parse_info *queue = nullptr;
    char *text = nullptr;
    const char *document = static_cast<const char *>(map);
    int32_t length = static_cast<int32_t>(size), options = 0, text_length = 0;
    unsigned char code[4];
    char name[XD_EVENT_NAME_LEN];
    do {
        CBL_XMLPARSE_INTERFACE(&queue, &document, &text, &length, &text_length, code, name,
                               &options);
        if (map != nullptr) {
            munmap(map, size);
            map = nullptr;
        }
        if (++events % 65536 == 1) {
            size_t used = heap_in_use();
            if (used > peak)
                peak = used;
        }
    } while (queue != nullptr);
    std::string last(name, 15);
    CBL_XMLPARSE_INTERFACE(&queue, nullptr, &text, nullptr, nullptr, nullptr, nullptr, nullptr);
    std::remove(path.c_str());
    rmdir(dir);

    EXPECT_EQ("END-OF-DOCUMENT", last);
    // START, END, and per record: 3 starts, 3 ends, 2 attributes with their
    // pieces, and the texts.
    EXPECT_GT(events, records * 10);
    // The document's UTF-16 form, the line index (as it grows, up to twice
    // its entries) and a few MB.
    EXPECT_LE(peak - base, 2 * size + 8 * lines + (16u << 20))
        << "peak " << (peak - base) / 1048576 << " MB for " << size / 1048576 << " MB";
}

} // namespace
