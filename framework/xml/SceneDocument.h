#pragma once
// The body of a scene document, resolved against a live device. Kept apart from the
// parser headers: it needs the object model's classes, which the class-tree builder of
// the class-file readers must not meet in one translation unit.
#include "framework/objects/Scene.h"
#include "framework/xml/Ticpp.h"

#include <map>

namespace Vorn {

class Device;

// Reads the "Scene" children of a "Scenes" root (whose version was checked) into a new
// table; the device is only read. Lookups run as the administrator with exact names.
std::map<unsigned short, Scene> readSceneDocument(const ticpp::Element& root, Device& device);

}
