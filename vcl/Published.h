#pragma once
// What a form description may set on a class: its properties and events by name. Each class with
// names of its own has one table, which refers to its base class's; a name is looked for in the
// class's own table first, so a derived class's row wins over its base's.
#include <any>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>

#include "vcl/Classes.h"

namespace vcl {

struct DfmValue;

class TPublished {
public:
    // Applies a description's value to a T; written as a captureless lambda.
    template <class T>
    struct Property {
        const char* name;
        void (*apply)(T& component, const DfmValue& value);
    };

    // Stores a description's handler in an event member of T; the member decides the shape that
    // the handler must have.
    template <class T>
    struct Event {
        template <class Handler>
        Event(const char* name, Handler T::*member)
            : name(name), bind([member](TComponent& component, const std::any& handler) {
                  const Handler* typed = std::any_cast<Handler>(&handler);
                  if (typed) As<T>(component).*member = *typed;
                  return typed != nullptr;
              })
        {}
        const char* name;
        std::function<bool(TComponent&, const std::any&)> bind; // false: the handler does not fit
    };

    // The root table, which knows no name.
    TPublished() = default;

    // The table of class T, in front of base, the table of T's base class.
    template <class T>
    static TPublished Of(
        const TPublished& base, std::initializer_list<Property<T>> properties, std::initializer_list<Event<T>> events)
    {
        TPublished table;
        table.base_ = &base;
        for (const Property<T>& row : properties)
            table.properties_.emplace(
                row.name, [apply = row.apply](TComponent& c, const DfmValue& value) { apply(As<T>(c), value); });
        for (const Event<T>& row : events) table.events_.emplace(row.name, row.bind);
        return table;
    }

    // Applies a description's line to component, an instance of this table's class. A name that no
    // table down to the root knows, and a handler of another shape than its event, are the
    // description's errors.
    void SetProperty(TComponent& component, const std::string& name, const DfmValue& value) const;
    void SetEvent(TComponent& component, const std::string& name, const std::any& handler) const;

private:
    template <class T>
    static T& As(TComponent& component)
    {
        return dynamic_cast<T&>(component);
    }

    const TPublished* base_ = nullptr;
    std::map<std::string, std::function<void(TComponent&, const DfmValue&)>> properties_;
    std::map<std::string, std::function<bool(TComponent&, const std::any&)>> events_;
};

} // namespace vcl
