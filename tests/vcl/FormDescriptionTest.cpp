/*
 * Feeds small text descriptions to vcl::ParseFormDescription and checks the tree that comes back
 * or the error it raises. One text holds values of each kind tested and children two levels deep,
 * a table of broken texts checks the wording of the error, and a last text parses but holds values
 * that the typed readers such as Int() and Bool() refuse. So errors come from two places: the
 * parser for bad text, the value itself for a wrong kind.
 */
#include <gtest/gtest.h>

#include "vcl/Exceptions.h"
#include "vcl/FormDescription.h"

namespace {

TEST(FormDescription, ReadsNestedObjectsWithEveryKindOfValue)
{
    const vcl::DfmObject root = vcl::ParseFormDescription(R"(object MainForm: TMainForm
  Left = -30
  Caption = 'It''s'#39's' +
    ' joined'
  Options = [ofHideReadOnly, ofEnableSizing]
  Empty = []
  Panels = <
    item
      Width = 200
    end
    item
      Width = 100
      Text = 'b'
    end>
  Visible = False
  OnClick = FormClick
  object Panel1: TPanel
    object btnFile: TSpeedButton
      Caption = '&File'
    end
  end
end
)");
    EXPECT_EQ(root.name, "MainForm");
    EXPECT_EQ(root.className, "TMainForm");
    // Properties keep the order of the text, so they are checked by position. The nested Panel1 is
    // not among the seven; it goes to children. ASSERT stops the test here, before an index could
    // run past the end.
    ASSERT_EQ(root.properties.size(), 7u);
    EXPECT_EQ(root.properties[0].second.Int(), -30);
    // A doubled quote stands for one quote, #39 adds the character with code 39, another quote,
    // and + carries the string over the line break.
    EXPECT_EQ(root.properties[1].second.Str(), "It's's joined");
    EXPECT_EQ(root.properties[2].second.set, (std::vector<std::string>{"ofHideReadOnly", "ofEnableSizing"}));
    EXPECT_TRUE(root.properties[3].second.set.empty());
    const vcl::DfmValue& panels = root.properties[4].second;
    ASSERT_EQ(panels.items.size(), 2u);
    EXPECT_EQ(panels.items[1][1].second.Str(), "b");
    EXPECT_FALSE(root.properties[5].second.Bool());
    EXPECT_EQ(root.properties[6].second.Identifier(), "FormClick");
    ASSERT_EQ(root.children.size(), 1u);
    ASSERT_EQ(root.children[0].children.size(), 1u);
    EXPECT_EQ(root.children[0].children[0].name, "btnFile");
    EXPECT_EQ(root.children[0].children[0].properties[0].second.Str(), "&File");
}

TEST(FormDescription, FaultsNameTheirLine)
{
    struct Case {
        const char* text;
        const char* fault;
    } cases[] = {
        {"object A: TForm\n  Left = ]\nend\n", "line 2"},
        {"object A: TForm\n  Caption = 'open\nend\n", "line 2"},
        {"object A: TForm\n  Left = 1\n", "'end' is missing"},
        {"object A TForm\nend\n", "':' is expected"},
        {"object A: TForm\nend\nobject B: TForm\nend\n", "text after the last end"},
        // A character code too long for any number is a fault of the text, not of the reader.
        {"object A: TForm\n  Caption = #99999999999999999999\nend\n", "line 2"},
    };
    for (const Case& c : cases) {
        try {
            vcl::ParseFormDescription(c.text);
            ADD_FAILURE() << c.text;
        } catch (const vcl::Exception& error) {
            // Only part of the message is compared, so the rest of its wording may change freely.
            EXPECT_NE(error.Message().find(c.fault), std::string::npos) << error.Message();
        }
    }
}

TEST(FormDescription, ValuesOfTheWrongKindRaise)
{
    // Y is beyond 32 bits, yet the text parses; the range is checked when Int() asks for the
    // value.
    const vcl::DfmObject root = vcl::ParseFormDescription("object A: TForm\n  X = 'text'\n  Y = 99999999999\nend\n");
    EXPECT_THROW(root.properties[0].second.Int(), vcl::Exception);
    EXPECT_THROW(root.properties[0].second.Bool(), vcl::Exception);
    EXPECT_THROW(root.properties[1].second.Int(), vcl::Exception);
}

} // namespace
