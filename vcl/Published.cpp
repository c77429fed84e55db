/*
 * Applies one named line of a form description by walking from the class's own table along base_
 * to the root, stopping at the first row with the name.
 */
#include "vcl/Published.h"

#include "vcl/Exceptions.h"

namespace vcl {

void TPublished::SetProperty(TComponent& component, const std::string& name, const DfmValue& value) const
{
    for (const TPublished* table = this; table; table = table->base_) {
        const auto row = table->properties_.find(name);
        if (row == table->properties_.end()) continue;
        row->second(component, value);
        return;
    }
    throw Exception("Form description: " + component.Name() + " has no property " + name);
}

void TPublished::SetEvent(TComponent& component, const std::string& name, const std::any& handler) const
{
    for (const TPublished* table = this; table; table = table->base_) {
        const auto row = table->events_.find(name);
        if (row == table->events_.end()) continue;
        // The nearest row decides alone: a handler that does not fit it throws here, even if a
        // base's table has a row of the same name.
        if (!row->second(component, handler))
            throw Exception("Form description: the handler of " + name + " does not fit the event");
        return;
    }
    throw Exception("Form description: " + component.Name() + " has no event " + name);
}

} // namespace vcl
