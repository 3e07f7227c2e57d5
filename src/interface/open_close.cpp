// Open and close: the target of an XML-enabled file (a data item in the
// program's storage, an HTTP or HTTPS URL, a local input file that the
// parser reads by name, or a run-time byte stream, which also serves CGI
// input and output), its data-map handle and its occurrence counters.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interface/operations.h"
#include "platform/alloc.h"
#include "platform/datamap.h"
#include "platform/http.h"
#include "platform/runtime.h"

namespace {

const uint32_t kTargetFlags = XD_FILE_URL | XD_FILE_CGI | XD_FILE_LOCAL;

// The run-time stream mode of an open mode; 0 for a mode outside 1..4.
int32_t stream_mode(uint8_t open_mode) {
    switch (open_mode) {
    case XD_MODE_INPUT:
        return RT_STREAM_INPUT;
    case XD_MODE_OUTPUT:
        return RT_STREAM_OUTPUT;
    case XD_MODE_UPDATE:
    case XD_MODE_EXTEND:
        return RT_STREAM_UPDATE;
    default:
        return 0;
    }
}

bool starts_with_nocase(const char *text, size_t n, const char *prefix) {
    size_t k = std::strlen(prefix);
    if (n < k)
        return false;
    for (size_t i = 0; i < k; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// More than 8 bytes after the leading spaces, beginning with http:// or
// https:// in any letter case.
bool is_url(const char *name, int32_t length) {
    if (name == nullptr || length <= 0)
        return false;
    size_t n = static_cast<size_t>(length);
    while (n > 0 && *name == ' ') {
        ++name;
        --n;
    }
    return n > 8 && (starts_with_nocase(name, n, "http://") || starts_with_nocase(name, n, "https://"));
}

bool is_cgi(const char *name, int32_t length) {
    return name != nullptr && length >= 5 && starts_with_nocase(name, 5, ":cgi:");
}

void close_stream(xd_file_info *block, bool report) {
    rt_stream *s = static_cast<rt_stream *>(block->stream);
    if (s == nullptr)
        return;
    bool failed = s->state == RT_STATE_READ_ERROR || s->state == RT_STATE_WRITE_ERROR;
    // close releases the stream whatever it returns; a failure there (the
    // last written bytes not stored) is a close error too.
    if (s->ops->close(s) != 0)
        failed = true;
    block->stream = nullptr;
    if (report && failed)
        block->status = XD_STATUS_CLOSE_ERROR;
}

// Releases the document, the pending text, the stream and the data-map
// handle. report: a stream error becomes status -15.
void release_all(xd_file_info *block, bool report) {
    close_stream(block, report);
    if (block->doc != nullptr) {
        qZt_xe_xml_dom_delete(block, block->doc->doc_node);
        xd_free(block->doc);
        block->doc = nullptr;
    }
    xd_free(block->doc_text);
    block->doc_text = nullptr;
    block->doc_text_len = 0;
    if (block->dm_handle != 0) {
        DMTerm(block->dm_handle);
        block->dm_handle = 0;
    }
}

// Input mode: a regular file of that exact name that opens for reading is
// read by the parser itself. A name holding a zero byte would open another
// file than the one named, and is left to the stream (which refuses it).
// Anything else of that name (a named pipe, a device, a directory) goes to
// the stream too: a pipe opened here and again by the parser would lose
// its writer's text to the first opening and leave the parser waiting for
// ever; the stream reads it once, within the size limit of stream input.
bool open_local(xd_file_info *block) {
    const char *name = block->file_name;
    int32_t n = block->file_name_len;
    if (name == nullptr || n <= 0 || std::memchr(name, '\0', static_cast<size_t>(n)) != nullptr)
        return false;
    char *copy = static_cast<char *>(xd_malloc(static_cast<size_t>(n) + 1));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, name, static_cast<size_t>(n));
    copy[n] = '\0';
    struct stat st;
    if (stat(copy, &st) == 0 && !S_ISREG(st.st_mode)) {
        xd_free(copy);
        return false;
    }
    FILE *f = std::fopen(copy, "r");
    if (f == nullptr) {
        xd_free(copy);
        return false;
    }
    std::fclose(f);
    block->stream = nullptr;
    block->doc_text = copy;
    block->doc_text_len = n;
    block->flags |= XD_FILE_LOCAL;
    return true;
}

// A local input file, or a run-time stream (CGI names included).
void open_named(xd_file_info *block, int32_t mode) {
    if (mode == RT_STREAM_INPUT && open_local(block))
        return;
    const char *name = block->file_name;
    int32_t n = block->file_name_len;
    if (is_cgi(name, n)) {
        block->flags |= XD_FILE_CGI;
        if (block->open_mode == XD_MODE_INPUT) {
            name = ":CI:";
            n = 4;
        } else if (block->open_mode == XD_MODE_OUTPUT) {
            name = ":CO:";
            n = 4;
        }
    }
    int32_t word = 0;
    void *name_object = rt_file_name_open(name, n, &word, 1024);
    if (name_object == nullptr) {
        block->status = XD_STATUS_OPEN_FAILED;
        return;
    }
    rt_stream *s = rt_stream_open(name_object, mode, &word);
    block->stream = s;
    if (s == nullptr)
        block->status = XD_STATUS_OPEN_FAILED;
    else if (block->open_mode == XD_MODE_EXTEND && s->ops->seek(s, 0, 0, 0, 2) == -1)
        block->status = XD_STATUS_OPEN_FAILED; // the stream stays for close
    rt_file_name_release(name_object);
}

} // namespace

void xd_op_open(xd_file_info *block) {
    int32_t mode = stream_mode(block->open_mode);
    if (mode == 0) {
        block->status = XD_STATUS_BAD_MODE;
        return;
    }
    // Opening a block that was not closed releases what it still holds (its
    // document is discarded, as close would, without a -10 report): the
    // block then describes the new target alone. The target flags of the
    // previous name go too, so that a stream text is never taken for a file
    // name or a URL.
    release_all(block, false);
    block->flags &= ~kTargetFlags;
    // The record description of the document read or written before is
    // not the new document's (a whole-document write would build that
    // record instead of the one the program names).
    block->doc_record_no = 0;
    if ((block->flags & XD_FILE_MEMORY) != 0) {
        if (block->open_mode == XD_MODE_EXTEND)
            block->status = XD_STATUS_BAD_MODE;
        else if (block->file_name_len < 0 ||
                 (block->file_name == nullptr && block->file_name_len > 0))
            block->status = XD_STATUS_OPEN_FAILED; // no data item to read or fill
    } else if (is_url(block->file_name, block->file_name_len)) {
        block->flags |= XD_FILE_URL;
        if (block->open_mode == XD_MODE_EXTEND)
            block->status = XD_STATUS_BAD_MODE;
        else if (WbxInitialize() != 0)
            block->status = XD_STATUS_OPEN_FAILED;
    } else {
        open_named(block, mode);
    }
    if (block->status != 0)
        return;
    if ((block->flags & XD_FILE_DECIMAL_COMMA) != 0)
        block->dm_handle = DMInit(0, 0, 0, ',', '.');
    else
        block->dm_handle = DMInit(0, 0, 0, 0, 0);
    if (block->dm_handle == 0)
        block->status = XD_STATUS_OPEN_FAILED;
    else
        block->flags &= ~XD_FILE_MODIFIED;
    qZt_xe_xml_rec_reset_maximum(block->records, block->record_count);
}

void xd_op_close(xd_file_info *block) {
    release_all(block, true);
    if (block->status == 0 && (block->flags & XD_FILE_MODIFIED) != 0)
        block->status = XD_STATUS_DISCARDED;
}
