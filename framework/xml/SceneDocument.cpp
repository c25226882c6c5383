#include "framework/xml/SceneDocument.h"

#include "framework/core/VornException.h"
#include "framework/objects/Device.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/VD.h"

namespace Vorn {

namespace {

// An element that must hold at least one child element: the XML library's error otherwise.
void requireChild(const ticpp::Element& element)
{
    element.FirstChildElement(true);
}

ZynObject& objectOf(VD& vd, unsigned int objectId)
{
    if (objectId == 0)
        return vd;
    return *vd.findChildObject(objectId, Admin);
}

void readSvValue(const ticpp::Element& element, VD& vd, unsigned int objectId, Scene& scene)
{
    unsigned short svId = 0;
    if (element.HasAttribute("ID")) {
        element.GetAttribute("ID", &svId);
        objectOf(vd, objectId).findSV(svId, Admin);
    } else {
        ZynString name;
        element.GetAttribute("Name", &name);
        svId = objectOf(vd, objectId).findSV(name, Admin, true);
    }
    ZynString value;
    if (element.HasAttribute("Value"))
        element.GetAttribute("Value", &value);
    else
        value = ZynString(element.GetText(false));
    scene[LocalSVAddress(vd.getVDId(), objectId, svId)] = ZynValue(value);
}

}

std::map<unsigned short, Scene> readSceneDocument(const ticpp::Element& root, Device& device)
{
    Node* node = device.getNode();
    if (!node)
        throw VornException("Scenes need a device with a node\n");
    std::map<unsigned short, Scene> scenes;
    for (ticpp::Element sceneElement = root.FirstChildElement("Scene", false); sceneElement;
         sceneElement = sceneElement.NextSiblingElement("Scene", false)) {
        unsigned short number = 0;
        sceneElement.GetAttribute("ID", &number);
        ZynString name;
        sceneElement.GetAttribute("Name", &name);
        // A new scene keeps the filter masks a new scene has.
        Scene scene;
        scene.name = name;
        scene.number = number;
        requireChild(sceneElement);
        for (ticpp::Element vdElement = sceneElement.FirstChildElement("VirtualDeviceInstance", false); vdElement;
             vdElement = vdElement.NextSiblingElement("VirtualDeviceInstance", false)) {
            VD* vd = nullptr;
            if (vdElement.HasAttribute("ID")) {
                unsigned char vdId = 0;
                vdElement.GetAttribute("ID", &vdId);
                vd = node->findVD(vdId, Admin);
            } else {
                ZynString vdName;
                vdElement.GetAttribute("Name", &vdName);
                vd = node->findVD(vdName, Admin, true);
            }
            requireChild(vdElement);
            for (ticpp::Element child = vdElement.FirstChildElement(false); child;
                 child = child.NextSiblingElement(false)) {
                const std::string& tag = child.Value();
                if (ticpp::textIs(tag, "ProcessingObjectInstance")) {
                    unsigned int objectId = 0;
                    if (child.HasAttribute("ID")) {
                        child.GetAttribute("ID", &objectId);
                        vd->findChildObject(objectId, Admin);
                    } else {
                        ZynString objectName;
                        child.GetAttribute("Name", &objectName);
                        objectId = vd->findChildObject(objectName, Admin, true)->getObjectId();
                    }
                    requireChild(child);
                    for (ticpp::Element value = child.FirstChildElement("SvValue", false); value;
                         value = value.NextSiblingElement("SvValue", false))
                        readSvValue(value, *vd, objectId, scene);
                } else if (ticpp::textIs(tag, "SvValue")) {
                    readSvValue(child, *vd, 0, scene);
                }
            }
        }
        // A second scene of the same number is dropped: the first one stays.
        scenes.emplace(number, scene);
    }
    return scenes;
}

}
