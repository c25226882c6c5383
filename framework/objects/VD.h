#pragma once
// A virtual device: the processing object that heads one subtree of the node and keeps
// every object below it by object id.
#include "framework/objects/ZynObject.h"

namespace Vorn {

class Node;

class VD : public ZynObject {
public:
    VD(unsigned char vdId, unsigned short classId, const ZynString& name, const ZynObjectStructureBase& structure);
    explicit VD(unsigned short classId);
    ~VD() override;

    ScriptVariableContext* getParentContext() override;
    void addPath(ZynStringOStream& out) override;
    Device& getDevice() override;
    void getNetAddress(NetObjectAddress& address) override;
    void reinit() override;
    const std::map<ZynString, unsigned short>& getNameMap() const override;
    bool onChildPoIsSVLocked(ZynObject& child, SVBase& sv, const GlobalAddress& caller) override;
    void onChildObjectIdChanged(unsigned int oldId, unsigned int newId) override;
    void onChildObjectNameChanged(const ZynString& oldName, const ZynString& newName) override;
    void onChildObjectCreated(ZynObject* child) override;
    void onChildObjectDestroyed(ZynObject* child) override;
    ZynObject* findChildObject(unsigned int id, const GlobalAddress& caller) override;
    using ZynObject::findChildObject;
    bool hasProcessingObject(unsigned int id, const GlobalAddress& caller) override;
    using ZynObject::hasProcessingObject;
    void onChildPoParameterChange(ZynObject& child, unsigned int daId, unsigned int parameterId,
                                  const DAParameterIndex& index, DAParameterBase& parameter) override;
    void serialize(ZynStream& stream) const override;
    void deserialize(ZynStream& stream) override;
    using ZynObject::deserialize;
    void onChildPoSvChange(ZynObject& child, SVBase& sv, bool changed, const GlobalAddress& caller) override;
    void onChildPoSvValidate(ZynObject& child, SVBase& sv, ZynValue& newValue, const GlobalAddress& caller) override;
    void onChildPoAttributeChange(ZynObject& child, unsigned short id, AttributeBase& attribute,
                                  const GlobalAddress& caller) override;
    void onChildPoSvAttributeChange(ZynObject& child, SVBase& sv, unsigned short attributeId,
                                    const GlobalAddress& caller) override;
    void onChildPoPortChange(ZynObject& child, ZynObjectPort& port, const GlobalAddress& caller) override;
    void onChildPoCallbackChange(ZynObject& child, ObjectCallback* callback, bool enabled) override;

    unsigned char getVDId() const { return vdId; }
    void setParentNode(Node* node) { parentNode = node; }
    Node* getParentNode() const;
    bool hasParentNode() const { return parentNode != nullptr; }
    const std::map<unsigned int, ZynObject*>& getObjectTable() const { return objectTable; }

private:
    ZynObject* lookup(unsigned int id);

    unsigned char vdId = 0;
    Node* parentNode = nullptr;
    std::map<unsigned int, ZynObject*> objectTable;
    std::map<unsigned int, ZynObject*>::iterator cache;
};

}
