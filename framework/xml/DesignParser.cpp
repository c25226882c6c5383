#include "framework/xml/DesignParser.h"

#include "framework/objects/Device.h"
#include "framework/xml/SceneDocument.h"

namespace Vorn {

namespace {

// An element that must hold at least one child element: the XML library's error otherwise.
void requireChild(const ticpp::Element& element)
{
    element.FirstChildElement(true);
}

}

CDesignParser::CDesignParser(CPOParser& poParser)
    : poParser(poParser)
{
}

void CDesignParser::checkVersion(const ticpp::Document& document, const ticpp::Element& root, const char* what)
{
    unsigned int version = 0;
    root.GetAttribute("Version", &version);
    if (version != 1)
        throw VornException("XML parser error in " + document.Value() + ": " + what
                            + " xml version mismatch, provided: " + std::to_string(version) + " expected: 1\n");
}

void CDesignParser::vParseScenes(const std::string& text, Device& device) const
{
    ticpp::Document document;
    document.Parse(text);
    const ticpp::Element root = document.FirstChildElement("Scenes");
    checkVersion(document, root, "Scene");
    requireChild(root);

    std::map<unsigned short, Scene> scenes = readSceneDocument(root, device);
    device.getScenes().swap(scenes);
}

void CDesignParser::vParseStaticRoutes(const std::string& text, std::vector<ZynString>& routes) const
{
    ticpp::Document document;
    document.Parse(text);
    const ticpp::Element root = document.FirstChildElement("StaticRoutes");
    checkVersion(document, root, "StaticRoutes");
    requireChild(root);
    std::vector<ZynString> read;
    for (ticpp::Element route = root.FirstChildElement("Route", false); route;
         route = route.NextSiblingElement("Route", false)) {
        ZynString ip;
        route.GetAttribute("IP", &ip);
        read.push_back(ip);
    }
    routes.swap(read);
}

}
