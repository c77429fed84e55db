// Builds a form's controls from its description.
#include "vcl/FormLoader.h"

#include <algorithm>
#include <set>
#include <string>

#include <QFontMetrics>

#include "vcl/ClassRegistry.h"
#include "vcl/Fonts.h"
#include "vcl/FormDescription.h"
#include "vcl/Forms.h"
#include "vcl/Published.h"

namespace vcl {

// Turns a parsed description into live controls on a form. Load applies the root's properties to
// the form, then Build descends through the children, creating each component, parenting it and
// handing its properties to Apply. Apply records in named_ which handlers were wired, so handlers
// can be checked only once the whole tree is built. Field binding, the Loaded calls, scaling and
// tab order follow in that sequence. Faults raise an Exception and leave what was built so far in
// place.
class FormLoader {
public:
    explicit FormLoader(TForm& form) : form_(form) {}

    void Load(const DfmObject& root)
    {
        form_.SetName(root.name);
        Apply(form_, root);
        for (const DfmObject& child : root.children) Build(child, &form_);
        // The check runs both ways: Apply rejects an event whose handler is not registered, and
        // this rejects a registered handler that no event uses.
        for (const auto& [name, handler] : form_.handlers_)
            if (!named_.contains(name)) throw Exception("Form description: no event names the handler " + name);
        for (const auto& [name, bind] : form_.fields_) {
            TComponent* component = form_.FindComponent(name);
            if (!component) throw Exception("Form description: " + name + " is missing");
            bind(component);
        }
        // Loaded waits until all properties are set, so their order in the description does not
        // matter: a TFileListBox reads its folder here with the Mask it was given.
        for (TComponent* component : form_.Components()) component->Loaded();
        Scale();
        OrderTabs(form_);
    }

private:
    void Build(const DfmObject& object, TWinControl* parent)
    {
        if (form_.FindComponent(object.name)) throw Exception("Form description: " + object.name + " is named twice");
        // The form is passed for nested objects too, while the parent follows the nesting.
        TComponent* component = CreateComponentOfClass(object.className, &form_);
        if (!component)
            throw Exception(
                "Form description, line " + std::to_string(object.line) + ": unknown class " + object.className);
        component->SetName(object.name);
        auto* control = dynamic_cast<TControl*>(component);
        if (control) control->SetParent(parent);
        Apply(*component, object);
        auto* container = dynamic_cast<TWinControl*>(component);
        for (const DfmObject& child : object.children) {
            if (!container) throw Exception("Form description: " + object.name + " cannot hold controls");
            Build(child, container);
        }
    }

    void Apply(TComponent& component, const DfmObject& object)
    {
        for (const auto& [name, value] : object.properties) {
            // The prefix alone decides, so a plain property whose name begins with "On" would be
            // taken for an event.
            if (name.starts_with("On")) {
                const auto handler = form_.handlers_.find(value.Identifier());
                if (handler == form_.handlers_.end())
                    throw Exception("Form description: there is no handler " + value.Identifier());
                component.Published().SetEvent(component, name, handler->second);
                named_.insert(handler->first);
            } else {
                component.Published().SetProperty(component, name, value);
            }
        }
    }

    // Places and sizes follow the font: a text height other than the designed one scales them.
    void Scale()
    {
        if (form_.designedTextHeight_ <= 0 || IsScalableStandIn(form_.Widget()->font())) return;
        const int actual = QFontMetrics(form_.Widget()->font()).height();
        if (actual == form_.designedTextHeight_) return;
        // With text 16 high on a form designed at 13, each direct child gets the ratio 16 to 13.
        for (TControl* control : form_.Controls()) control->ChangeScale(actual, form_.designedTextHeight_);
    }

    static void OrderTabs(TWinControl& container)
    {
        std::vector<TWinControl*> windowed;
        for (TControl* control : container.Controls())
            if (auto* w = dynamic_cast<TWinControl*>(control)) {
                windowed.push_back(w);
                OrderTabs(*w);
            }
        // Stable, so controls with equal TabOrder keep their order in Controls().
        std::stable_sort(windowed.begin(), windowed.end(),
            [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
        // Links neighbours in ascending order: A, B, C gives A to B, then B to C.
        for (size_t i = 1; i < windowed.size(); ++i)
            QWidget::setTabOrder(windowed[i - 1]->Widget(), windowed[i]->Widget());
    }

    TForm& form_;
    std::set<std::string> named_; // the handlers an event names
};

void LoadForm(TForm& form, const DfmObject& description)
{
    FormLoader(form).Load(description);
}

} // namespace vcl
