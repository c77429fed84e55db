#pragma once
#include <string>

namespace vcl {

class TComponent;

// Creates a component of a class that form descriptions may name; null for an unknown class.
TComponent* CreateComponentOfClass(const std::string& className, TComponent* owner);

} // namespace vcl
