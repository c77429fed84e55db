#pragma once
// An ordered list of texts, as list controls hold them.
#include <functional>
#include <string>
#include <vector>

namespace vcl {

class TStrings {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    // Raises EListError "List index out of bounds (%d)" outside 0 .. Count-1.
    const std::string& operator[](int index) const;
    void Add(std::string text);
    void Delete(int index);
    void Clear();
    void Assign(std::vector<std::string> items);
    // Appends items after the last entry, as one change.
    void AddStrings(std::vector<std::string>&& items);
    int IndexOf(const std::string& text) const; // exact comparison, from the first entry; -1 when absent
    const std::vector<std::string>& Items() const { return items_; }

    // Told after every change (the list control redraws).
    std::function<void()> OnChange;

private:
    void Changed();
    void Check(int index) const;

    std::vector<std::string> items_;
};

} // namespace vcl
