#include "vcl/ExtDlgs.h"

#include "vcl/Exceptions.h"
#include "vcl/FormDescription.h"

namespace vcl {

namespace {

std::vector<std::string> SplitBars(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        parts.push_back(text.substr(start, bar - start));
        if (bar == std::string::npos) return parts;
        start = bar + 1;
    }
}

TOpenOption OptionFromName(const std::string& name)
{
    if (name == "ofHideReadOnly") return TOpenOption::ofHideReadOnly;
    if (name == "ofPathMustExist") return TOpenOption::ofPathMustExist;
    if (name == "ofFileMustExist") return TOpenOption::ofFileMustExist;
    if (name == "ofEnableSizing") return TOpenOption::ofEnableSizing;
    throw Exception("Form description: unknown dialog option " + name);
}

} // namespace

void TOpenPictureDialog::SetProperty(const std::string& name, const DfmValue& value)
{
    if (name == "Filter") {
        const std::vector<std::string> parts = SplitBars(value.Str());
        if (parts.size() % 2 != 0) throw Exception("Form description: a filter needs pairs of label and patterns");
        filter_.clear();
        for (size_t i = 0; i < parts.size(); i += 2) filter_.emplace_back(parts[i], parts[i + 1]);
    } else if (name == "Options") {
        options_.clear();
        for (const std::string& o : value.set) options_.push_back(OptionFromName(o));
    } else if (name == "FilterIndex") {
        filterIndex_ = value.Int();
    } else if (name == "Title") {
        Title = value.Str();
    } else {
        TComponent::SetProperty(name, value);
    }
}

} // namespace vcl
