// The roots of the window classes: objects that can send events and errors,
// and named components.
#pragma once

#include <functional>
#include <string>

// Anything that can be the sender of an event or of an error report.
class TObject {
public:
    virtual ~TObject() = default;
    virtual char const* class_name() const = 0;
};

// An object with a name, owned by another component that destroys it.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner)
        : m_owner(owner)
    {
    }

    TComponent* owner() const { return m_owner; }
    std::string const& name() const { return m_name; }
    void set_name(std::string name) { m_name = std::move(name); }

private:
    TComponent* m_owner { nullptr };
    std::string m_name;
};

// An event handler; the sender is the object that raised the event.
using TNotifyEvent = std::function<void(TObject* sender)>;
