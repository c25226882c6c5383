#pragma once
// A small command-language framework: a word names a handler (by its label or its terse
// label), the handler takes as many following words as it needs, converts them and calls
// an action of its owner. A compound handler matches a word list against an ordered
// table of handlers, reports unknown words and missing arguments, and lays out a help
// page soft-wrapped at 60 columns.
#include "diag/CommandLog.h"

#include <cstdint>
#include <iostream>
#include <sstream>
#include <type_traits>
#include <string>
#include <vector>

class IArgHandler {
public:
    enum Code : int32_t { kContinue = 0, kDone = 1, kError = 4 };

    virtual ~IArgHandler() = default;
    virtual const std::string& GetLabel() const = 0;
    virtual const std::string& GetTerseLabel() const = 0;
    virtual const std::string& GetUsage() const = 0;
    virtual const std::string& GetDescription() const = 0;
    virtual Code Handle(const std::vector<std::string>& args) = 0;
    // How many following words the handler takes; -1: all that remain.
    virtual int GetNumRequiredArgs() const = 0;
};

class ArgHandler : public IArgHandler {
public:
    ArgHandler(std::string label, std::string terseLabel, std::string usage, std::string description)
        : label(std::move(label)), terseLabel(std::move(terseLabel)), usage(std::move(usage)),
          description(std::move(description)), log(discarded)
    {
        // A client can send wrong arguments without end: its handlers' reports go to the
        // standard error through the trace only, each kind a burst a minute.
        log.verbose = true;
    }
    const std::string& GetLabel() const override { return label; }
    const std::string& GetTerseLabel() const override { return terseLabel; }
    const std::string& GetUsage() const override { return usage; }
    const std::string& GetDescription() const override { return description; }

protected:
    // The log's own copy of its lines goes nowhere: they are traced.
    struct Discard : std::streambuf {
        int overflow(int c) override { return traits_type::not_eof(c); }
    };

    void Error(const std::string& text, const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        log.Error(Kelverstone::String(text.c_str()), file, line);
    }

    Discard discardBuffer;
    std::ostream discarded { &discardBuffer };
    std::string label;
    std::string terseLabel;
    std::string usage;
    std::string description;
    Logger log;
};

class ArgConverter {
public:
    virtual ~ArgConverter() = default;
    virtual bool CanConvert(const std::string& text) = 0;
};

// Conversions as formatted stream extraction does them: leading white space skipped,
// trailing text ignored; an int in hexadecimal only after a lower-case "0x".
template <class T>
class TypedArgConverter : public ArgConverter {
public:
    bool CanConvert(const std::string& text) override
    {
        T value;
        return Convert(text, &value);
    }
    bool Convert(const std::string& text, T* value)
    {
        std::istringstream in(text);
        if (std::is_same<T, int>::value && text.compare(0, 2, "0x") == 0)
            in >> std::hex;
        T read {};
        in >> read;
        if (in.fail() || in.bad())
            return false;
        *value = read;
        return true;
    }
};

template <>
class TypedArgConverter<std::string> : public ArgConverter {
public:
    bool CanConvert(const std::string&) override { return true; }
    bool Convert(const std::string& text, std::string* value)
    {
        *value = text;
        return true;
    }
};

template <class Owner, class T>
class TypedArgHandler : public ArgHandler {
public:
    using Action1 = Code (Owner::*)(const T&);
    using Action2 = Code (Owner::*)(const T&, const T&);

    TypedArgHandler(std::string label, std::string terseLabel, std::string usage, std::string description,
                    Owner* owner, Action1 action)
        : ArgHandler(std::move(label), std::move(terseLabel), std::move(usage), std::move(description)),
          owner(owner), action1(action)
    {
    }
    TypedArgHandler(std::string label, std::string terseLabel, std::string usage, std::string description,
                    Owner* owner, Action2 action)
        : ArgHandler(std::move(label), std::move(terseLabel), std::move(usage), std::move(description)),
          owner(owner), action2(action)
    {
    }

    int GetNumRequiredArgs() const override { return action1 ? 1 : 2; }

    Code Handle(const std::vector<std::string>& args) override
    {
        if (action1) {
            if (args.size() != 1) {
                Error(label + " requires exactly one argument.");
                return kError;
            }
            T value {};
            if (!convert(args[0], &value))
                return kError;
            return (owner->*action1)(value);
        }
        if (action2) {
            if (args.size() != 2) {
                Error(label + " requires exactly two arguments.");
                return kError;
            }
            T first {};
            T second {};
            if (!convert(args[0], &first) || !convert(args[1], &second))
                return kError;
            return (owner->*action2)(first, second);
        }
        return kError;
    }

protected:
    bool convert(const std::string& word, T* value)
    {
        TypedArgConverter<T> converter;
        if (converter.Convert(word, value))
            return true;
        Error(label + " could not convert '" + word + "' to the required type.");
        return false;
    }

    Owner* owner;
    Action1 action1 = nullptr;
    Action2 action2 = nullptr;
};

template <class Owner>
class IntArgHandler : public TypedArgHandler<Owner, int> {
public:
    IntArgHandler(std::string label, std::string terseLabel, std::string usage, std::string description, Owner* owner,
                  typename TypedArgHandler<Owner, int>::Action1 action)
        : TypedArgHandler<Owner, int>(std::move(label), std::move(terseLabel), std::move(usage),
                                      std::move(description), owner, action)
    {
    }
};

template <class Owner>
class TwoIntArgHandler : public TypedArgHandler<Owner, int> {
public:
    TwoIntArgHandler(std::string label, std::string terseLabel, std::string usage, std::string description,
                     Owner* owner, typename TypedArgHandler<Owner, int>::Action2 action)
        : TypedArgHandler<Owner, int>(std::move(label), std::move(terseLabel), std::move(usage),
                                      std::move(description), owner, action)
    {
    }
};

template <class Owner>
class FloatArgHandler : public TypedArgHandler<Owner, float> {
public:
    FloatArgHandler(std::string label, std::string terseLabel, std::string usage, std::string description,
                    Owner* owner, typename TypedArgHandler<Owner, float>::Action1 action)
        : TypedArgHandler<Owner, float>(std::move(label), std::move(terseLabel), std::move(usage),
                                        std::move(description), owner, action)
    {
    }
};

template <class Owner>
class StringArgHandler : public TypedArgHandler<Owner, std::string> {
public:
    StringArgHandler(std::string label, std::string terseLabel, std::string usage, std::string description,
                     Owner* owner, typename TypedArgHandler<Owner, std::string>::Action1 action)
        : TypedArgHandler<Owner, std::string>(std::move(label), std::move(terseLabel), std::move(usage),
                                              std::move(description), owner, action)
    {
    }
};

template <class Owner>
class FlagArgHandler : public ArgHandler {
public:
    using Action = Code (Owner::*)();

    FlagArgHandler(std::string label, std::string terseLabel, std::string description, Owner* owner, Action action)
        : ArgHandler(std::move(label), std::move(terseLabel), "", std::move(description)), owner(owner), action(action)
    {
    }
    int GetNumRequiredArgs() const override { return 0; }
    Code Handle(const std::vector<std::string>& args) override
    {
        if (!args.empty()) {
            Error(label + " takes no arguments.");
            return kError;
        }
        return (owner->*action)();
    }

private:
    Owner* owner;
    Action action;
};

// One piece of a help page.
class ITextGenerator {
public:
    virtual std::string GetText() = 0;
    virtual ~ITextGenerator() = default;
};

class IndentedTextGenerator : public ITextGenerator {
public:
    IndentedTextGenerator(unsigned indent, std::string text) : indent(indent), text(std::move(text)) {}
    std::string GetText() override;

private:
    unsigned indent;
    std::string text;
};

class ArgHandlerHelpGenerator : public ITextGenerator {
public:
    explicit ArgHandlerHelpGenerator(IArgHandler* handler) : handler(handler) {}
    std::string GetText() override;

private:
    unsigned indent = 4;
    IArgHandler* handler;
};

class CompoundArgHandler : public IArgHandler {
public:
    static constexpr unsigned kWrapWidth = 60;

    CompoundArgHandler(const std::string& label, const std::string& terseLabel, const std::string& usage,
                       const std::string& description, std::ostream& out);
    ~CompoundArgHandler() override;
    CompoundArgHandler(const CompoundArgHandler&) = delete;
    CompoundArgHandler& operator=(const CompoundArgHandler&) = delete;

    // Each takes ownership of what it is given.
    void AddArgHandler(IArgHandler* handler);
    void AddHelpHandler(IArgHandler* handler);
    void AddDefaultHandler(IArgHandler* handler);
    void AddHelpTopic(const std::string& topic);
    void AddHelpText(const std::string& text);
    void AddHelpExample(const std::string& text);

    IArgHandler* GetArgHandler(const std::string& word) const;
    bool CanHandle(const std::string& word) const { return GetArgHandler(word) != nullptr; }
    Code Handle(const std::vector<std::string>& words) override;
    std::string GetHelp();

    const std::string& GetLabel() const override { return label; }
    const std::string& GetTerseLabel() const override { return terseLabel; }
    const std::string& GetUsage() const override { return usage; }
    const std::string& GetDescription() const override { return description; }
    int GetNumRequiredArgs() const override { return -1; }

private:
    std::string label;
    std::string terseLabel;
    std::string usage;
    std::string description;
    std::vector<IArgHandler*> handlers;
    IArgHandler* helpHandler = nullptr;
    IArgHandler* defaultHandler = nullptr;
    std::vector<ITextGenerator*> generators;
    Logger log;
};

// Wraps a paragraph: the first line at most `firstWidth` characters after `firstIndent`,
// the others at most `width` after `indent`; no line feed at the end.
std::string SoftWrap(std::string text, unsigned firstWidth, unsigned width, std::string firstIndent,
                     std::string indent);
// Removes the next line of at most `width` characters from the front of `text`.
std::string GetSoftWrapLine(std::string& text, unsigned width);

// Decimal text in fixed notation with 10 fractional digits (an int has none).
template <class T>
std::string ToString(T value)
{
    std::ostringstream out;
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(10);
    out << value;
    return out.str();
}
