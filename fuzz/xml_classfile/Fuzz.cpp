// Feeds arbitrary text to the class-file parser: the text is read as a class file into a
// definition tree held by a plain builder, through the built-in control laws. Only the
// framework's exception may come out; no crash, leak or undefined behaviour.
#include "framework/controllaw/ControlLawFactory.h"
#include "framework/core/VornException.h"
#include "framework/xml/POParser.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Vorn;

struct Member : StructureMember {
    int getMemberType() const override { return MEMBER_NONE; }
    ZynValue getProperty(const ZynString&, const ZynValue& d) const override { return d; }
    void getProperties(std::map<ZynString, ZynValue>& out) const override { out = properties; }
    std::map<ZynString, ZynValue> properties;
    std::vector<std::unique_ptr<StructureMember>> children;
};

Member* member() { return new Member; }

class PlainBuilder : public ClassTreeBuilder {
public:
    void addMember(StructureMember& parent, StructureMember* child) override
    {
        static_cast<Member&>(parent).children.emplace_back(child);
    }
    void setCondition(StructureMember&, const ZynString&) override {}
    void setDebugInfo(StructureMember&, const ZynString&) override {}
    void addProperty(StructureMember& m, const ZynString& name, const ZynValue& value) override
    {
        static_cast<Member&>(m).properties[name] = value;
    }
    StructureMember* createPropertyInstance(const ZynString&, bool, const ZynString&, const ZynValue&) override
    {
        return member();
    }
    StructureMember* createAttributeDefinition(unsigned short, const ZynString&, const ZynValue&, const ZynValue&,
                                               const ZynValue&) override
    {
        return member();
    }
    StructureMember* createSVDefinition(unsigned short, unsigned short, const ZynString&, const ZynString&,
                                        unsigned int, unsigned short, const ZynValue&, const ZynValue&,
                                        const ZynValue&) override
    {
        return member();
    }
    void setSVLimits(StructureMember&, const ZynValue&, const ZynValue&) override {}
    StructureMember* createEnum(const ZynString&, bool) override { return member(); }
    StructureMember* createAttributeValue(const ZynString&, const ZynString&) override { return member(); }
    StructureMember* createBinding(const ZynString&, const ZynString&, const ZynString&, bool, bool,
                                   const DAParameterIndex&, const ZynString&) override
    {
        return member();
    }
    StructureMember* createPort(bool, const ZynString&, unsigned int) override { return member(); }
    StructureMember* createObjectInstance(unsigned short, const ZynString&) override { return member(); }
    StructureMember* createExpandInfo(ExpandInfoKind, const ZynString&) override { return member(); }
    StructureMember* createMemberGroup(GroupKind, unsigned int, const ZynString&, const ZynString&,
                                       const StartDelta&, const StartDelta&, const StartDelta&,
                                       const StartDelta&) override
    {
        return member();
    }
    void setGroupSpace(StructureMember&, const ZynString&) override {}
    void setGroupStartNumber(StructureMember&, unsigned int) override {}
    void setGroupDelimiter(StructureMember&, const ZynString&) override {}
    void setGroupEnums(StructureMember&, const ZynString&) override {}
    StructureMember* createIf() override { return member(); }
    StructureMember* createLayout(LayoutKind) override { return member(); }
    StructureMember* createFromInput(const ZynString&, unsigned int) override { return member(); }
    StructureMember* createToOutput(const ZynString&, unsigned int) override { return member(); }
    StructureMember* createFromDA(const ZynString&, const ZynString&, unsigned int, const ZynString&,
                                  const ZynString&) override
    {
        return member();
    }
    StructureMember* createLayoutDA(const ZynString&, const ZynString&, const ZynString&, unsigned int, unsigned int,
                                    const ZynString&, const ZynString&) override
    {
        return member();
    }
    StructureMember* createToDA(const ZynString&, const ZynString&, unsigned int, const ZynString&,
                                const ZynString&) override
    {
        return member();
    }
    StructureMember* createClassStructure(unsigned short) override { return member(); }
    void registerClass(bool, unsigned short, const ZynString&, const StructureMember&) override {}
    void addObjectScripts(unsigned short, const ZynString&, const ZynString&) override {}
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        ControlLawFactory::startup();
        static PlainBuilder builder;
        setClassTreeBuilder(&builder);
        return true;
    }();
    (void)started;

    const std::string text(reinterpret_cast<const char*>(data), size);
    CPOParser parser;
    CPOClassInfo info;
    try {
        parser.vParseDefinitionData(info, text);
    } catch (const VornException&) {
    }
    return 0;
}
