#include "tests/framework/xml/SceneParserCall.h"

#include "framework/xml/DesignParser.h"
#include "framework/xml/POParser.h"

namespace xmltest {

void parseScenes(const std::string& text, Vorn::Device& device)
{
    Vorn::CPOParser poParser;
    Vorn::CDesignParser(poParser).vParseScenes(text, device);
}

void parseStaticRoutes(const std::string& text, std::vector<Vorn::ZynString>& routes)
{
    Vorn::CPOParser poParser;
    Vorn::CDesignParser(poParser).vParseStaticRoutes(text, routes);
}

}
