/*
 * Checks the conversion of null-terminated UTF-16 to UTF-8 through one table of inputs, in which
 * null and malformed input both give an empty string.
 */
#include "runner/runner_utils.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8FromUtf16, convertsByteForByteWithoutTheTerminatingNullAndGivesEmptyForInvalidInput)
{
    struct Case
    {
        const char *name;
        const wchar_t *utf16;
        std::string utf8;
    };
    // The pair d83d de00 is one code point and becomes the four bytes f0 9f 98 80. Half a pair
    // empties the whole result, not only its own place.
    const Case cases[] = {
        { "null", nullptr, "" },
        { "empty", L"", "" },
        { "ASCII", L"Velmora", "Velmora" },
        { "Cyrillic", L"\u0430\u043b\u0438\u0441\u0430", "\xd0\xb0\xd0\xbb\xd0\xb8\xd1\x81\xd0\xb0" },
        { "emoji outside the BMP", L"a\xd83d\xde00z", "a\xf0\x9f\x98\x80z" },
        { "lone high surrogate", L"a\xd83dz", "" },
        { "lone low surrogate", L"\xde00", "" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(utf8FromUtf16(c.utf16), c.utf8) << c.name;
    }
}

} // namespace
