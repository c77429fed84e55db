/*
 * Keeps the ownership tree of components: a constructor enters the component in its owner's list,
 * and the destructor destroys what it owns before leaving that list.
 */
#include "vcl/Classes.h"

#include <algorithm>

#include "vcl/Published.h"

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

const TPublished& TComponent::Published() const
{
    static const TPublished root;
    return root;
}

// The deleted component's destructor calls Remove on this owner, which shortens the list and so
// ends the loop.
void TComponent::DestroyComponents()
{
    while (!components_.empty()) delete components_.back();
}

void TComponent::Remove(TComponent* component)
{
    components_.erase(std::remove(components_.begin(), components_.end(), component), components_.end());
}

} // namespace vcl
