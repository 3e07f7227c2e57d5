// Output text buffer: collects the text of one whole-document write.
//
// A growable buffer accounts for its size in 4096-byte blocks (capacity is
// minus the blocks needed so far), but the room it allocates at least
// doubles each time it grows, so that appending n bytes in small pieces
// costs O(n) copying. A fixed buffer (memory file) holds exactly the
// program's data item and drops what does not fit.
#include <cstdlib>
#include <cstring>

#include "exchange/exchange.h"
#include "platform/alloc.h"

// Line end of all output; the program may set its own through the entry
// table's data entries.
static char xd_default_line_end[] = "\r\n";
extern "C" {
char *nlch = xd_default_line_end;
int32_t nlchsize = 2;
}

namespace {

const size_t kBlock = 4096;

// Largest text a buffer holds: lengths and counts are 32-bit.
const size_t kMaxText = 0x7fffffff;

bool growable(const xd_out_buffer *buf) { return buf->capacity < 0; }

// Makes room for at least `need` bytes in a growable buffer. False when
// memory ran out (the buffer keeps its text).
bool grow(xd_out_buffer *buf, size_t need) {
    size_t room = buf->room * 2;
    if (room < need)
        room = need;
    // Whole blocks, as taken by the accounting.
    room = (room + kBlock - 1) / kBlock * kBlock;
    char *data = static_cast<char *>(xd_realloc(buf->data, room));
    if (data == nullptr)
        return false;
    std::memset(data + buf->room, ' ', room - buf->room);
    buf->data = data;
    buf->room = room;
    return true;
}

} // namespace

xd_out_buffer *xd_out_create(const xd_file_info *file) {
    if (file == nullptr)
        return nullptr;
    xd_out_buffer *buf = static_cast<xd_out_buffer *>(xd_calloc(1, sizeof *buf));
    if (buf == nullptr)
        return nullptr;
    buf->stream = static_cast<rt_stream *>(file->stream);
    if ((file->flags & XD_FILE_MEMORY) != 0) {
        if (file->file_name_len < 0) {
            xd_free(buf);
            return nullptr;
        }
        buf->capacity = file->file_name_len;
        buf->room = static_cast<size_t>(file->file_name_len);
    } else {
        buf->capacity = -1;
        buf->room = kBlock;
    }
    // One byte at least, so that an empty memory item still has a block.
    buf->data = static_cast<char *>(xd_malloc(buf->room > 0 ? buf->room : 1));
    if (buf->data == nullptr) {
        xd_free(buf);
        return nullptr;
    }
    std::memset(buf->data, ' ', buf->room);
    return buf;
}

void xd_out_append(xd_out_buffer *buf, const char *bytes, int32_t n) {
    if (buf == nullptr || bytes == nullptr || n <= 0 || buf->failed != 0)
        return;
    size_t len = static_cast<size_t>(buf->length);
    size_t add = static_cast<size_t>(n);
    // The usual case: a growable buffer with room for the bytes.
    if (growable(buf) && add <= buf->room - len && len + add <= kMaxText) {
        size_t need = len + add;
        if (add == 1)
            buf->data[len] = *bytes;
        else
            std::memcpy(buf->data + len, bytes, add);
        buf->length = static_cast<int32_t>(need);
        int32_t blocks = static_cast<int32_t>((need + kBlock - 1) / kBlock);
        if (blocks > -buf->capacity)
            buf->capacity = -blocks;
        return;
    }
    if (!growable(buf)) {
        size_t cap = static_cast<size_t>(buf->capacity);
        if (len + add > cap)
            add = cap - len; // the rest is dropped without an error
        if (add > 0)
            std::memcpy(buf->data + len, bytes, add);
        buf->length = static_cast<int32_t>(len + add);
        return;
    }
    if (len + add > kMaxText) {
        buf->failed = 1;
        return;
    }
    size_t need = len + add;
    size_t blocks = (need + kBlock - 1) / kBlock;
    if (blocks > static_cast<size_t>(-static_cast<int64_t>(buf->capacity)))
        buf->capacity = -static_cast<int32_t>(blocks);
    if (need > buf->room && !grow(buf, need)) {
        buf->failed = 1;
        return;
    }
    std::memcpy(buf->data + len, bytes, add);
    buf->length = static_cast<int32_t>(need);
}

void xd_out_finish(xd_out_buffer *buf, int32_t status) {
    if (buf == nullptr)
        return;
    // A refused or failed document never reaches the stream.
    if (buf->stream != nullptr && status >= 0 && buf->failed == 0) {
        rt_stream *s = buf->stream;
        if (buf->length != 0)
            s->ops->write(s, buf->data, buf->length);
        s->ops->flush(s);
    }
    xd_free(buf->data);
    xd_free(buf);
}

int32_t xd_out_line_end(const xd_file_info *file, xd_out_buffer *buf) {
    if (file == nullptr || (file->flags & XD_FILE_NO_LINE_BREAKS) != 0 || nlch == nullptr ||
        nlchsize <= 0)
        return 0;
    xd_out_append(buf, nlch, nlchsize);
    return nlchsize;
}

int32_t xd_out_at_line_end(const xd_file_info *file, const xd_out_buffer *buf) {
    if (file == nullptr || (file->flags & XD_FILE_NO_LINE_BREAKS) != 0 || nlch == nullptr ||
        nlchsize <= 0)
        return 1;
    if (buf == nullptr || buf->length < nlchsize)
        return 0;
    const char *end = buf->data + buf->length - nlchsize;
    for (int32_t i = 0; i < nlchsize; ++i)
        if (end[i] != nlch[i])
            return 0;
    return 1;
}
