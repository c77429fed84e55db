/*
 * Checks how text becomes a 32-bit whole number through three readers: TryStrToInt gives an empty
 * optional for text it refuses, StrToIntDef a fallback, and StrToInt raises EConvertError. One
 * table of texts runs through the first two, and a separate test covers the third.
 */
#include <gtest/gtest.h>

#include "vcl/Exceptions.h"
#include "vcl/IntText.h"

namespace {

struct ReadCase {
    const char* text;
    std::optional<int32_t> value;
};

// GoogleTest finds this by its name and argument type and uses it to show the parameter as its
// text.
void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << "'" << c.text << "'";
}

class WholeNumberText : public testing::TestWithParam<ReadCase> {};

TEST_P(WholeNumberText, ReadsOrRefuses)
{
    const ReadCase& c = GetParam();
    EXPECT_EQ(vcl::TryStrToInt(c.text), c.value) << "text '" << c.text << "'";
    // No row expects 5000, so a fallback can't pass for a number that was read.
    EXPECT_EQ(vcl::StrToIntDef(c.text, 5000), c.value.value_or(5000));
}

// Hexadecimal fills all 32 bits, so $FFFFFFFF reads as -1, while decimal must fit the signed
// range: 2147483648 is refused. Spaces may lead but not trail, and a sign does not go with $.
INSTANTIATE_TEST_SUITE_P(Cases, WholeNumberText,
    testing::Values(ReadCase{"3000", 3000}, ReadCase{"   3000", 3000}, ReadCase{"+7", 7}, ReadCase{"-1000", -1000},
        ReadCase{"0", 0}, ReadCase{"$BB8", 3000}, ReadCase{"0xBB8", 3000}, ReadCase{"0Xbb8", 3000},
        ReadCase{"xBB8", 3000}, ReadCase{"XbB8", 3000}, ReadCase{"  $FFFFFFFF", -1}, ReadCase{"$80000000", INT32_MIN},
        ReadCase{"2147483647", INT32_MAX}, ReadCase{"-2147483648", INT32_MIN},
        // what does not read
        ReadCase{"", std::nullopt}, ReadCase{"   ", std::nullopt}, ReadCase{"3000 ", std::nullopt},
        ReadCase{"30 00", std::nullopt}, ReadCase{"3000abc", std::nullopt}, ReadCase{"\t3000", std::nullopt},
        ReadCase{"2147483648", std::nullopt}, ReadCase{"-2147483649", std::nullopt},
        ReadCase{"4294966296", std::nullopt}, ReadCase{"$100000000", std::nullopt}, ReadCase{"-$10", std::nullopt},
        ReadCase{"$-10", std::nullopt}, ReadCase{"$", std::nullopt}, ReadCase{"0x", std::nullopt},
        ReadCase{"-", std::nullopt}, ReadCase{"+-1", std::nullopt}, ReadCase{"1.5", std::nullopt},
        ReadCase{"word", std::nullopt}));

TEST(WholeNumberText, StrictFormNamesTheText)
{
    EXPECT_EQ(vcl::StrToInt("  42"), 42);
    for (const std::string text : {"ABC", "", "12 "}) {
        try {
            vcl::StrToInt(text);
            ADD_FAILURE() << "'" << text << "' read";
        } catch (const vcl::EConvertError& error) {
            // The message quotes the text unchanged, with its trailing space, or as '' when it is
            // empty.
            EXPECT_EQ(error.Message(), "'" + text + "' is not a valid integer value");
        }
    }
}

} // namespace
