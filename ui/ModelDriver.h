#pragma once
// The front panel's bridge to state variables of the object model: a table linking a
// user-interface state-variable key to one state variable of one processing object and a
// callback for its value, and a list of user-interface listeners. The panel defines no
// links yet, so the link operations record nothing.
#include "framework/core/ZynValue.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>

namespace Vorn {
class GlobalAddress;
class Node;
class SVBase;
class ZynObject;
}

class ListenerList;

class ModelDriver {
public:
    // The user interface's processing objects and state variables: none are defined.
    enum Objects : int { NoObject = 0 };
    enum Svs : int { NoSv = 0 };

    using Callback = std::function<void(const Vorn::ZynValue&)>;

    struct SvLink {
        Vorn::ZynObject* object = nullptr;
        std::uint16_t svId = 0;
        Callback callback;
    };

    class IListener {
    public:
        virtual ~IListener() {}
    };

    explicit ModelDriver(Vorn::Node* node);
    virtual ~ModelDriver();
    ModelDriver(const ModelDriver&) = delete;
    ModelDriver& operator=(const ModelDriver&) = delete;

    void Link(Objects object, Svs sv, Callback callback);
    void LinkFloatSv(Objects object, Svs sv);
    void LinkBoolSv(Objects object, Svs sv);

    void AddListener(IListener* listener);
    void RemoveListener(IListener* listener);

    // A change of a state variable: the first link naming the object and the variable
    // gets the value, when it has a callback.
    virtual void onSvChange(Vorn::ZynObject& object, Vorn::SVBase& sv, bool flag, const Vorn::GlobalAddress& source);

    ListenerList const& Listeners() const { return *listeners; }

protected:
    std::map<Svs, SvLink> links;

private:
    ListenerList* listeners;
};

class ListenerList : public ModelDriver::IListener {
public:
    // Appends; the same listener may be listed more than once.
    void AddListener(ModelDriver::IListener* listener) { listeners.push_back(listener); }
    // Removes the first entry equal to the listener, if any.
    void RemoveListener(ModelDriver::IListener* listener);

    std::list<ModelDriver::IListener*> listeners;
};
