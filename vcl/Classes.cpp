/*
 * Keeps the ownership tree of components and ends the chain of property and event lookups. A
 * constructor adds the component to its owner's list and the destructor takes it out again, so
 * either side may be destroyed first.
 */
#include "vcl/Classes.h"

#include <algorithm>

#include "vcl/Exceptions.h"

namespace vcl {

TComponent::TComponent(TComponent* owner) : owner_(owner)
{
    if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (owner_) owner_->Remove(this);
}

TComponent* TComponent::FindComponent(const std::string& name) const
{
    for (TComponent* c : components_)
        if (c->name_ == name) return c;
    return nullptr;
}

void TComponent::SetProperty(const std::string& name, const DfmValue&)
{
    throw Exception("Form description: " + name_ + " has no property " + name);
}

void TComponent::SetEvent(const std::string& name, const std::any&)
{
    throw Exception("Form description: " + name_ + " has no event " + name);
}

void TComponent::ThrowUnfittingHandler(const std::string& name)
{
    throw Exception("Form description: the handler of " + name + " does not fit the event");
}

// Each deleted component removes itself from the list through Remove, which is what ends the loop.
// A second call finds the list empty and does nothing.
void TComponent::DestroyComponents()
{
    while (!components_.empty()) delete components_.back();
}

void TComponent::Remove(TComponent* component)
{
    components_.erase(std::remove(components_.begin(), components_.end(), component), components_.end());
}

} // namespace vcl
