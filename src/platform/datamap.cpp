// Data-map entry points: the handle table, the text coding of each handle
// mode, and the dispatch to the converters of each item kind.
#include "platform/datamap.h"

#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/alloc.h"
#include "platform/codeset.h"
#include "platform/datamap_internal.h"
#include "platform/runtime.h"

namespace {

// A freed slot keeps its old mode and point, and only used tells whether they count. DMInit sets
// all three fields when it takes a slot.
struct Slot {
    bool used = false;
    int32_t mode = 0;
    char point = '.';
};

// Handles are slot index + 1. The table only grows; freed slots are reused.
// It is never destroyed, so handles ended at process exit still find it.
const size_t kMaxHandles = 1u << 20;

// The mutex guards the vector as well as the slots: growing it moves them, so no reference to a
// slot may be kept after the lock is released.
struct Table {
    std::mutex mutex;
    std::vector<Slot> slots;
};

Table &table() {
    static Table *t = new Table;
    return *t;
}

// Copies the settings into cx under the lock, so the conversion itself runs unlocked and is not
// disturbed by another thread's DMInit or DMTerm. The code set is not part of the handle: it is
// read anew for each call, so a change through rt_set_codeset affects handles already open.
bool lookup(int32_t handle, xd_dm::Context &cx) {
    Table &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (handle <= 0 || static_cast<size_t>(handle) > t.slots.size()) return false;
    const Slot &s = t.slots[static_cast<size_t>(handle) - 1];
    if (!s.used) return false;
    cx.mode = s.mode;
    cx.point = s.point;
    cx.codeset = rt_get_codeset();
    return true;
}

// Converts a converter's text into the handle's text coding.
bool to_handle_coding(const xd_dm::Context &cx, xd_dm::Coding coding, std::string &text) {
    using xd_dm::Coding;
    if (coding == Coding::Ascii && cx.mode == XD_DM_MODE_FILE && xd_cs::is_ebcdic(cx.codeset)) {
        // One byte replaces one byte, so the text can be changed in place.
        for (char &c : text) c = static_cast<char>(xd_cs::from_ascii(cx.codeset, static_cast<unsigned char>(c)));
    } else if (coding == Coding::Program && cx.mode == XD_DM_MODE_PARSE) {
        std::string u;
        // The check is not strict, so bytes of a code set other than EBCDIC are copied as they
        // are. What can fail here is a missing EBCDIC table.
        if (!xd_cs::program_to_utf8(cx.codeset, text.data(), text.size(), false, u)) return false;
        text.swap(u);
    }
    // The remaining pairs need no change, such as program text for a file handle or ASCII text for
    // a parse handle, ASCII being UTF-8 already.
    return true;
}

// Converts text in the handle's coding into what a setter wants.
bool from_handle_coding(const xd_dm::Context &cx, xd_dm::Coding want, const char *s, size_t n,
                        std::string &out) {
    using xd_dm::Coding;
    if (want == Coding::Ascii && cx.mode == XD_DM_MODE_FILE && xd_cs::is_ebcdic(cx.codeset)) {
        out.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            int a = xd_cs::to_ascii(cx.codeset, static_cast<unsigned char>(s[i]));
            // The foreign byte has to leave a mark: if it were dropped, the digits on either side
            // of it would join into another number.
            out.push_back(static_cast<char>(a < 0 ? 0x7F : a)); // 0x7F is never part of a number
        }
        return true;
    }
    if (want == Coding::Program && cx.mode == XD_DM_MODE_PARSE)
        return xd_cs::utf8_to_program(cx.codeset, s, n, out);
    out.assign(s, n);
    return true;
}

bool text_option(int32_t option) { return option == XD_DM_OPT_TEXT; }

// On entry *count is the room in buffer, on return the bytes written. The result is 0 for success
// and 1 for any failure, and a text that does not fit is a failure, never cut short.
int32_t get_data(int32_t handle, const xd_dm_item *item, const void *data, int32_t option,
                 char *buffer, int32_t *count) {
    using namespace xd_dm;
    // The room is saved before *count is cleared, so each failure below reports a count of 0. It
    // is held in 64 bits so that the size sums cannot overflow.
    int64_t cap = *count;
    *count = 0;
    Context cx;
    if (!lookup(handle, cx) || item == nullptr || buffer == nullptr || item->length < 0 ||
        (data == nullptr && item->length > 0))
        return 1;
    // A count of 0 stands for a default room of 16 bytes per item byte and one for the NUL, so an
    // item of length 4 gives 65. The caller's buffer must really be that large.
    if (cap == 0) cap = 16 * static_cast<int64_t>(item->length) + 1;
    if (cap < 0) return 1;
    Kind kind = kind_of(*item);
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    // Bytes handed over as they stand: alphanumeric text of a file handle,
    // and boolean items.
    if (kind == Kind::Boolean ||
        ((kind == Kind::Alphanumeric || kind == Kind::AlphanumericEdited) &&
         cx.mode != XD_DM_MODE_PARSE)) {
        int64_t len = item->length;
        // The NUL of the text option counts both against the room and in the result: a 5-byte item
        // needs 6 bytes and reports 6.
        int64_t need = len + (text_option(option) ? 1 : 0);
        if (need > cap) return 1;
        if (len > 0) memcpy(buffer, bytes, static_cast<size_t>(len));
        if (text_option(option)) buffer[len] = 0;
        *count = static_cast<int32_t>(need);
        return 0;
    }
    std::string text;
    // get_numeric is not given the coding to set, so its text is taken as ASCII. The other two
    // converters may change it.
    Coding coding = Coding::Ascii;
    bool ok;
    switch (kind) {
    case Kind::Zoned:
    case Kind::Packed:
    case Kind::Binary:
    case Kind::Float:
    case Kind::NationalNumeric: ok = get_numeric(cx, *item, kind, bytes, text); break;
    case Kind::NumericEdited: ok = get_numeric_edited(cx, *item, bytes, text, coding); break;
    case Kind::Unknown: ok = false; break;
    // Alphanumeric kinds come here only for a parse handle, since file handles returned above; the
    // national text kinds come here in both modes.
    default: ok = get_text(cx, *item, kind, bytes, option, text, coding); break;
    }
    if (!ok || !to_handle_coding(cx, coding, text)) return 1;
    int64_t need = static_cast<int64_t>(text.size()) + (text_option(option) ? 1 : 0);
    if (need > cap) return 1;
    memcpy(buffer, text.data(), text.size());
    if (text_option(option)) buffer[text.size()] = 0;
    *count = static_cast<int32_t>(need);
    return 0;
}

int32_t set_data(int32_t handle, const xd_dm_item *item, void *data, int32_t option,
                 const char *text, int32_t text_len) {
    using namespace xd_dm;
    Context cx;
    if (!lookup(handle, cx) || item == nullptr || item->length < 0 ||
        (data == nullptr && item->length > 0) || text_len < 0 || (text == nullptr && text_len > 0))
        return 1;
    size_t n = static_cast<size_t>(text_len);
    // Text ends at a NUL: callers hand over zero-filled buffers.
    if (text_option(option) && n > 0) {
        // Only the text option ends at a NUL; without it a zero byte is data. A 10-byte buffer
        // holding "12" and then zeros gives n = 2.
        const void *z = memchr(text, 0, n);
        if (z != nullptr) n = static_cast<size_t>(static_cast<const char *>(z) - text);
    }
    Kind kind = kind_of(*item);
    // This has to come before the switch below, whose default would pass an unknown kind on to
    // set_text.
    if (kind == Kind::Unknown) return 1;
    std::string in;
    // The kind and the option decide which coding the setter wants, so the text is converted once
    // here and the setters need not deal with the handle's coding.
    if (!from_handle_coding(cx, set_coding(kind, option), text == nullptr ? "" : text, n, in))
        return 1;
    unsigned char *bytes = static_cast<unsigned char *>(data);
    bool ok;
    switch (kind) {
    case Kind::Zoned:
    case Kind::Packed:
    case Kind::Binary:
    case Kind::Float:
    case Kind::NationalNumeric: ok = set_numeric(cx, *item, kind, bytes, in); break;
    case Kind::NumericEdited: ok = set_numeric_edited(cx, *item, bytes, in); break;
    default: ok = set_text(cx, *item, kind, bytes, option, in); break;
    }
    return ok ? 0 : 1;
}

// Turns an item's category into the word that kind_of switches on: 1 becomes 16 (numeric), 4
// becomes 17 (numeric-edited) and 8 becomes 18 (boolean). A category of 0 or above 8 gives 0,
// which leaves the choice to the usage.
int32_t map_category(uint8_t category, uint8_t usage) {
    static const int32_t table[9] = {0, 16, 19, 19, 17, 20, 21, 22, 18};
    int32_t c = category <= 8 ? table[category] : 0;
    // National usage marks the word with 16, which every mapped category
    // carries; without a category it stands for national text.
    if (usage == 2 || usage == 3) c = c != 0 ? (c | 16) : 21;
    return c;
}

// The results are the usage words kind_of tests. Usages 2, 3 and 12 become 1, 2 and 9, the three
// that is_national_usage accepts, so these two functions must change together. Unlisted values
// count as 8, which kind_of reads as zoned or alphanumeric.
int32_t map_usage(uint8_t usage) {
    switch (usage) {
    case 0: case 1: case 11: return 8;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 0;
    case 6: return 5;
    case 7: return 6;
    case 8: return 7;
    case 12: return 9;
    default: return 8;
    }
}

int32_t map_sign(uint8_t sign) {
    switch (sign) {
    case 1: return 2;
    case 2: case 5: return 1;
    case 3: return 4;
    case 4: return 3;
    default: return 0;
    }
}

} // namespace

namespace xd_dm {

bool is_national_usage(int32_t usage) { return usage == 1 || usage == 2 || usage == 9; }

// The category word is looked at first, and the usage then refines it or, without a category,
// decides alone. Kind::Unknown makes both reading and setting the item fail.
Kind kind_of(const xd_dm_item &item) {
    bool national = is_national_usage(item.usage);
    switch (item.category) {
    case 16:
        // The national usages have to be taken out first, since the switch below has no case for
        // them and would call them unknown.
        if (national) return Kind::NationalNumeric;
        switch (item.usage) {
        case 8: return Kind::Zoned;
        case 5: return Kind::Packed;
        case 3: case 6: case 7: return Kind::Binary;
        case 0: return Kind::Float;
        default: return Kind::Unknown;
        }
    case 17: return Kind::NumericEdited;
    case 18: return Kind::Boolean;
    case 19: return national ? Kind::National : Kind::Alphanumeric;
    case 20: return national ? Kind::National : Kind::AlphanumericEdited;
    case 21: return Kind::National;
    case 22: return Kind::NationalEdited;
    default:
        // No category word: the usage decides.
        if (national) return Kind::National;
        switch (item.usage) {
        // Without a category, usage 8 is plain text; only category 16 makes it zoned digits.
        case 8: return Kind::Alphanumeric;
        case 5: return Kind::Packed;
        case 3: case 6: case 7: return Kind::Binary;
        case 0: return Kind::Float;
        default: return Kind::Unknown;
        }
    }
}

} // namespace xd_dm

extern "C" {

// Returns a handle of 1 or more, or 0 on failure, which is why handles are the slot index plus 1.
// The lowest free slot is taken: with handles 1 to 3 open, ending 2 makes the next call return 2
// again. A caller must therefore forget a handle once it is ended.
int32_t DMInit(int32_t mode, int32_t a, int32_t b, int32_t decimal, int32_t other) {
    (void)a;
    (void)b;
    (void)other;
    if (mode != XD_DM_MODE_FILE && mode != XD_DM_MODE_PARSE) return 0;
    char point;
    if (decimal == 0 || decimal == '.') point = '.';
    else if (decimal == ',') point = ',';
    else return 0;
    try {
        Table &t = table();
        std::lock_guard<std::mutex> lock(t.mutex);
        size_t i = 0;
        while (i < t.slots.size() && t.slots[i].used) ++i;
        if (i == t.slots.size()) {
            if (t.slots.size() >= kMaxHandles) return 0;
            t.slots.emplace_back();
        }
        t.slots[i].used = true;
        t.slots[i].mode = mode;
        t.slots[i].point = point;
        return static_cast<int32_t>(i + 1);
    } catch (...) {
        return 0;
    }
}

int32_t DMTerm(int32_t handle) {
    Table &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (handle <= 0 || static_cast<size_t>(handle) > t.slots.size()) return -1;
    Slot &s = t.slots[static_cast<size_t>(handle) - 1];
    if (!s.used) return -1;
    // The slot stays in the vector, since removing it would shift the slots that later handles
    // point to.
    s.used = false;
    return 0;
}

int32_t DMGetCblData(int32_t handle, const xd_dm_item *item, const void *data, int32_t option,
                     char *buffer, int32_t *count) {
    // This is tested outside get_data because the exception path below writes to *count as well.
    if (count == nullptr) return 1;
    try {
        return get_data(handle, item, data, option, buffer, count);
    } catch (...) {
        *count = 0;
        return 1;
    }
}

int32_t DMSetCblData(int32_t handle, const xd_dm_item *item, void *data, int32_t option,
                     const char *text, int32_t text_len) {
    try {
        return set_data(handle, item, data, option, text, text_len);
    } catch (...) {
        return 1;
    }
}

// On success out->picture is null or a block from xd_malloc that now belongs to the caller.
// Nothing in out is written before the copy has succeeded, so a failure leaves it as it was. An
// earlier picture in out is overwritten, not released.
int32_t xd_dm_item_from(const xd_item *item, xd_dm_item *out) {
    if (item == nullptr || out == nullptr) return 1;
    char *picture = nullptr;
    if (item->picture != nullptr && item->picture_len > 0) {
        // The picture need not end in a NUL: the copy stops at the first one or after picture_len
        // bytes and gets its own.
        size_t n = strnlen(item->picture, static_cast<size_t>(item->picture_len));
        picture = static_cast<char *>(xd_malloc(n + 1));
        if (picture == nullptr) return 1;
        memcpy(picture, item->picture, n);
        picture[n] = 0;
    }
    out->length = item->size;
    out->category = map_category(item->category, item->usage);
    out->usage = map_usage(item->usage);
    out->is_signed = (item->item_flags & XD_ITEM_SIGNED) != 0 ? 1 : 0;
    out->sign = map_sign(item->sign);
    out->digits = item->digits;
    out->scale = item->scale;
    out->picture = picture;
    return 0;
}

} // extern "C"
