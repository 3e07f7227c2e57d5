// The direct UTF-16 -> UTF-8 conversion of caller texts must give the bytes
// the parser library's UTF-8 transcoder gives (with replacement characters),
// including its handling of unpaired surrogates; and a handler of a UTF-8
// document must use it for every text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>

#include "cobxml.h"
#include "parser/encoding.h"
#include "parser/handler.h"

namespace {

using xercesc::XMLPlatformUtils;
using xercesc::XMLTranscoder;
using xercesc::XMLTransService;

// Compares three things with the Xerces-C transcoder: the conversion of UTF-16 texts to UTF-8, the
// conversion of document bytes to UTF-16, and the conversion a handler picks for its document.
// SetUp makes a new transcoder for each test; byTranscoder runs it for the expected bytes and
// whole_document for the expected units. Xerces must be initialized before a transcoder can be
// made, which is done once for the suite.
class Utf8TextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { XMLPlatformUtils::Initialize(); }
    static void TearDownTestSuite() { XMLPlatformUtils::Terminate(); }

    void SetUp() override {
        XMLTransService::Codes code = XMLTransService::Ok;
        transcoder.reset(
            XMLPlatformUtils::fgTransService->makeNewTranscoderFor("UTF-8", code, 4096));
        ASSERT_NE(nullptr, transcoder);
    }

    // What the transcoder writes for the units, in the caller-text loop.
    std::string byTranscoder(const std::u16string &units) {
        // Four bytes for each unit are always enough: a single unit takes at most three bytes, and
        // a surrogate pair takes four for its two units. The four extra bytes keep the buffer
        // non-empty for an empty text and are not counted in the room.
        std::vector<XMLByte> out(4 * units.size() + 4, 0);
        size_t room = 4 * units.size();
        XMLSize_t done = 0, written = 0;
        while (done < units.size() && written < room) {
            XMLSize_t eaten = 0;
            XMLSize_t got = transcoder->transcodeTo(
                units.data() + done, units.size() - done, out.data() + written, room - written,
                eaten, XMLTranscoder::UnRep_RepChar);
            // A call that takes no units would be repeated for ever with the same arguments. A
            // high surrogate at the end of the text can bring this about, as its partner is not
            // there.
            if (eaten == 0)
                break;
            done += eaten;
            written += got;
        }
        return std::string(reinterpret_cast<const char *>(out.data()), written);
    }

    // Goes with the fixture object at the end of each test, so it is destroyed before
    // TearDownTestSuite terminates the library.
    std::unique_ptr<XMLTranscoder> transcoder;
};

struct Case {
    const char *what;
    std::u16string units;
};

TEST_F(Utf8TextTest, MatchesTheTranscoder) {
    const Case cases[] = {
        {"empty", u""},
        {"ascii", u"Customer 12 & Sons"},
        // Texts under sixteen units take a path of their own when all ASCII.
        {"one ascii", u"x"},
        {"short ascii, odd", u"abc"},
        {"short ascii, even", u"name"},
        {"fifteen ascii", std::u16string(15, u'q')},
        {"fifteen, 0x7F last", std::u16string(14, u'a') + u"\x7F"},
        {"fifteen, 0x80 last", std::u16string(14, u'a') + u"\x80"},
        {"short, a pair", u"a\U0001F600"},
        {"latin", u"Montr\u00e9al \u00ff\u0080"},
        {"cjk", u"\u65e5\u672c\u8a9e\uffff\u0800\u07ff"},
        {"pair", u"a\U0001F600b\U0010FFFF"},
        {"high at the end", u"ab\xD83D"},
        {"only a high", u"\xD800"},
        {"high before ascii", u"\xD800" u"a"},
        {"high before high", u"\xDBFF\xDBFF" u"x"},
        {"high before ffff", u"\xDBFF\xFFFF" u"z"},
        {"lone low", u"x\xDC00y\xDFFF"},
        {"low then high", u"\xDC00\xD800\xDC00"},
        {"long cjk", std::u16string(100, u'\u8a9e') + u"\xD800"},
        {"long ascii, high at the end", std::u16string(65, u'a') + u"\xDBFF"},
        {"64 cjk", std::u16string(64, u'\uffff')},
        // Runs of ASCII go sixteen units at a time: characters at and
        // around the edges of those blocks.
        {"pair across a block edge", std::u16string(15, u'a') + u"\U0001F600" + std::u16string(17, u'b')},
        {"latin at a block start", std::u16string(16, u'a') + u"\u00e9" + std::u16string(16, u'c')},
        {"high after two blocks", std::u16string(32, u'a') + u"\xD800"},
        {"high before ascii after a block", std::u16string(16, u'a') + u"\xDBFF" + std::u16string(20, u'd')},
        {"lone low in the last block unit", std::u16string(15, u'a') + u"\xDC00" + std::u16string(16, u'e')},
        {"0x7F and 0x80 at block ends", std::u16string(15, u'a') + u"\x7F" + std::u16string(15, u'b') + u"\x80"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at a value other than 0, so that the empty text passes only if the call itself
        // stores its length.
        size_t n = 99;
        char *got = xd_utf16_to_utf8(c.units.data(), static_cast<uint32_t>(c.units.size()), &n);
        ASSERT_NE(nullptr, got);
        std::string want = byTranscoder(c.units);
        EXPECT_EQ(want, std::string(got, n));
        // The text must also end like a UTF-16 string, with a whole zero unit at an even offset.
        // For n = 4 the bytes 4 and 5 do this; for n = 3 the unit at offset 4 needs the bytes 4
        // and 5, so three zero bytes follow the text.
        EXPECT_EQ(0, got[n]);
        EXPECT_EQ(0, got[n + 1]);
        if (n % 2 == 1) {
            EXPECT_EQ(0, got[n + 2]);
        }
        EXPECT_EQ(n, std::strlen(got));
        std::free(got);
    }
}

TEST_F(Utf8TextTest, MatchesTheTranscoderOnMixedRuns) {
    // Runs drawn from the units where the encodings' boundaries lie.
    static const char16_t kUnits[] = {u'a',   0x7F,   0x80,   0x7FF,  0x800,  0xD7FF,
                                      0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFF,
                                      u' ',   0x00E9, 0x3042, 0xD83D, 0xDE00};
    // The seed is fixed, so the run number in a failure message names the same text each time. The
    // unsigned arithmetic wraps by definition, and the pick uses the upper half because the low
    // bits of such a generator repeat after short periods.
    uint32_t seed = 12345;
    for (int run = 0; run < 3000; ++run) {
        std::u16string units;
        // Short and longer texts.
        size_t len = run % 4 == 0 ? 50 + run % 150 : run % 13;
        // Every fourth run has at least 50 units, enough for several sixteen-unit blocks, and the
        // others have 0 to 12. Run 8, for instance, has 58 units and run 9 has 9.
        for (size_t i = 0; i < len; ++i) {
            seed = seed * 1103515245u + 12345u;
            units.push_back(kUnits[(seed >> 16) % (sizeof kUnits / sizeof kUnits[0])]);
        }
        size_t n = 0;
        char *got = xd_utf16_to_utf8(units.data(), static_cast<uint32_t>(units.size()), &n);
        ASSERT_NE(nullptr, got);
        ASSERT_EQ(byTranscoder(units), std::string(got, n)) << "run " << run;
        std::free(got);
    }
}

// The document's UTF-16 text: the transcoder over all bytes in one call,
// or the locale's conversion when it fails or leaves bytes over.
std::u16string whole_document(XMLTranscoder *t, const std::string &bytes) {
    // UTF-8 never gives more units than it has bytes: even a four-byte sequence gives only two.
    // The extra element keeps the buffers non-empty for an empty document.
    std::vector<XMLCh> out(bytes.size() + 1, 0);
    std::vector<unsigned char> sizes(bytes.size() + 1, 0);
    bool ok = false;
    XMLSize_t got = 0;
    try {
        XMLSize_t eaten = 0;
        got = t->transcodeFrom(reinterpret_cast<const XMLByte *>(bytes.data()), bytes.size(),
                               out.data(), bytes.size(), eaten, sizes.data());
        // Bytes left over without an exception count as a failure too, as when a sequence is cut
        // short by the end of the text. An empty document passes, since 0 bytes eaten is all of
        // it.
        ok = eaten == bytes.size();
    } catch (...) {
    }
    if (ok)
        return std::u16string(out.data(), got);
    uint32_t len = 0;
    // Without a transcoder the function goes straight to the locale's conversion. Its result comes
    // from malloc, so it is copied into the string before it is freed.
    XMLCh *loc = xd_to_utf16(nullptr, reinterpret_cast<const unsigned char *>(bytes.data()),
                             bytes.size(), &len);
    std::u16string r(loc, len);
    std::free(loc);
    return r;
}

TEST_F(Utf8TextTest, DocumentTextMatchesTheTranscoder) {
    const std::string tail = "<a>0123456789abcdef</a>";
    const std::string bytes[] = {
        "",
        tail,
        "<a>Montr\xC3\xA9" "al</a>",
        "\xEF\xBB\xBF" + tail,
        "<a>\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80</a>",
        "0123456\xC3\xA9" + tail + "\xE6\x97\xA5",
        "<a>\xE6\x97" "A</a>",     // a sequence cut short by ASCII
        "<a>\x80</a>",              // a lone continuation byte
        tail + "\xE6",              // cut short by the end
        "<a>\xC0\x80</a>",         // overlong
        "<a>\xED\xA0\x80</a>",    // an encoded surrogate
        "<a>\xF4\x90\x80\x80</a>", // beyond U+10FFFF
        "<a>\xFF\xFE</a>",
        std::string(100, 'x') + "\xC3\xA9" + std::string(9, 'y') + "\xC3" + std::string(7, 'z'),
    };
    for (const std::string &b : bytes) {
        SCOPED_TRACE(b);
        uint32_t len = 0;
        // A malformed text must not come out in two halves. When the transcoder fails at one byte,
        // the expected text is the locale's form of the whole document, including the good part
        // before that byte.
        XMLCh *got = xd_to_utf16(transcoder.get(),
                                 reinterpret_cast<const unsigned char *>(b.data()), b.size(),
                                 &len);
        ASSERT_NE(nullptr, got);
        EXPECT_EQ(whole_document(transcoder.get(), b), std::u16string(got, len));
        EXPECT_EQ(0, got[len]);
        std::free(got);
    }
}

TEST_F(Utf8TextTest, HandlerOfAUtf8DocumentUsesIt) {
    const std::string docs[] = {"<a/>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>",
                                "\xEF\xBB\xBF<a/>"};
    // A document counts as UTF-8 without a declaration, with a declared encoding, and with a byte
    // order mark.
    for (const std::string &doc : docs) {
        SCOPED_TRACE(doc);
        xd_parse_info head{};
        XmlDomHandlers h(doc.data(), static_cast<int32_t>(doc.size()), &head, nullptr, 0);
        EXPECT_TRUE(h.utf8Text());
        // The unpaired surrogate at the end shows that the handler's path replaces it as the
        // direct conversion does.
        const std::u16string units = u"\u65e5x\xD800";
        // For a UTF-8 document both values of the flag must give the same bytes.
        for (int32_t national = 0; national <= 1; ++national) {
            char *got = h.callerText(units.data(), static_cast<uint32_t>(units.size()), national);
            ASSERT_NE(nullptr, got);
            EXPECT_EQ(byTranscoder(units), std::string(got));
            std::free(got);
        }
    }
    // Another declared encoding and the national (data-map) form keep
    // their own conversions.
    const std::string latin = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>";
    xd_parse_info head{};
    XmlDomHandlers l(latin.data(), static_cast<int32_t>(latin.size()), &head, nullptr, 0);
    EXPECT_FALSE(l.utf8Text());
    char *e = l.callerText(u"\u00e9", 1, 0);
    // In ISO-8859-1 this character is the single byte E9; the UTF-8 path would have given C3 A9.
    EXPECT_STREQ("\xE9", e);
    std::free(e);
    const std::u16string national = u"<a/>";
    // The handler takes its length in bytes, so the four units are passed as 8.
    XmlDomHandlers n(reinterpret_cast<const char *>(national.data()),
                     static_cast<int32_t>(national.size() * 2), &head, nullptr,
                     XD_PARSE_NATIONAL);
    EXPECT_FALSE(n.utf8Text());
}

} // namespace
