/* Reads an order document held in storage through the installed library,
   with the record described by the installed cobxml-describe (order-xml.h),
   and prints the fields; then reads it again as a second file with links of
   its own, set up through the same header. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "cobxml.h"
#include "order-xml.h"

/* Opens the storage document doc as a file of the record links (record 1)
   and reads it into the record area data: the open's status into *opened,
   the read's returned. */
static int32_t open_and_read(xd_file_info *f, xd_record *links, const char *doc,
                             unsigned char *data, size_t data_size, int32_t *opened) {
    memset(f, 0, sizeof *f);
    f->records = links;
    f->record_count = ORD_RECORDS;
    f->record_no = 1;
    f->flags = XD_FILE_MEMORY;
    f->file_name = doc;
    f->file_name_len = (int32_t)strlen(doc);
    f->open_mode = XD_MODE_INPUT;
    f->opcode = XD_OP_OPEN;
    CBL_XMLIO_INTERFACE(f, NULL);
    *opened = f->status;
    memset(data, ' ', data_size);
    f->opcode = XD_OP_READ_DOCUMENT;
    CBL_XMLIO_INTERFACE(f, NULL);
    return f->status;
}

int main(void) {
    static const char doc[] = "<order id=\"A-17\"><customer>Ada Lovelace</customer><total>-12.50</total>"
                              "<item><sku>T-1</sku><qty>2</qty>first</item>"
                              "<item><sku>C-9</sku><qty>10</qty>second</item></order>";
    xd_record links[ORD_RECORDS];
    int32_t counters[ORD_1_COUNTERS];
    unsigned char data[ORD_1_DATA_SIZE];
    int32_t *const cv[1] = {counters};
    unsigned char *const dv[1] = {data};
    ord_set_up(links, cv, dv);

    xd_file_info f;
    int32_t opened = 0;
    int32_t read = open_and_read(&f, links, doc, data, sizeof data, &opened);
    printf("open: %d\n", (int)opened);
    printf("read: %d\n", (int)read);
    printf("id: %.*s\n", ORD_1_ORD_ID_SIZE, (const char *)data + ORD_1_ORD_ID_OFFSET);
    printf("customer: %.*s\n", ORD_1_ORD_CUSTOMER_SIZE, (const char *)data + ORD_1_ORD_CUSTOMER_OFFSET);
    printf("total: %.*s\n", ORD_1_ORD_TOTAL_SIZE, (const char *)data + ORD_1_ORD_TOTAL_OFFSET);
    int32_t items = counters[ORD_1_ORD_ITEM_SLOT];
    printf("items: %d\n", (int)items);
    for (int32_t i = 0; i < items && i < 3; ++i) {
        const unsigned char *row = data + ORD_1_ORD_ITEM_OFFSET + i * ORD_1_ORD_ITEM_SIZE;
        uint16_t qty;
        memcpy(&qty, row + (ORD_1_ORD_QTY_OFFSET - ORD_1_ORD_ITEM_OFFSET), sizeof qty);
        printf("item %d: %.*s x %u %.*s\n", (int)i + 1, ORD_1_ORD_SKU_SIZE,
               (const char *)row + (ORD_1_ORD_SKU_OFFSET - ORD_1_ORD_ITEM_OFFSET), (unsigned)qty,
               ORD_1_ORD_NOTE_SIZE, (const char *)row + (ORD_1_ORD_NOTE_OFFSET - ORD_1_ORD_ITEM_OFFSET));
    }
    f.opcode = XD_OP_CLOSE;
    CBL_XMLIO_INTERFACE(&f, NULL);
    printf("close: %d\n", (int)f.status);

    /* A second file of the same description: its own links over the
       header's descriptor blocks. */
    xd_record links2[ORD_RECORDS];
    ord_set_up(links2, cv, dv);
    xd_file_info g;
    read = open_and_read(&g, links2, doc, data, sizeof data, &opened);
    printf("second file read: %d\n", (int)read);
    printf("id: %.*s items: %d\n", ORD_1_ORD_ID_SIZE, (const char *)data + ORD_1_ORD_ID_OFFSET,
           (int)counters[ORD_1_ORD_ITEM_SLOT]);
    g.opcode = XD_OP_CLOSE;
    CBL_XMLIO_INTERFACE(&g, NULL);
    printf("close: %d\n", (int)g.status);
    /* Linked once: the counter vector the library uses is still the one
       the header sized. */
    printf("counter slots: %d of %d\n", (int)links2[0].top_item->span + 1, ORD_1_COUNTERS);
    return 0;
}
