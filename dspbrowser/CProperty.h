#pragma once
// A named, typed creation property of a DSP processing module.
#include <cstddef>

#include "dspbrowser/ZkString.h"

class CProperty {
public:
    enum eError { kNoError = 0, kWrongType = 1 };
    // Type codes as the design download sends them.
    enum eType { kTypeString = 1, kTypeLong = 2, kTypeFloat = 3 };

    struct Dimensions {
        unsigned rows;
        unsigned columns;
    };

    explicit CProperty(const Kelverstone::String& name) : _name(name) {}
    virtual ~CProperty() = default;

    virtual Kelverstone::String GetStringValue(eError* error) const = 0;
    virtual long GetLongValue(eError* error) const = 0;
    virtual float GetFloatValue(eError* error) const = 0;
    virtual int SetValue(const Kelverstone::String&) { return kWrongType; }
    virtual int SetValue(const long&) { return kWrongType; }
    virtual int SetValue(const float&) { return kWrongType; }
    // A new copy on the heap (tracked type 11); delete it with `delete`.
    virtual CProperty* Clone() const = 0;
    virtual int GetType() const = 0;
    virtual Dimensions GetDimensions() const { return {1, 1}; }

    const Kelverstone::String& GetName() const { return _name; }

    // Every property on the heap is made and freed under tracked type 11.
    static void* operator new(std::size_t size);
    static void operator delete(void* block);

protected:
    CProperty(const CProperty&) = default;
    CProperty& operator=(const CProperty&) = default;

private:
    Kelverstone::String _name;
};

template <class T>
class TProperty;

template <>
class TProperty<long> : public CProperty {
public:
    TProperty(const Kelverstone::String& name, long value) : CProperty(name), _value(value) {}

    Kelverstone::String GetStringValue(eError* error) const override { return fail(error), Kelverstone::String(); }
    long GetLongValue(eError* error) const override
    {
        if (error)
            *error = kNoError;
        return _value;
    }
    float GetFloatValue(eError* error) const override { return fail(error), 0.0f; }
    using CProperty::SetValue;
    int SetValue(const long& value) override
    {
        _value = value;
        return kNoError;
    }
    CProperty* Clone() const override { return new TProperty<long>(*this); }
    int GetType() const override { return kTypeLong; }

private:
    static void fail(eError* error)
    {
        if (error)
            *error = kWrongType;
    }
    long _value;
};

template <>
class TProperty<float> : public CProperty {
public:
    TProperty(const Kelverstone::String& name, float value) : CProperty(name), _value(value) {}

    Kelverstone::String GetStringValue(eError* error) const override { return fail(error), Kelverstone::String(); }
    long GetLongValue(eError* error) const override { return fail(error), 0L; }
    float GetFloatValue(eError* error) const override
    {
        if (error)
            *error = kNoError;
        return _value;
    }
    using CProperty::SetValue;
    int SetValue(const float& value) override
    {
        _value = value;
        return kNoError;
    }
    CProperty* Clone() const override { return new TProperty<float>(*this); }
    int GetType() const override { return kTypeFloat; }

private:
    static void fail(eError* error)
    {
        if (error)
            *error = kWrongType;
    }
    float _value;
};
