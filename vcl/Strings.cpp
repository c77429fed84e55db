/*
 * Keeps the entries in one vector and reports each change through Changed(), after the vector is
 * in its new state, so that OnChange reads the finished list. Clear and AddStrings stay silent
 * when they have nothing to do; Assign reports even an equal list.
 */
#include "vcl/Strings.h"

#include <algorithm>
#include <iterator>

#include "vcl/Exceptions.h"

namespace vcl {

void TStrings::Check(int index) const
{
    // With three entries, 0 to 2 pass; an empty list refuses every index.
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TStrings::operator[](int index) const
{
    Check(index);
    return items_[static_cast<size_t>(index)];
}

void TStrings::Add(std::string text)
{
    items_.push_back(std::move(text));
    Changed();
}

void TStrings::Delete(int index)
{
    Check(index);
    items_.erase(items_.begin() + index);
    Changed();
}

void TStrings::Clear()
{
    if (items_.empty()) return;
    items_.clear();
    Changed();
}

void TStrings::Assign(std::vector<std::string> items)
{
    items_ = std::move(items);
    Changed();
}

void TStrings::AddStrings(std::vector<std::string>&& items)
{
    if (items.empty()) return;
    // An empty list takes over the whole vector instead of moving text by text.
    if (items_.empty()) items_ = std::move(items);
    else items_.insert(items_.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    Changed();
}

int TStrings::IndexOf(const std::string& text) const
{
    const auto it = std::find(items_.begin(), items_.end(), text);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TStrings::Changed()
{
    if (OnChange) OnChange();
}

} // namespace vcl
