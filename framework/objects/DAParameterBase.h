#pragma once
// The untyped base of every device-abstraction parameter: identity, shape, flags, dirty
// bits, listeners and the stream form of its description.
#include "framework/core/DAParameterIndex.h"
#include "framework/core/ZynStream.h"
#include "framework/core/ZynValue.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Vorn {

class DAParameterBase;

class DAParameterListener {
public:
    virtual void onChange(DAParameterBase& parameter, const DAParameterIndex& index, bool changed) = 0;

protected:
    ~DAParameterListener() = default;
};

class DAParameterBase {
public:
    enum Flags : unsigned int {
        SENSOR = 0x01,
        OPTION = 0x02,
        EVENT = 0x04,
        SILENT = 0x08,
        IN_PORT = 0x10,
        OUT_PORT = 0x20,
    };

    // The largest element count a parameter takes (from a stream or from options), and
    // the most elements the parameters of one device abstraction hold together.
    static constexpr unsigned int MAX_ELEMENT_COUNT = 1u << 20;
    // The most bytes the elements of one parameter, or of all parameters of one device
    // abstraction together, may take (element count times element bytes).
    static constexpr unsigned long long MAX_ELEMENT_BYTES = 1ull << 25;
    // Throws VornException, naming `what`, when `elements` elements of `bytes` bytes in
    // all go beyond MAX_ELEMENT_COUNT or MAX_ELEMENT_BYTES.
    static void checkElementTotals(unsigned long long elements, unsigned long long bytes, const std::string& what);

    DAParameterBase();
    // A width or height of 0 becomes 1.
    DAParameterBase(unsigned int id, const ZynString& name, unsigned int flags, unsigned int portType,
                    unsigned int width, unsigned int height, const ZynString& widthOption,
                    const ZynString& heightOption);
    DAParameterBase(const DAParameterBase&) = default;
    virtual ~DAParameterBase();

    virtual void setSize(unsigned int width, unsigned int height) = 0;
    virtual bool setValueFromDouble(double value, const DAParameterIndex& index) = 0;
    virtual double getValueAsDouble(const DAParameterIndex& index) const = 0;
    virtual bool setValueFromString(const ZynString& text, const DAParameterIndex& index) = 0;
    virtual ZynString getValueAsString(const DAParameterIndex& index) const = 0;
    virtual ZynValue getValueAsZynValue(const DAParameterIndex& index) const = 0;
    virtual bool setValueFromZynValue(const ZynValue& value, const DAParameterIndex& index) = 0;
    virtual ZynDataType getZynDataType() const = 0;
    // What one element takes when it holds the default: the element itself and the bytes
    // of a Block or String default.
    virtual unsigned long long getElementBytes() const = 0;
    // The description; the typed parameter appends its bounds and values.
    virtual void serialize(ZynStream& stream) const = 0;
    virtual void deserialize(ZynStream& stream) = 0;
    virtual void serializeValue(ZynStream& stream, const DAParameterIndex& index) const = 0;
    virtual void deserializeValue(ZynStream& stream, const DAParameterIndex& index) = 0;

    unsigned int getId() const { return id; }
    const ZynString& getName() const { return name; }
    unsigned int getWidth() const { return width; }
    unsigned int getHeight() const { return height; }
    unsigned int getElementCount() const { return elementCount; }
    unsigned int getFlags() const { return flags; }
    unsigned int getPortType() const { return portType; }
    const ZynString& getWidthOption() const { return widthOption; }
    const ZynString& getHeightOption() const { return heightOption; }
    // column + width * row, unchecked.
    unsigned int getIndex(const DAParameterIndex& index) const { return index.column + width * index.row; }

    bool isSensor() const { return (flags & SENSOR) != 0; }
    bool isOption() const { return (flags & OPTION) != 0; }
    bool isEvent() const { return (flags & EVENT) != 0; }
    bool isSilent() const { return (flags & SILENT) != 0; }
    bool isInPort() const { return (flags & IN_PORT) != 0; }
    bool isOutPort() const { return (flags & OUT_PORT) != 0; }

    // Out of range: dirty and clean do nothing, isDirty answers false.
    void dirty(const DAParameterIndex& index);
    void clean(const DAParameterIndex& index);
    bool isDirty(const DAParameterIndex& index, bool clear);

    // Adding a listener again moves it to the end.
    void addListener(DAParameterListener* listener);
    // The same for a listener whose onChange acts on one element only and does nothing for
    // any other index: the rounds of the other elements pass it by, so that a parameter of
    // many elements, each with a listener of its own, does not call them all for each one.
    void addListener(DAParameterListener* listener, const DAParameterIndex& only);
    void removeListener(DAParameterListener* listener);
    // Calls every listener in order, on a copy of the list, so that a listener may add or
    // remove listeners from inside its call.
    void callListeners(const DAParameterIndex& index, bool changed);
    const std::vector<DAParameterListener*>& getListeners() const { return listeners; }

protected:
    // Writes and reads the description form.
    void serializeDescription(ZynStream& stream) const;
    void deserializeDescription(ZynStream& stream);
    // Sets the shape and resizes the dirty bits (new bits clean); the typed parameter
    // resizes its values the same way.
    void resizeBase(unsigned int newWidth, unsigned int newHeight);

    ZynString name;
    unsigned int id = 0;
    unsigned int elementCount = 1;
    unsigned int width = 1;
    unsigned int height = 1;
    std::vector<bool> dirtyBits;
    unsigned int flags = 0;
    ZynString widthOption;
    ZynString heightOption;
    unsigned int portType = 0;
    std::vector<DAParameterListener*> listeners;
    // The same listeners by the element they act on, each with its place in the list (a
    // number that grows with each addition), so that a round finds its own at once.
    struct Registration {
        unsigned long long order;
        DAParameterListener* listener;
    };
    static unsigned long long elementKey(const DAParameterIndex& index)
    {
        return (static_cast<unsigned long long>(index.column) << 32) | index.row;
    }
    std::vector<Registration> anyElement;
    std::unordered_map<unsigned long long, std::vector<Registration>> oneElement;
    // Beside each entry of `listeners`: whether it acts on any element, else the key of its one.
    struct Interest {
        bool any;
        unsigned long long key;
    };
    std::vector<Interest> interests;
    unsigned long long nextOrder = 0;
    // Listeners removed so far: a round of calls sees whether any went during it.
    unsigned long long removals = 0;
};

}
