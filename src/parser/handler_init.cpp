// XmlDomHandlers: construction in both modes, encoding detection and
// refusals, the UTF-16 copy and line index, and the text services that
// every callback uses.
#include <climits>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <new>
#include <typeinfo>
#include <vector>

#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUTF8Transcoder.hpp>
#include <xercesc/util/XMLString.hpp>

#include "events/event.h"
#include "parser/encoding.h"
#include "parser/encoding_alias.h"
#include "parser/handler.h"
#include "parser/memory_manager.h"
#include "parser/unit_scan.h"
#include "platform/alloc.h"
#include "platform/runtime.h"
#include "platform/utf.h"

using namespace xercesc;

namespace {

const size_t kBlockSize = 4096;

bool starts_with(const unsigned char *s, size_t n, const unsigned char *sig, size_t k) {
    return n >= k && std::memcmp(s, sig, k) == 0;
}

// "<?xml " in UCS-4, big- or little-endian.
bool ucs4_xml(const unsigned char *s, size_t n, bool big) {
    static const char kXml[] = "<?xml ";
    if (n < 24)
        return false;
    for (size_t i = 0; i < 6; ++i) {
        const unsigned char *c = s + 4 * i;
        unsigned char want[4] = {0, 0, 0, 0};
        want[big ? 3 : 0] = static_cast<unsigned char>(kXml[i]);
        if (std::memcmp(c, want, 4) != 0)
            return false;
    }
    return true;
}

bool begins_with(const XMLCh *t, size_t n, const char *lit) {
    size_t k = std::strlen(lit);
    if (n < k)
        return false;
    for (size_t i = 0; i < k; ++i)
        if (t[i] != static_cast<XMLCh>(static_cast<unsigned char>(lit[i])))
            return false;
    return true;
}

bool equals_ascii(const XMLCh *t, const char *lit) {
    size_t i = 0;
    for (; lit[i] != '\0'; ++i)
        if (t[i] != static_cast<XMLCh>(static_cast<unsigned char>(lit[i])))
            return false;
    return t[i] == 0;
}

// UTF-8 form of count units into out (room for 3 bytes a unit and a NUL);
// lone surrogates become "?". Returns the number of bytes before the NUL.
size_t utf16_to_utf8(const XMLCh *src, uint32_t count, char *out) {
    size_t k = xd_utf::utf16_utf8_write(reinterpret_cast<const uint16_t *>(src), count, '?', out);
    out[k] = '\0';
    return k;
}

// Event texts of up to this many units are not measured before they are
// converted.
const uint32_t kShortText = 256;

// Scratch texts above this size are not kept between events.
const size_t kKeptScratch = 65536;

// The encoding the bytes start in, by their first bytes and the flags; NULL
// for a national or EBCDIC parse (or an unknown start), with *refusal the
// exception code when the document cannot be taken at all.
const char *encoding_of(const unsigned char *s, size_t n, uint32_t flags, int32_t *refusal) {
    static const unsigned char kFEFF[] = {0xFE, 0xFF};
    static const unsigned char kFFFE[] = {0xFF, 0xFE};
    static const unsigned char kFFFE0000[] = {0xFF, 0xFE, 0x00, 0x00};
    static const unsigned char k0000FEFF[] = {0x00, 0x00, 0xFE, 0xFF};
    static const unsigned char kUtf8Bom[] = {0xEF, 0xBB, 0xBF};
    static const unsigned char kBE[] = {0, '<', 0, '?', 0, 'x', 0, 'm', 0, 'l', 0, ' '};
    static const unsigned char kLE[] = {'<', 0, '?', 0, 'x', 0, 'm', 0, 'l', 0, ' ', 0};
    static const unsigned char kAscii[] = {'<', '?', 'x', 'm', 'l', ' '};
    static const unsigned char kEbcdic[] = {0x4C, 0x6F, 0xA7, 0x94, 0x93, 0x40};
    *refusal = 0;
    if ((flags & XD_PARSE_NATIONAL) != 0)
        return nullptr;
    if (starts_with(s, n, kFEFF, 2) || starts_with(s, n, kBE, sizeof kBE))
        return "UTF-16BE";
    if (starts_with(s, n, kFFFE0000, 4))
        return "UCS-4LE";
    if (starts_with(s, n, kFFFE, 2) || starts_with(s, n, kLE, sizeof kLE))
        return "UTF-16LE";
    if (starts_with(s, n, kUtf8Bom, 3) || starts_with(s, n, kAscii, sizeof kAscii))
        return "UTF-8";
    if (starts_with(s, n, k0000FEFF, 4) || ucs4_xml(s, n, true))
        return "UCS-4BE";
    if (ucs4_xml(s, n, false))
        return "UCS-4LE";
    if ((flags & XD_PARSE_EBCDIC) != 0) {
        if (n >= 1 && s[0] == 0x4C)
            return nullptr;
        if (n >= 1 && s[0] == 0x3C)
            *refusal = 306;
        else if (n >= 2 && s[0] == 0x00 && s[1] == 0x3C)
            *refusal = 310;
        else
            *refusal = XD_EXCEPTION_GENERAL;
        return nullptr;
    }
    if (n >= 1 && s[0] == 0x3C)
        return "UTF-8";
    if (starts_with(s, n, kEbcdic, sizeof kEbcdic))
        return "IBM1140";
    if (n >= 1 && s[0] == 0x4C)
        *refusal = 300;
    return nullptr;
}

// Index just past the "?>" that ends the XML declaration at the start of
// first (first_len units); first_len when there is none.
uint32_t declaration_end(const XMLCh *first, uint32_t first_len) {
    for (uint32_t p = 0; p + 1 < first_len; ++p)
        if (first[p] == u'?' && first[p + 1] == u'>')
            return p + 2;
    return first_len;
}

// Looks for the encoding pseudo-attribute in the first `end` units of the
// declaration (first has at least end + 1 units). True when there is one;
// *value is then its value upper-cased and aliased (malloc'd, NULL when
// memory runs out).
bool declared_encoding(XMLCh *first, uint32_t first_len, uint32_t end, XMLCh **value) {
    *value = nullptr;
    XMLCh saved = first[end < first_len ? end : first_len];
    first[end < first_len ? end : first_len] = 0;
    size_t at = SIZE_MAX;
    for (size_t p = 0; p + 8 <= end; ++p) {
        if (begins_with(first + p, end - p, "encoding")) {
            at = p;
            break;
        }
    }
    if (at != SIZE_MAX) {
        size_t p = at + 8;
        while (p < end && xd_is_xml_space(first[p]))
            ++p;
        if (p < end)
            ++p; // normally the "="
        XMLCh *v = static_cast<XMLCh *>(xd_calloc(end + 1, sizeof(XMLCh)));
        if (v != nullptr) {
            xd_read_quoted(v, first, &p);
            for (size_t i = 0; v[i] != 0; ++i)
                v[i] = static_cast<XMLCh>(std::towupper(v[i]));
            xd_encoding_alias(&v);
            *value = v;
        }
    }
    first[end < first_len ? end : first_len] = saved;
    return at != SIZE_MAX;
}

// True when the text (len units) leaves a parser that decodes it as UTF-8
// doing so: it has no XML declaration at its start (after a byte-order
// mark), or one whose only encoding pseudo-attribute says UTF-8 (in any
// case). A declaration written otherwise than as plain name="value" pairs
// of version, encoding and standalone counts as naming another encoding.
bool reads_as_utf8(const XMLCh *t, uint32_t len) {
    uint32_t p = len > 0 && t[0] == 0xFEFF ? 1 : 0;
    if (!begins_with(t + p, len - p, "<?xml"))
        return true;
    p += 5;
    if (p >= len || !xd_is_xml_space(t[p]))
        return false;
    unsigned encodings = 0;
    bool utf8 = true;
    for (;;) {
        while (p < len && xd_is_xml_space(t[p]))
            ++p;
        if (p + 1 < len && t[p] == u'?' && t[p + 1] == u'>')
            return encodings <= 1 && utf8;
        const uint32_t name = p;
        while (p < len && t[p] >= u'a' && t[p] <= u'z')
            ++p;
        const uint32_t name_len = p - name;
        while (p < len && xd_is_xml_space(t[p]))
            ++p;
        if (name_len == 0 || p >= len || t[p] != u'=')
            return false;
        ++p;
        while (p < len && xd_is_xml_space(t[p]))
            ++p;
        if (p >= len || (t[p] != u'"' && t[p] != u'\''))
            return false;
        const XMLCh quote = t[p++];
        const uint32_t value = p;
        while (p < len && t[p] != quote && t[p] != u'<' && t[p] != u'>')
            ++p;
        if (p >= len || t[p] != quote)
            return false;
        const uint32_t value_len = p - value;
        ++p;
        if (name_len == 8 && begins_with(t + name, name_len, "encoding")) {
            ++encodings;
            static const char kUtf8[] = "UTF-8";
            utf8 = value_len == 5;
            for (uint32_t i = 0; utf8 && i < 5; ++i) {
                XMLCh c = t[value + i];
                if (c >= u'a' && c <= u'z')
                    c = static_cast<XMLCh>(c - u'a' + u'A');
                utf8 = c == static_cast<XMLCh>(kUtf8[i]);
            }
        } else if (!(name_len == 7 && begins_with(t + name, name_len, "version")) &&
                   !(name_len == 10 && begins_with(t + name, name_len, "standalone"))) {
            return false;
        }
    }
}

// True when a declared encoding value leaves the transcoder that the first
// bytes chose (name) in place.
bool keeps_transcoder(const XMLCh *value, const char *name) {
    return equals_ascii(value, name) || equals_ascii(value, "UTF-16") ||
           equals_ascii(value, "UCS-4");
}

} // namespace

XmlDomHandlers::XmlDomHandlers(const char *source, int32_t size, void *anchor,
                               xd_parse_error **error_ref, uint32_t flags, XMLCh *decoded,
                               uint32_t decoded_len)
    : failures_before(xd_alloc_failures()) {
    std::memset(&dm_item, 0, sizeof dm_item);
    dm_item.category = XD_DM_CAT_ALPHANUMERIC;
    dm_item.usage = XD_DM_USAGE_DISPLAY;
    if (size < 0 || source == nullptr)
        size = 0;
    max_depth = maxNesting();
    // The document's size: its bytes, the units of its decoded text (of
    // which source holds only the first bytes), or a named file's size.
    uint64_t doc_bytes = static_cast<uint64_t>(size);
    if (decoded != nullptr && decoded_len > doc_bytes)
        doc_bytes = decoded_len;
    struct stat st;
    if ((flags & XD_PARSE_SYSTEM_ID) != 0 && source != nullptr && stat(source, &st) == 0 &&
        st.st_size > 0)
        doc_bytes = static_cast<uint64_t>(st.st_size);
    expansion_bound = maxEntityExpansion(doc_bytes);
    text_allowed = doc_bytes + expansion_bound;
    work_allowed = maxDeclarationWork(doc_bytes);
    if ((flags & XD_PARSE_TREE) != 0) {
        xd_free(decoded);
        tree_mode = 1;
        national_ = 0;
        if (anchor != nullptr) {
            xd_node **out = static_cast<xd_node **>(anchor);
            if (qZt_xe_xml_dom_doc_node(&doc_node) == 0) {
                current_node = doc_node;
                *out = doc_node;
            } else {
                doc_node = nullptr;
                memory_failed = true;
            }
        }
        if (error_ref != nullptr && *error_ref != nullptr) {
            error_record = *error_ref;
            std::memset(error_record, 0, sizeof *error_record);
        }
        // Tree texts are document text (UTF-8, the XML default) until an
        // encoding declaration names another single-byte-based encoding.
        useTranscoder(xd_make_transcoder("UTF-8", kBlockSize));
        if (transcoder == nullptr)
            memory_failed = true; // the UTF-8 transcoder always exists
        return;
    }
    tree_mode = 0;
    national_ = (flags & XD_PARSE_NATIONAL) != 0 ? 1 : 0;
    event_tail = static_cast<xd_parse_info *>(anchor);
    // The record that reports running out of memory, should it happen.
    oom_event = xd_event_alloc("EXCEPTION", XD_EXCEPTION_GENERAL, 2);
    if (oom_event != nullptr)
        oom_event->text[0] = oom_event->text[1] = 0;
    if ((flags & XD_PARSE_SYSTEM_ID) != 0) {
        // The parser reads the document itself; no text to index.
        source = nullptr;
        size = 0;
    }
    initEvents(source, size, flags, decoded, decoded_len);
    bom_on_first_line = doc_len > 0 && doc_text[0] == 0xFEFF;
    if (xd_alloc_failures() != failures_before)
        memory_failed = true; // the text, its index or the reserve is missing
}

XmlDomHandlers::~XmlDomHandlers() {
    finishOpenText();
    if (!oom_queued)
        qZt_xe_xmlparse_delete_info(oom_event);
    xd_free(doc_text);
    xd_free(dm_input);
    xd_line_index_free(&lines);
    delete transcoder;
    if (dm_handle != 0)
        DMTerm(dm_handle);
}

const char *XmlDomHandlers::detectEncoding(const unsigned char *s, size_t n, uint32_t flags,
                                           int32_t *refusal) {
    const char *name = encoding_of(s, n, flags, refusal);
    if ((flags & XD_PARSE_NATIONAL) != 0) {
        dm_item.category = XD_DM_CAT_NATIONAL;
        dm_item.usage = XD_DM_USAGE_NATIONAL;
        // National data is UTF-16 units: an odd byte count ends in half a
        // unit, which the conversion would drop without a word.
        if (n % 2 != 0)
            *refusal = XD_EXCEPTION_GENERAL;
    }
    return name;
}

void XmlDomHandlers::refuse(const char *source, int32_t size, int32_t code) {
    // The bytes, then zero bytes up to a whole zero unit also after an odd
    // count (national texts end at a zero unit).
    char *text = static_cast<char *>(xd_calloc(static_cast<size_t>(size) + 3, 1));
    if (text != nullptr && size > 0)
        std::memcpy(text, source, static_cast<size_t>(size));
    if (text == nullptr || xd_event_append(&event_tail, "EXCEPTION", code, text) == nullptr)
        memory_failed = true;
    error_seen = 1;
}

void XmlDomHandlers::initEvents(const char *source, int32_t size, uint32_t flags,
                                XMLCh *decoded, uint32_t decoded_len) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(source);
    size_t n = static_cast<size_t>(size);
    int32_t refusal = 0;
    const char *name = source == nullptr ? "UTF-8" : detectEncoding(s, n, flags, &refusal);
    // A decoded text stands for plain UTF-8 (plainUtf8), which takes no
    // other path.
    if (decoded != nullptr && (name == nullptr || std::strcmp(name, "UTF-8") != 0)) {
        xd_free(decoded);
        decoded = nullptr;
    }
    if (refusal != 0) {
        xd_free(decoded);
        refuse(source, size, refusal);
        return;
    }
    XMLCh *first = nullptr;
    uint32_t first_len = 0;
    if (name != nullptr) {
        useTranscoder(xd_make_transcoder(name, kBlockSize));
        if (decoded != nullptr) {
            first = decoded;
            first_len = decoded_len;
        } else {
            first = xd_to_utf16(transcoder, s, n, &first_len);
        }
    } else {
        // Data-map path: the caller's data becomes UTF-8 text first. A UTF-8
        // form takes up to 3 bytes for each EBCDIC byte or UTF-16 unit.
        size_t capacity = 3 * n + 4;
        char *scratch = capacity <= INT32_MAX ? static_cast<char *>(xd_calloc(capacity, 1))
                                              : nullptr;
        dm_item.length = size;
        dm_handle = DMInit(national_ != 0 ? XD_DM_MODE_FILE : XD_DM_MODE_PARSE, 0, 0, 0, 0);
        int32_t produced = static_cast<int32_t>(capacity);
        if (scratch == nullptr || dm_handle == 0 ||
            DMGetCblData(dm_handle, &dm_item, source, XD_DM_OPT_TEXT, scratch, &produced) != 0)
            produced = 0;
        if (produced > 0 && scratch[produced - 1] == '\0')
            --produced; // the count includes the terminating NUL
        if (produced > 0) {
            useTranscoder(xd_make_transcoder("UTF-8", kBlockSize));
            first = xd_to_utf16(transcoder, reinterpret_cast<unsigned char *>(scratch),
                                static_cast<size_t>(produced), &first_len);
        } else {
            first = static_cast<XMLCh *>(xd_calloc(n + 1, sizeof(XMLCh)));
            if (first != nullptr) {
                for (size_t i = 0; i < n; ++i)
                    first[i] = u' ';
                first_len = static_cast<uint32_t>(n);
            }
        }
        // The reader reads the same bytes.
        dm_input = reinterpret_cast<unsigned char *>(scratch);
        dm_input_len = produced > 0 ? static_cast<size_t>(produced) : 0;
        doc_text = first;
        doc_len = first == nullptr ? 0 : first_len;
        return;
    }
    if (first == nullptr || !begins_with(first, first_len, "<?xml")) {
        doc_text = first;
        doc_len = first == nullptr ? 0 : first_len;
        if (first != nullptr)
            noteTextRead(s, n, name, decoded != nullptr);
        return;
    }
    // Look at the declared encoding.
    uint32_t end = declaration_end(first, first_len);
    XMLCh *value = nullptr;
    bool refused = false;
    bool replaced = false; // the declaration named another transcoder
    if (declared_encoding(first, first_len, end, &value)) {
        if (value != nullptr && !keeps_transcoder(value, name)) {
            useTranscoder(xd_make_transcoder(value, kBlockSize));
            replaced = true;
        }
        xd_free(value);
    } else if ((flags & XD_PARSE_EBCDIC) != 0) {
        if (std::strcmp(name, "IBM1140") != 0) {
            int32_t code = XD_EXCEPTION_GENERAL;
            if (std::strcmp(name, "UTF-8") == 0)
                code = 306;
            else if (std::strlen(name) > 6 && std::strncmp(name, "UTF-16", 6) == 0)
                code = 310;
            refuse(source, size, code);
            refused = true;
        }
    } else if (std::strcmp(name, "IBM1140") == 0) {
        refuse(source, size, 300);
        refused = true;
    }
    if (!refused && !replaced) {
        // The same transcoder over the same bytes: the first conversion is the text.
        doc_text = first;
        doc_len = first_len;
        noteTextRead(s, n, name, decoded != nullptr);
        return;
    }
    xd_free(first);
    if (refused)
        return;
    doc_text = xd_to_utf16(transcoder, s, n, &doc_len);
    if (doc_text == nullptr)
        doc_len = 0;
}

void XmlDomHandlers::noteTextRead(const unsigned char *s, size_t n, const char *name,
                                  bool decoded) {
    text_for_bytes = decoded;
    if (s == nullptr || n == 0 || std::strcmp(name, "UTF-8") != 0 || !utf8_transcoder)
        return;
    text_read = (decoded || xd_plain_utf8(s, n)) && reads_as_utf8(doc_text, doc_len);
}

bool XmlDomHandlers::plainUtf8(const char *source, int32_t size, uint32_t flags, char *copy,
                               uint32_t *units) {
    const uint32_t other = XD_PARSE_TREE | XD_PARSE_NATIONAL | XD_PARSE_EBCDIC | XD_PARSE_SYSTEM_ID;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(source);
    const size_t n = source != nullptr && size > 0 ? static_cast<size_t>(size) : 0;
    int32_t refusal = 0;
    const char *name = n == 0 || (flags & other) != 0 ? nullptr : encoding_of(s, n, flags, &refusal);
    const bool utf8 = refusal == 0 && name != nullptr && std::strcmp(name, "UTF-8") == 0;
    if (copy != nullptr) {
        size_t count = 0;
        if (!utf8) {
            if (n > 0)
                std::memcpy(copy, s, n);
            return false;
        }
        if (!xd_plain_utf8_copy(s, n, reinterpret_cast<unsigned char *>(copy), &count))
            return false;
        if (units != nullptr)
            *units = static_cast<uint32_t>(count);
    } else if (!utf8 || !xd_plain_utf8(s, n)) {
        return false;
    }
    // The declaration, as initEvents reads it, from the first few KB (cut
    // where a character starts): it must end there and keep the transcoder.
    size_t k = n < 4096 ? n : 4096;
    while (k < n && k > 0 && (s[k] & 0xC0) == 0x80)
        --k;
    void *block = xd_malloc(k > 0 ? k : 1);
    if (block == nullptr)
        return false;
    std::memcpy(block, s, k);
    uint32_t len = 0;
    XMLCh *first = xd_plain_utf8_to_utf16(block, 0, k, SIZE_MAX, &len);
    if (first == nullptr)
        return false;
    bool plain = true;
    if (begins_with(first, len, "<?xml")) {
        uint32_t end = declaration_end(first, len);
        XMLCh *value = nullptr;
        if (end == len && k < n)
            plain = false; // the declaration goes on past the prefix
        else if (declared_encoding(first, len, end, &value))
            plain = value != nullptr && keeps_transcoder(value, name);
        xd_free(value);
    }
    xd_free(first);
    return plain;
}

void XmlDomHandlers::toCallerText(const XMLCh *src, char *dest, uint32_t count, int32_t national,
                                  size_t capacity) const {
    if (dest == nullptr || capacity == 0)
        return;
    size_t room = capacity > 4 ? capacity - 4 : 0; // keep a terminator
    if (count == 0 || src == nullptr || room == 0)
        return;
    if (dm_handle != 0) {
        std::vector<char> &utf8 = utf8_scratch;
        utf8.resize(3u * static_cast<size_t>(count) + 1);
        size_t n = utf16_to_utf8(src, count, utf8.data());
        xd_dm_item item = dm_item;
        if (national != 0 || dm_item.category == XD_DM_CAT_NATIONAL) {
            item.length = static_cast<int32_t>(2u * count);
        } else {
            int32_t len = 0;
            if (cobstringconvert(utf8.data(), static_cast<int32_t>(n), XD_CODE_DOCUMENT, nullptr,
                                 &len, XD_CODE_PROGRAM, 0, nullptr) != 0 ||
                len <= 0)
                len = static_cast<int32_t>(n);
            item.length = len;
        }
        if (static_cast<size_t>(item.length) > room)
            item.length = static_cast<int32_t>(room);
        DMSetCblData(dm_handle, &item, dest, XD_DM_OPT_TEXT, utf8.data(),
                     static_cast<int32_t>(n));
        if (utf8.size() > kKeptScratch)
            std::vector<char>().swap(utf8);
        return;
    }
    if (transcoder != nullptr) {
        size_t written = 0;
        xd_from_utf16(transcoder, src, count, dest, room, &written);
        return;
    }
    if (national != 0) {
        size_t units = count;
        if (units * 2 > room)
            units = room / 2;
        for (size_t i = 0; i < units; ++i) {
            dest[2 * i] = static_cast<char>(src[i] & 0xFF);
            dest[2 * i + 1] = static_cast<char>(src[i] >> 8);
        }
        return;
    }
    // The locale's conversion, ending at the first character it cannot convert.
    std::mbstate_t state{};
    size_t written = 0;
    char buf[MB_LEN_MAX];
    const xd_utf::Units16 units{reinterpret_cast<const uint16_t *>(src)};
    for (uint32_t i = 0; i < count;) {
        uint32_t c = 0;
        size_t used = xd_utf::decode_utf16(units, i, count, &c);
        if (c == xd_utf::kLone)
            c = src[i]; // the locale decides whether a lone unit converts
        i += static_cast<uint32_t>(used);
        size_t k = std::wcrtomb(buf, static_cast<wchar_t>(c), &state);
        if (k == static_cast<size_t>(-1) || written + k > room)
            break;
        std::memcpy(dest + written, buf, k);
        written += k;
    }
}

void XmlDomHandlers::useTranscoder(XMLTranscoder *t) {
    delete transcoder;
    transcoder = t;
    utf8_transcoder = t != nullptr && typeid(*t) == typeid(XMLUTF8Transcoder);
}

char *XmlDomHandlers::callerText(const XMLCh *src, uint32_t count, int32_t national) const {
    if (utf8Text()) {
        // The transcoder's own result, written directly at its exact size.
        size_t n = 0;
        return xd_utf16_to_utf8(src, count, &n);
    }
    size_t bytes = callerTextBytes(count);
    char *out = static_cast<char *>(xd_calloc(bytes, 1));
    if (out != nullptr)
        toCallerText(src, out, count, national, bytes);
    return out;
}

int32_t XmlDomHandlers::docOffset(int32_t column, int32_t line) const {
    int64_t result = -1;
    if (line >= 1 && xd_line_index_reach(&lines, doc_text, doc_len, static_cast<size_t>(line)) &&
        static_cast<size_t>(line) <= lines.used) {
        result = static_cast<int64_t>(lines.starts[line - 1]) + column - 1;
        // The parser does not count a byte-order mark as a column.
        if (line == 1 && bom_on_first_line)
            ++result;
    }
    if (result < 0 || result >= static_cast<int64_t>(doc_len))
        result = doc_len;
    return static_cast<int32_t>(result);
}

void XmlDomHandlers::setDocumentLocator(const Locator *loc) { locator = loc; }

void XmlDomHandlers::resetErrors() { error_seen = 0; }

int32_t XmlDomHandlers::locatorOffset() const {
    if (locator == nullptr)
        return static_cast<int32_t>(doc_len);
    XMLFileLoc line = locator->getLineNumber();
    XMLFileLoc col = locator->getColumnNumber();
    if (line > INT32_MAX || col > INT32_MAX)
        return static_cast<int32_t>(doc_len);
    return docOffset(static_cast<int32_t>(col), static_cast<int32_t>(line));
}

__attribute__((noinline)) const char *XmlDomHandlers::fillName(size_t slot, const char *name) {
    char *field = name_fields[slot];
    size_t n = strnlen(name, XD_EVENT_NAME_LEN);
    std::memcpy(field, name, n);
    std::memset(field + n, ' ', XD_EVENT_NAME_LEN - n);
    name_keys[slot] = name;
    return field;
}

inline __attribute__((always_inline)) xd_parse_info *
XmlDomHandlers::keepInline(xd_parse_info *ev) {
    if (__builtin_expect(ev == nullptr || memoryLost(), 0)) {
        qZt_xe_xmlparse_delete_info(ev);
        eventsOutOfMemory();
    }
    xd_event_link(&event_tail, ev);
    return ev;
}

xd_parse_info *XmlDomHandlers::append(const char *name, const XMLCh *text, uint32_t count) {
    if (!utf8Text() || count > kShortText || text == nullptr)
        return appendOther(name, text, count);
    // One block for the record, its name and its text. A short text takes
    // room for its longest form (a record lives only until it is handed
    // out).
    xd_parse_info *ev = xd_event_alloc_padded(paddedName(name), 0, 3u * count + 3, block_pool);
    // A short ASCII text without a NUL byte for byte, ended as
    // xd_utf8_write ends it, its length stored for delivery; anything else
    // through the writer.
    if (ev == nullptr)
        return appendWritten(ev, text, count);
    char *out = ev->text;
    if (!xd_narrow_ascii(text, count, out))
        return appendWritten(ev, text, count);
    out[count] = out[count + 1] = 0;
    if ((count & 1) != 0)
        out[count + 2] = 0;
    xd_event_set_length(ev, count);
    return keepInline(ev);
}

xd_parse_info *XmlDomHandlers::appendWritten(xd_parse_info *ev, const XMLCh *text,
                                             uint32_t count) {
    if (ev != nullptr)
        xd_utf8_write(text, count, ev->text);
    return keepInline(ev);
}

xd_parse_info *XmlDomHandlers::appendOther(const char *name, const XMLCh *text, uint32_t count) {
    if (!utf8Text())
        return appendConverted(name, text, count);
    if (count <= kShortText)
        return appendWritten(
            xd_event_alloc_padded(paddedName(name), 0, 3u * count + 3, block_pool), text, count);
    // A long text takes its exact size.
    size_t n = xd_utf8_length(text, count);
    return appendWritten(n == SIZE_MAX ? nullptr
                                       : xd_event_alloc_padded(paddedName(name), 0, n + 3,
                                                               block_pool),
                         text, count);
}

xd_parse_info *XmlDomHandlers::appendConverted(const char *name, const XMLCh *text,
                                               uint32_t count) {
    // Converted into scratch space first; the record keeps what the
    // delivery rule can reach and a 16-bit terminator.
    size_t bytes = callerTextBytes(count);
    std::vector<char> &work = text_scratch;
    work.assign(bytes, 0);
    toCallerText(text, work.data(), count, national_, bytes);
    const char *c = work.data();
    size_t used = 0;
    if (national_ != 0) {
        while (c[used] != 0 || c[used + 1] != 0)
            used += 2;
    } else {
        used = std::strlen(c);
    }
    xd_parse_info *ev = xd_event_alloc_padded(paddedName(name), 0, used + 2, block_pool);
    if (ev != nullptr) {
        std::memcpy(ev->text, c, used);
        ev->text[used] = ev->text[used + 1] = 0;
    }
    if (work.size() > kKeptScratch)
        std::vector<char>().swap(work);
    return keep(ev);
}

xd_parse_info *XmlDomHandlers::appendRaw(const char *name, char *text) {
    return appendEvent(name, 0, text);
}

xd_parse_info *XmlDomHandlers::appendEvent(const char *name, int32_t code, char *text) {
    return keep(xd_event_new(name, code, text));
}

xd_parse_info *XmlDomHandlers::keep(xd_parse_info *ev) { return keepInline(ev); }

xd_parse_info *XmlDomHandlers::appendUnits(const char *name, const XMLCh *units, size_t n) {
    xd_parse_info *ev = xd_event_alloc_padded(paddedName(name), 0, 2 * n + 2, block_pool);
    if (ev == nullptr)
        eventsOutOfMemory();
    for (size_t u = 0; u < n; ++u) {
        ev->text[2 * u] = static_cast<char>(units[u] & 0xFF);
        ev->text[2 * u + 1] = static_cast<char>(units[u] >> 8);
    }
    ev->text[2 * n] = ev->text[2 * n + 1] = 0;
    return keep(ev);
}

void XmlDomHandlers::treeOutOfMemory() {
    memory_failed = true;
    stopScan();
}

bool XmlDomHandlers::seamFailed() const {
    return (memory != nullptr && memory->failed()) || xd_alloc_failures() != failures_before;
}

void XmlDomHandlers::eventsOutOfMemory() {
    memory_failed = true;
    if (!oom_queued && oom_event != nullptr && event_tail != nullptr) {
        xd_event_link(&event_tail, oom_event);
        oom_queued = true;
    }
    stopScan();
}

void XmlDomHandlers::finishEvents(bool aborted) {
    if (tree_mode != 0 || oom_queued || (!aborted && !memoryLost()))
        return;
    if (xd_event_is(event_tail, "END-OF-DOCUMENT"))
        return; // every event was queued before anything went wrong
    memory_failed = true;
    if (oom_event != nullptr && event_tail != nullptr) {
        xd_event_link(&event_tail, oom_event);
        oom_queued = true;
    }
}

void XmlDomHandlers::stopScan() const {
    // The scanner treats its own error-code exception as a first-fatal-error
    // exit: the parse ends without a further report.
    throw XMLErrs::F_HighBounds;
}
