#pragma once
// The basic types of the component layer: objects, components with owners and names, and the
// shapes of the events that handlers receive.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vcl {

class TPublished;
using Word = unsigned short;

class TObject {
public:
    virtual ~TObject() = default;
};

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

using TShiftState = unsigned;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TUDBtnType { btNext, btPrev };

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TUDClickEvent = std::function<void(TObject* Sender, TUDBtnType Button)>;

// A component is owned by another (its owner destroys it) and known by its name.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    const std::vector<TComponent*>& Components() const { return components_; }
    TComponent* FindComponent(const std::string& name) const;

    // What a form description may set on this class. A class with names of its own overrides this
    // with a table whose base is its base class's; this one, the root, knows none.
    virtual const TPublished& Published() const;
    // Runs once the whole description is loaded: references to other components resolve here.
    virtual void Loaded() {}

protected:
    // Destroys the owned components, the last created first.
    void DestroyComponents();

private:
    void Remove(TComponent* component);

    TComponent* owner_;
    std::string name_;
    std::vector<TComponent*> components_;
};

} // namespace vcl
