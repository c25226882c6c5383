#pragma once
// Doubles for the structure tests: a script manager with fixed answers and variable look-up,
// a state-variable definition that records what it expands, and a version-setting stream.
#include "framework/core/ZynMemoryStream.h"
#include "framework/objects/ScriptEngine.h"
#include "framework/structure/MemberInfo.h"
#include "framework/structure/StructureNode.h"
#include "framework/structure/ZynObjectStructure.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace Vorn::test {

// Answers: a fixed result when the expression has one, a number literal as itself, a
// variable name through the context chain, anything else the default.
class ScriptDouble : public ScriptEngine {
public:
    ScriptDouble() { ScriptEngine::setScriptEngine(this); }
    ~ScriptDouble() override { ScriptEngine::setScriptEngine(nullptr); }

    // Text evaluation: a fixed text, else the number's text; nothing for anything else.
    void evaluate(const ZynString& expression, ScriptVariableContext* context, ZynString& result) override
    {
        ++calls;
        auto text = texts.find(expression);
        if (text != texts.end()) {
            result = text->second;
            return;
        }
        double number = 0.0;
        if (numberOf(expression, context, number)) {
            char buffer[32];
            std::snprintf(buffer, sizeof(buffer), "%g", number);
            result = buffer;
        }
    }
    // Text and number evaluation: a fixed text answers false, a number true.
    bool evaluate(const ZynString& expression, ScriptVariableContext* context, ZynString& text,
                  double& number) override
    {
        ++calls;
        auto fixedText = texts.find(expression);
        if (fixedText != texts.end()) {
            text = fixedText->second;
            return false;
        }
        return numberOf(expression, context, number);
    }
    void objectCreated(ZynObject*, bool) override {}
    double evaluate(const ZynString& expression, ScriptVariableContext* context, double defaultValue) override
    {
        ++calls;
        double number = 0.0;
        return numberOf(expression, context, number) ? number : defaultValue;
    }
    bool numberOf(const ZynString& expression, ScriptVariableContext* context, double& number) const
    {
        auto fixed = results.find(expression);
        if (fixed != results.end()) {
            number = fixed->second;
            return true;
        }
        char* end = nullptr;
        double literal = std::strtod(expression.c_str(), &end);
        if (!expression.empty() && end == expression.c_str() + expression.size()) {
            number = literal;
            return true;
        }
        for (ScriptVariableContext* c = context; c != nullptr; c = c->getParentContext())
            if (c->hasVariable(expression)) {
                number = c->getVariable(expression).toDouble();
                return true;
            }
        return false;
    }
    void objectDestroyed(ZynObject*) override {}

    std::map<ZynString, double> results;
    std::map<ZynString, ZynString> texts;
    int calls = 0;
};

// What a test definition expanded: the id and full name it formed.
struct Expanded {
    unsigned int id;
    ZynString name;
    bool operator==(const Expanded& other) const { return id == other.id && name == other.name; }
};

// A stand-in for a state-variable definition: id = record svId + own id, name from the
// naming state; answers the id and name look-ups for its own id and name.
class SVDouble : public DefinitionNode {
public:
    SVDouble(unsigned short id, const ZynString& name, std::vector<Expanded>* log)
        : id(id)
        , name(name)
        , log(log)
    {
    }
    void expand(ZynObjectStructure*, ExpandInfo info, MemberInfo& memberInfo, bool evaluate) override
    {
        if (!evaluateCondition(evaluate))
            return;
        memberInfo.setName(GROUP_MEMBER, name);
        ZynString full;
        memberInfo.getFullName(full);
        log->push_back({static_cast<unsigned short>(info.svId + id), full});
    }
    bool calculateSvInfo(unsigned short svId, MemberInfo& memberInfo) override
    {
        if (svId != id)
            return false;
        memberInfo.setName(GROUP_MEMBER, name);
        return true;
    }
    bool decodeName(const ZynString& fullName, unsigned int& svId) override
    {
        if (fullName.size() < name.size() || fullName.compare(fullName.size() - name.size(), name.size(), name) != 0)
            return false;
        svId = id;
        return true;
    }
    int getMemberType() const override { return MT_SV; }

    unsigned short id;
    ZynString name;
    std::vector<Expanded>* log;
};

// A member that fails to expand.
class FailingMember : public PlainMember {
public:
    void expand(ZynObjectStructure*, ExpandInfo, MemberInfo&, bool) override { throw VornException("broken"); }
    int getMemberType() const override { return MT_IF; }
};

// A memory stream that reports a chosen format version.
class VersionStream : public ZynMemoryStream {
public:
    explicit VersionStream(unsigned int version)
        : version(version)
    {
    }
    unsigned int getProperty(unsigned int id) override { return id == PROPERTY_VERSION_ID ? version : 0; }
    unsigned int version;
};

}
