#include "framework/objects/DAParameterBase.h"

#include "framework/core/VornException.h"

#include <algorithm>

namespace Vorn {

DAParameterBase::DAParameterBase()
    : dirtyBits(1, false)
{
}

DAParameterBase::DAParameterBase(unsigned int id, const ZynString& name, unsigned int flags, unsigned int portType,
                                 unsigned int width, unsigned int height, const ZynString& widthOption,
                                 const ZynString& heightOption)
    : name(name)
    , id(id)
    , width(width == 0 ? 1 : width)
    , height(height == 0 ? 1 : height)
    , flags(flags)
    , widthOption(widthOption)
    , heightOption(heightOption)
    , portType(portType)
{
    elementCount = this->width * this->height;
    dirtyBits.assign(elementCount, false);
}

DAParameterBase::~DAParameterBase() = default;

void DAParameterBase::checkElementTotals(unsigned long long elements, unsigned long long bytes, const std::string& what)
{
    if (elements > MAX_ELEMENT_COUNT)
        throw VornException(what + ": " + std::to_string(elements) + " elements, more than "
                            + std::to_string(MAX_ELEMENT_COUNT));
    if (bytes > MAX_ELEMENT_BYTES)
        throw VornException(what + ": " + std::to_string(bytes) + " bytes of elements, more than "
                            + std::to_string(MAX_ELEMENT_BYTES));
}

void DAParameterBase::dirty(const DAParameterIndex& index)
{
    unsigned int n = getIndex(index);
    if (n < elementCount && n < dirtyBits.size())
        dirtyBits[n] = true;
}

void DAParameterBase::clean(const DAParameterIndex& index)
{
    unsigned int n = getIndex(index);
    if (n < elementCount && n < dirtyBits.size())
        dirtyBits[n] = false;
}

bool DAParameterBase::isDirty(const DAParameterIndex& index, bool clear)
{
    unsigned int n = getIndex(index);
    if (n >= elementCount || n >= dirtyBits.size())
        return false;
    bool result = dirtyBits[n];
    if (clear)
        dirtyBits[n] = false;
    return result;
}

void DAParameterBase::addListener(DAParameterListener* listener)
{
    removeListener(listener);
    listeners.push_back(listener);
    interests.push_back(Interest { true, 0 });
    anyElement.push_back(Registration { nextOrder++, listener });
}

void DAParameterBase::addListener(DAParameterListener* listener, const DAParameterIndex& only)
{
    removeListener(listener);
    const unsigned long long key = elementKey(only);
    listeners.push_back(listener);
    interests.push_back(Interest { false, key });
    oneElement[key].push_back(Registration { nextOrder++, listener });
}

void DAParameterBase::removeListener(DAParameterListener* listener)
{
    // The latest listeners are the likeliest to go first (a design is taken down in the
    // reverse order of its building).
    auto it = std::find(listeners.rbegin(), listeners.rend(), listener);
    if (it == listeners.rend())
        return;
    const auto at = std::next(it).base();
    const auto interest = interests.begin() + (at - listeners.begin());
    const auto drop = [listener](std::vector<Registration>& registrations) {
        registrations.erase(std::find_if(registrations.rbegin(), registrations.rend(),
                                         [listener](const Registration& r) { return r.listener == listener; })
                                .base()
                            - 1);
    };
    if (interest->any) {
        drop(anyElement);
    } else {
        auto bucket = oneElement.find(interest->key);
        drop(bucket->second);
        if (bucket->second.empty())
            oneElement.erase(bucket);
    }
    interests.erase(interest);
    listeners.erase(at);
    ++removals;
}

void DAParameterBase::callListeners(const DAParameterIndex& index, bool changed)
{
    if (listeners.empty())
        return;
    // A round calls, in list order, the listeners there were when it started, less those
    // that act on another element only; one removed by an earlier one in the round is not
    // called. Without a removal the list is the same as at the start, so only a round with
    // removals looks each listener up.
    const unsigned long long removalsBefore = removals;
    static const std::vector<Registration> none;
    const std::vector<Registration>* own = &none;
    if (!oneElement.empty()) {
        auto bucket = oneElement.find(elementKey(index));
        if (bucket != oneElement.end())
            own = &bucket->second;
    }
    const std::size_t count = anyElement.size() + own->size();
    constexpr std::size_t kept = 16;
    DAParameterListener* few[kept];
    std::vector<DAParameterListener*> many;
    DAParameterListener** current = few;
    if (count > kept) {
        many.resize(count);
        current = many.data();
    }
    // The two lists merged by their places in the list of all.
    auto a = anyElement.begin();
    auto o = own->begin();
    for (std::size_t n = 0; n < count; ++n) {
        if (o == own->end() || (a != anyElement.end() && a->order < o->order))
            current[n] = (a++)->listener;
        else
            current[n] = (o++)->listener;
    }
    for (std::size_t n = 0; n < count; ++n) {
        DAParameterListener* listener = current[n];
        if (removals != removalsBefore && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
            continue;
        listener->onChange(*this, index, changed);
    }
}

void DAParameterBase::serializeDescription(ZynStream& stream) const
{
    stream.writeZynString(name);
    stream.writeZynULong(id);
    stream.writeZynULong(elementCount);
    stream.writeZynULong(width);
    stream.writeZynULong(height);
    stream.writeZynULong(static_cast<unsigned int>(dirtyBits.size()));
    for (bool bit : dirtyBits)
        stream.writeZynUByte(bit ? 1 : 0);
    stream.writeZynULong(flags);
    stream.writeZynString(widthOption);
    stream.writeZynString(heightOption);
    stream.writeZynULong(portType);
}

void DAParameterBase::deserializeDescription(ZynStream& stream)
{
    stream.readZynString(name);
    id = stream.readZynULong();
    stream.readZynULong(); // the element count follows from the shape
    unsigned int w = stream.readZynULong();
    unsigned int h = stream.readZynULong();
    w = w == 0 ? 1 : w;
    h = h == 0 ? 1 : h;
    unsigned long long count = static_cast<unsigned long long>(w) * h;
    if (count > MAX_ELEMENT_COUNT)
        throw ZynStreamReadException();
    unsigned int bits = stream.readZynULong();
    // Bits are read one by one, so a corrupt count costs no more than the stream holds;
    // the stored bits always match the element count.
    std::vector<bool> read;
    for (unsigned int i = 0; i < bits; ++i) {
        bool bit = stream.readZynUByte() != 0;
        if (i < count)
            read.push_back(bit);
    }
    read.resize(static_cast<size_t>(count), false);
    flags = stream.readZynULong();
    stream.readZynString(widthOption);
    stream.readZynString(heightOption);
    portType = stream.readZynULong();
    width = w;
    height = h;
    elementCount = static_cast<unsigned int>(count);
    dirtyBits = std::move(read);
}

void DAParameterBase::resizeBase(unsigned int newWidth, unsigned int newHeight)
{
    width = newWidth == 0 ? 1 : newWidth;
    height = newHeight == 0 ? 1 : newHeight;
    unsigned int count = width * height;
    if (count == elementCount)
        return;
    dirtyBits.resize(count, false);
    elementCount = count;
}

}
