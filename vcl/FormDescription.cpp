/*
 * Reads a form's text in one pass by recursive descent and returns it as a tree of DfmObject.
 * ParseObject calls itself for nested objects, and ParseValue turns what follows an equals sign
 * into a DfmValue whose kind follows from its first character. They all advance one shared
 * position, never step back, and stop at the first fault by throwing. The checked getters of
 * DfmValue come later, when whoever applies a property asks for the type it needs.
 */
#include "vcl/FormDescription.h"

#include "platform/Ascii.h"
#include "vcl/Exceptions.h"

namespace vcl {

DfmValue::DfmValue() = default;
DfmValue::DfmValue(const DfmValue&) = default;
DfmValue::DfmValue(DfmValue&&) noexcept = default;
DfmValue& DfmValue::operator=(const DfmValue&) = default;
DfmValue& DfmValue::operator=(DfmValue&&) noexcept = default;
DfmValue::~DfmValue() = default;

namespace {

// Names are ASCII letters, digits and underscores, whatever the locale.
bool IsNameChar(char c)
{
    return platform::IsAsciiLetter(c) || platform::IsAsciiDigit(c) || c == '_';
}

class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    DfmObject ParseRoot()
    {
        SkipSpace();
        DfmObject root = ParseObject();
        SkipSpace();
        if (pos_ != text_.size()) Fail("text after the last end");
        return root;
    }

private:
    // The line given is where reading stands after skipped space: an equals sign missing at the
    // end of a line is reported for the line of the next token.
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw Exception("Form description, line " + std::to_string(line_) + ": " + what);
    }

    // The only place that steps over a newline, which keeps line_ right: a comment stops in front
    // of its newline so that the next round counts it.
    void SkipSpace()
    {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') ++line_;
            if (c == '\n' || c == ' ' || c == '\t' || c == '\r') ++pos_;
            else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else break;
        }
    }

    bool AtIdentStart() const
    {
        return pos_ < text_.size() && (platform::IsAsciiLetter(text_[pos_]) || text_[pos_] == '_');
    }

    // Dots are taken after the first character, so a dotted name such as Font.Color is read as
    // one.
    std::string Ident()
    {
        SkipSpace();
        if (!AtIdentStart()) Fail("a name is expected");
        const size_t start = pos_;
        while (pos_ < text_.size() && (IsNameChar(text_[pos_]) || text_[pos_] == '.')) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    void Expect(char c)
    {
        SkipSpace();
        if (pos_ >= text_.size() || text_[pos_] != c) Fail(std::string("'") + c + "' is expected");
        ++pos_;
    }

    // Leaves the word unread; the caller takes it with Ident. The word must end there, so
    // "endpoint" does not count as "end".
    bool PeekWord(const char* word)
    {
        SkipSpace();
        const std::string w(word);
        if (text_.compare(pos_, w.size(), w) != 0) return false;
        const size_t end = pos_ + w.size();
        return end == text_.size() || !IsNameChar(text_[end]);
    }

    DfmObject ParseObject()
    {
        if (Ident() != "object") Fail("'object' is expected");
        DfmObject object;
        object.line = line_;
        object.name = Ident();
        Expect(':');
        object.className = Ident();
        for (;;) {
            // Both keywords would also pass as property names, so they are tested before a name is
            // read.
            if (PeekWord("end")) {
                Ident();
                return object;
            }
            if (PeekWord("object")) {
                object.children.push_back(ParseObject());
                continue;
            }
            // Tested before Ident, which would otherwise complain about a missing name instead of
            // the missing end.
            if (pos_ >= text_.size()) Fail("'end' is missing");
            std::string name = Ident();
            Expect('=');
            object.properties.emplace_back(std::move(name), ParseValue());
        }
    }

    DfmValue ParseValue()
    {
        SkipSpace();
        if (pos_ >= text_.size()) Fail("a value is expected");
        const char c = text_[pos_];
        DfmValue value;
        if (c == '\'' || c == '#') {
            value.kind = DfmValue::Kind::String;
            value.text = ParseString();
        } else if (c == '-' || platform::IsAsciiDigit(c)) {
            value.kind = DfmValue::Kind::Integer;
            // Steps over the minus sign or the first digit. A lone minus, or a number beyond 64
            // bits, makes stoll throw and so ends in Fail.
            const size_t start = pos_++;
            while (pos_ < text_.size() && platform::IsAsciiDigit(text_[pos_])) ++pos_;
            try {
                value.integer = std::stoll(text_.substr(start, pos_ - start));
            } catch (const std::exception&) {
                Fail("a number is expected");
            }
        } else if (c == '[') {
            ++pos_;
            value.kind = DfmValue::Kind::Set;
            SkipSpace();
            // Stops at the end of the text too, where Expect then reports the missing bracket. An
            // empty pair of brackets gives an empty set.
            while (pos_ < text_.size() && text_[pos_] != ']') {
                value.set.push_back(Ident());
                SkipSpace();
                if (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
                SkipSpace();
            }
            Expect(']');
        } else if (c == '<') {
            ++pos_;
            value.kind = DfmValue::Kind::Items;
            // Space is skipped before each test, so an empty list may hold blanks or line breaks.
            // At the end of the text the loop is entered and Ident fails.
            while (!(SkipSpace(), pos_ < text_.size() && text_[pos_] == '>')) {
                if (Ident() != "item") Fail("'item' is expected");
                std::vector<std::pair<std::string, DfmValue>> item;
                while (!PeekWord("end")) {
                    std::string name = Ident();
                    Expect('=');
                    item.emplace_back(std::move(name), ParseValue());
                }
                Ident();
                value.items.push_back(std::move(item));
            }
            Expect('>');
        } else if (AtIdentStart()) {
            value.kind = DfmValue::Kind::Ident;
            value.text = Ident();
        } else {
            Fail("a value is expected");
        }
        return value;
    }

    // 'quoted' pieces ('' inside stands for one quote) and #NN character codes, joined with +
    // across lines.
    std::string ParseString()
    {
        // For example 'It''s'#33 gives It's! as one text. Pieces that touch need no plus sign;
        // across a space or a line break one must join them, and another piece must follow it.
        std::string result;
        for (;;) {
            SkipSpace();
            bool any = false;
            while (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) {
                any = true;
                if (text_[pos_] == '#') {
                    const size_t start = ++pos_;
                    while (pos_ < text_.size() && platform::IsAsciiDigit(text_[pos_])) ++pos_;
                    if (start == pos_ || pos_ - start > 9) Fail("a character code is expected"); // stoi's range
                    result += static_cast<char>(std::stoi(text_.substr(start, pos_ - start)));
                    continue;
                }
                ++pos_;
                for (;;) {
                    // A quoted piece has to close on its own line; a longer text goes on in a new
                    // piece after a plus sign.
                    if (pos_ >= text_.size() || text_[pos_] == '\n') Fail("the text is not closed");
                    if (text_[pos_] == '\'') {
                        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                            result += '\'';
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    result += text_[pos_++];
                }
            }
            if (!any) Fail("a text is expected");
            SkipSpace();
            if (pos_ < text_.size() && text_[pos_] == '+') {
                ++pos_;
                continue;
            }
            return result;
        }
    }

    // Not a copy: the text must outlive the parser, as it does in ParseFormDescription, where the
    // parser is a temporary.
    const std::string& text_;
    size_t pos_ = 0;
    int line_ = 1;
};

[[noreturn]] void WrongValue(const char* expected)
{
    // A DfmValue does not keep the line it came from, so this message cannot name one.
    throw Exception(std::string("Form description: ") + expected + " is expected");
}

} // namespace

bool DfmValue::Bool() const
{
    if (kind == Kind::Ident && text == "True") return true;
    if (kind == Kind::Ident && text == "False") return false;
    WrongValue("True or False");
}

int DfmValue::Int() const
{
    // ParseValue keeps 64 bits, so 3000000000 is read as an Integer there and refused only here.
    if (kind != Kind::Integer || integer < INT32_MIN || integer > INT32_MAX) WrongValue("a whole number");
    return static_cast<int>(integer);
}

const std::string& DfmValue::Str() const
{
    if (kind != Kind::String) WrongValue("a text");
    return text;
}

const std::string& DfmValue::Identifier() const
{
    // Quotes make the difference: 'True' in quotes is a String and raises here, while a bare True
    // passes.
    if (kind != Kind::Ident) WrongValue("a name");
    return text;
}

DfmObject ParseFormDescription(const std::string& text)
{
    return Parser(text).ParseRoot();
}

} // namespace vcl
