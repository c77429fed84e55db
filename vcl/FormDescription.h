#pragma once
// Form descriptions: the nested `object Name: TClass ... end` text that says which controls a form
// has, their settings and which handler each event runs.
#include <map>
#include <string>
#include <vector>

namespace vcl {

struct DfmValue {
    enum class Kind { Integer, String, Ident, Set, Items };
    Kind kind = Kind::Integer;
    long long integer = 0;
    std::string text; // String and Ident
    std::vector<std::string> set; // Set: the identifiers between [ ]
    std::vector<std::vector<std::pair<std::string, DfmValue>>> items; // Items: each <item ... end>

    // Defined where DfmValue is complete: the items hold values of its own type.
    DfmValue();
    DfmValue(const DfmValue&);
    DfmValue(DfmValue&&) noexcept;
    DfmValue& operator=(const DfmValue&);
    DfmValue& operator=(DfmValue&&) noexcept;
    ~DfmValue();

    bool Bool() const; // True or False; raises on anything else
    int Int() const; // an Integer within 32 bits; raises on anything else
    const std::string& Str() const; // a String; raises on anything else
    const std::string& Identifier() const;
};

struct DfmObject {
    std::string name;
    std::string className;
    std::vector<std::pair<std::string, DfmValue>> properties; // in the order written
    std::vector<DfmObject> children;
    int line = 0;
};

// Parses a description; raises Exception naming the line of the first fault.
DfmObject ParseFormDescription(const std::string& text);

} // namespace vcl
