/*
 * Checks the UTF-8 helpers against a slow decoder kept here as the yardstick. One test joins
 * pseudo-random pieces, damages some texts, and asks isValidUtf8 and every form from
 * utf8Validators for the decoder's verdict. The other test covers comparison in UTF-16 order and
 * the conversion to Latin-1 and back.
 */
#include "db/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// RFC 3629 by the book, one code point at a time.
bool referenceValid(const std::string &text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last byte needed sits at i + extra, so that index must lie inside the text. E2 82 at
        // the end of a text gives 0 + 2 >= 2 and is refused before any byte past the end is read.
        if (i + static_cast<std::size_t>(extra) >= text.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest code point that needs this length. C0 AF decodes to 0x2F, below 0x80, so it
        // is an overlong form and invalid.
        const std::uint32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

TEST(Utf8, AgreesWithTheDefinitionOnMixedText)
{
    const std::vector<std::string> pieces
        = { "a", " ", "text ", "привет", "é", "€", "👍", "\xED\x9F\xBF", "\xF4\x8F\xBF\xBF", "\xEF\xBF\xBF" };
    const std::vector<std::string> damage = { "\x80", "\xC0\xAF", "\xC1\xBF", "\xE0\x80\xAF", "\xED\xA0\x80",
        "\xF4\x90\x80\x80", "\xF5", "\xFF", "\xD0", "\xE2\x82", "\xF0\x9F\x91" };
    const auto validators = detail::utf8Validators();
    // The fixed seed repeats the same texts on every run, so the round number in a failure is
    // enough to find its text again.
    std::mt19937 random(99);
    int invalid = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const std::size_t length = random() % 120; // several 32-byte blocks, and a tail
        while (text.size() < length)
            text += pieces[random() % pieces.size()];
        // Odd rounds get the damage. It goes in at any byte offset, so it can also split a
        // character of the text.
        if (round % 2) {
            const std::string &bad = damage[random() % damage.size()];
            text.insert(random() % (text.size() + 1), bad);
        }
        if (round % 7 == 0 && !text.empty())
            text.resize(random() % text.size()); // cuts may split a character
        const bool expected = referenceValid(text);
        invalid += expected ? 0 : 1;
        ASSERT_EQ(detail::isValidUtf8(text), expected) << "round " << round;
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
        for (std::size_t v = 0; v < validators.size(); ++v)
            ASSERT_EQ(validators[v](bytes, text.size()), expected) << "round " << round << ", form " << v;
    }
    // Guards the test itself: if the damage stopped working, agreement on valid texts alone would
    // prove little.
    EXPECT_GT(invalid, 5000);
}

TEST(Utf8, Utf16OrderOfCodePoints)
{
    EXPECT_EQ(detail::compareUtf16("abc", "abc"), 0);
    EXPECT_LT(detail::compareUtf16("", "a"), 0);
    EXPECT_GT(detail::compareUtf16("\xEF\xBF\xBF", "\xF0\x90\x80\x80"), 0); // UTF-16: FFFF > D800
    EXPECT_LT(detail::compareUtf16("\xED\x9F\xBF", "\xF0\x90\x80\x80"), 0); // U+D7FF < D800
    std::string latin;
    ASSERT_TRUE(detail::utf8ToLatin1("Zoë", latin));
    EXPECT_EQ(latin, "Zo\xEB");
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(latin.data());
    EXPECT_EQ(detail::latin1ToUtf8(bytes, latin.size()), "Zoë");
    EXPECT_FALSE(detail::utf8ToLatin1("€", latin));
}

} // namespace
