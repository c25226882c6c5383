#pragma once
// A console's path: the stack of elements from a root (the devices the console reaches, or
// one device's virtual devices) down to the element a command acts on. Each element kind
// knows how to find a child by the text of a segment, how to list its children with a value
// text each, how to copy itself into another path, and, for the kinds that hold a value, how
// to read, set, bump, subscribe to and lock it.
#include "framework/core/Address.h"
#include "framework/core/DAParameterIndex.h"
#include "framework/core/ZynString.h"

#include <memory>
#include <vector>

namespace Vorn {

class Console;
class ConsolePath;
class ConsoleString;
class ZynInterface;

// The views of a state variable's value.
enum SvValueType : int {
    SV_VALUE = 0,
    SV_STRING = 1,
    SV_FLOAT = 2,
    SV_PERCENT = 3,
    SV_REAL = 4,
    SV_ALL = 5,
    SV_MIN = 6,
    SV_MAX = 7,
    SV_ENABLED = 8,
    SV_STEP = 9,
    SV_TYPE = 10,
    SV_SENSOR = 11,
    ALL_SVS_VALUE = 12,
    ALL_SVS_STRING = 13,
    ALL_SVS_FLOAT = 14,
    ALL_SVS_PERCENT = 15,
    ALL_SVS_REAL = 16,
    ALL_SVS_ALL = 17,
};

// The path word of a view ("" for views 0 and 12).
const char* valueTypeWord(SvValueType type);

class ConsolePathElement {
public:
    ConsolePathElement() = default;
    ConsolePathElement(const ConsolePathElement&) = default;
    virtual ~ConsolePathElement() = default;

    virtual std::unique_ptr<ConsolePathElement> clone() const = 0;
    // Appends a copy of this element to another path, below its last element.
    void addToPath(ConsolePath& target) const;
    const ZynString& getName() const { return name; }

    virtual void getValue(const ZynString& path, bool async, ZynString& out, const ZynString& format);
    // True when the interpreter appends the new value to its reply.
    virtual bool setValue(const ZynString& value);
    virtual void setr(const ZynString& path);
    virtual bool bumpValue(const ZynString& amount);
    virtual void subscribe(const ZynString& path, bool throttled, const ZynString& format);
    virtual void unsubscribe(const ZynString& path);
    virtual bool lock(const ZynString& path);
    virtual void unlock(const ZynString& path);
    // Appends the child that the segment names, or throws ConsoleException.
    virtual void getChild(const ConsoleString& segment, ConsolePath& path);
    // One name and one value per child; ".." first when the element has a parent.
    virtual void listChildren(std::vector<ZynString>& names, std::vector<ZynString>& values);

    ConsolePathElement* parent = nullptr;
    Console* console = nullptr;
    unsigned int deviceId = 0;
    ZynString name;

protected:
    ZynInterface& zynInterface();
    const GlobalAddress& requester();
    bool numbersMode() const;

public:
    // Enters a new child below the path's last element, with this element's device.
    void enter(ConsolePath& path, std::unique_ptr<ConsolePathElement> child);
};

class ConsolePath {
public:
    ConsolePath() = default;
    ConsolePath(const ConsolePath&) = delete;
    ConsolePath& operator=(const ConsolePath&) = delete;

    ConsolePath* init(Console* owner)
    {
        console = owner;
        return this;
    }
    Console* getConsole() const { return console; }

    // Empties the path and gives it its root.
    void setRoot(bool multiDevice, unsigned int ownDeviceId);
    void push(std::unique_ptr<ConsolePathElement> element);
    // Drops the last element unless only the root is left.
    void pop();
    void cutToRoot();
    void clear() { elements.clear(); }
    ConsolePathElement* last() const { return elements.empty() ? nullptr : elements.back().get(); }
    size_t size() const { return elements.size(); }
    ConsolePathElement* at(size_t index) const { return elements[index].get(); }
    // Appends copies of the other path's elements from position 1 on, behind this path's root.
    void copyFrom(const ConsolePath& other);

private:
    std::vector<std::unique_ptr<ConsolePathElement>> elements;
    Console* console = nullptr;
};

}
