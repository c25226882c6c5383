#pragma once
// The design parser's scene and route readers, called from a unit of their own (the
// object-model fixture and the parser headers do not mix in one unit).
#include "framework/core/ZynString.h"

#include <string>
#include <vector>

namespace Vorn {
class Device;
}

namespace xmltest {

void parseScenes(const std::string& text, Vorn::Device& device);
void parseStaticRoutes(const std::string& text, std::vector<Vorn::ZynString>& routes);

}
