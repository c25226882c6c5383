// Human-readable reports, documentation and preset files of the DSP command utility.
#include "diag/Dspcmd.h"

#include "diag/DspcmdText.h"
#include "framework/xml/Ticpp.h"
#include "platform/core/Paths.h"

#include <tinyxml.h>

#include <filesystem>

namespace {

using S = Kelverstone::String;
using dspcmdtext::quoted;
using dspcmdtext::str;

std::string withBlank(const S& units)
{
    return units.empty() ? std::string() : " " + std::string(units.c_str());
}

constexpr unsigned kDocumentWidth = 72;

}

std::string Dspcmd::GetValueTextAtCoord(IModuleBrowser::ParamID param, Coordinate at, bool withUnits)
{
    const float value = browser->GetValue(param, at);
    const std::string units = withUnits ? withBlank(browser->GetUnits(param)) : std::string();
    const int ticks = browser->GetNumTicks(param);
    const bool hasText = browser->HasTickValueText(param);
    if (ticks == 0 || !hasText)
        return StreamFormat(value) + units;
    const int n = static_cast<int>(value);
    return StreamFormat(value) + " (" + browser->GetTickValueText(param, n).c_str() + ")";
}

std::string Dspcmd::TickValueList(IModuleBrowser::ParamID param, int ticks, float minimum, float maximum,
                                  bool separatorAfterLast)
{
    std::string list;
    const bool numbered = minimum == 0.0f && maximum + 1.0f == static_cast<float>(ticks);
    for (int i = 0; i < ticks; ++i) {
        const S text = browser->GetTickValueText(param, i);
        std::string item;
        if (numbered) {
            item = std::to_string(i);
            if (!text.empty())
                item += std::string(" (") + text.c_str() + ")";
        } else {
            item = text.c_str();
        }
        list += item;
        // Numbered lists of the documentation have nothing after their last item.
        if (separatorAfterLast || !numbered || i + 1 < ticks)
            list += ", ";
    }
    return list;
}

IArgHandler::Code Dspcmd::GetHumanInfo()
{
    log.Write("getting info");
    if (target == kModule)
        return GetModuleInfo();
    if (target == kParam)
        return GetParamInfo();
    log.Warning("dspcmd can't get meter --info yet.");
    return IArgHandler::kError;
}

IArgHandler::Code Dspcmd::GetModuleInfo()
{
    log.Write("getting module info");
    log.Write("");
    const auto modules = browser->GetModuleAddresses(moduleId);
    for (const auto& id : modules)
        log.Write(str("module     " + quoted(browser->GetName(id))));
    if (modules.empty())
        log.Write("no modules");
    const auto params = browser->GetParamAddresses(moduleId);
    for (const auto& id : params) {
        log.Out() << "param      " << quoted(browser->GetName(id)) << " ";
        const Coordinate dims = browser->GetDimensions(id);
        if (dims.row < 2 && dims.column < 2)
            log.Out() << GetValueTextAtCoord(id, Coordinate(0, 0), true);
        else
            log.Out() << "matrix " << dims.row << "x" << dims.column;
        log.Out() << "\n";
    }
    if (params.empty())
        log.Write("no params");
    const auto meters = browser->GetMeterAddresses(moduleId);
    for (const auto& id : meters)
        log.Write(str("meter      " + quoted(browser->GetName(id))));
    if (meters.empty())
        log.Write("no meters");
    return IArgHandler::kContinue;
}

IArgHandler::Code Dspcmd::GetParamInfo()
{
    log.Write("");
    const S name = browser->GetName(paramId);
    const Coordinate dims = browser->GetDimensions(paramId);
    const std::string units = withBlank(browser->GetUnits(paramId));
    const float minimum = browser->GetMin(paramId);
    const float maximum = browser->GetMax(paramId);
    const int ticks = browser->GetNumTicks(paramId);
    std::ostream& out = log.Out();
    out << "name:       " << quoted(name) << "\n";
    out << "dimensions: " << dims.row << "x" << dims.column << "\n";
    if (ticks == 0)
        out << "range:      [ " << StreamFormat(minimum) << units << ", " << StreamFormat(maximum) << units << " ]\n";
    else
        out << "values:     [ " << TickValueList(paramId, ticks, minimum, maximum, true) << " ]\n";
    for (int r = 0; r < dims.row; ++r)
        for (int c = 0; c < dims.column; ++c)
            out << "value at (" << r << "," << c << "): " << GetValueTextAtCoord(paramId, Coordinate(r, c), true)
                << "\n";
    return IArgHandler::kContinue;
}

IArgHandler::Code Dspcmd::Document()
{
    if (target != kModule) {
        reply.Error("can only document modules");
        return IArgHandler::kError;
    }
    DocumentModule(moduleId);
    return IArgHandler::kContinue;
}

void Dspcmd::DocumentModule(IModuleBrowser::ModuleID module)
{
    std::ostream& out = log.Out();
    for (const auto& id : browser->GetParamAddresses(module)) {
        log.Write(str("Param: " + quoted(browser->GetPath(id))));
        const Coordinate dims = browser->GetDimensions(id);
        const S units = browser->GetUnits(id);
        const float minimum = browser->GetMin(id);
        const float maximum = browser->GetMax(id);
        const int ticks = browser->GetNumTicks(id);
        if (ticks == 0) {
            const std::string u = withBlank(units);
            out << "    Range:      [ " << StreamFormat(minimum) << u << ", " << StreamFormat(maximum) << u << " ]\n";
        } else {
            std::string list = TickValueList(id, ticks, minimum, maximum, false) + " }";
            std::string joined = GetSoftWrapLine(list, kDocumentWidth);
            while (!list.empty())
                joined += "\n" + std::string(18, ' ') + GetSoftWrapLine(list, kDocumentWidth);
            out << "    Values:     { " << joined << "\n";
            if (!browser->HasTickValueText(id) && !units.empty())
                out << "    Units:      " << units << "\n";
        }
        if (dims.row > 1 || dims.column > 1)
            out << "    Dimensions: " << dims.row << "x" << dims.column << "\n";
        out << "\n";
    }
    for (const auto& id : browser->GetMeterAddresses(module))
        log.Write(str("Meter: " + quoted(browser->GetPath(id))));
    for (const auto& id : browser->GetModuleAddresses(module)) {
        log.Write(str("Module: " + quoted(browser->GetPath(id))));
        DocumentModule(id);
    }
}

IArgHandler::Code Dspcmd::SavePreset(const std::string& name)
{
    if (target != kModule) {
        log.Error("only modules can be saved as presets");
        return IArgHandler::kError;
    }
    std::string path;
    if (!FilePath(name, path))
        return IArgHandler::kError;
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("preset");
    document.LinkEndChild(root);
    GatherModuleData(moduleId, root);
    std::error_code ec;
    std::filesystem::create_directories(platform::hostPath(kFileFolder), ec);
    if (!document.SaveFile(path.c_str())) {
        reply.Error(str("unable to write preset file \"" + name + "\""));
        return IArgHandler::kError;
    }
    return IArgHandler::kContinue;
}

void Dspcmd::GatherModuleData(IModuleBrowser::ModuleID module, TiXmlElement* element)
{
    for (const auto& id : browser->GetParamAddresses(module)) {
        const S name = browser->GetName(id);
        const Coordinate dims = browser->GetDimensions(id);
        if (dims.row == 1 && dims.column == 1) {
            auto* param = new TiXmlElement("param");
            param->SetAttribute("name", name.c_str());
            param->LinkEndChild(new TiXmlText(ToString(browser->GetValue(id, Coordinate(0, 0))).c_str()));
            element->LinkEndChild(param);
            continue;
        }
        auto* matrix = new TiXmlElement("matrixparam");
        matrix->SetAttribute("name", name.c_str());
        for (int r = 0; r < dims.row; ++r)
            for (int c = 0; c < dims.column; ++c) {
                auto* cell = new TiXmlElement("coord");
                cell->SetAttribute("row", r);
                cell->SetAttribute("col", c);
                cell->LinkEndChild(new TiXmlText(ToString(browser->GetValue(id, Coordinate(r, c))).c_str()));
                matrix->LinkEndChild(cell);
            }
        element->LinkEndChild(matrix);
    }
    for (const auto& id : browser->GetModuleAddresses(module)) {
        auto* child = new TiXmlElement("module");
        child->SetAttribute("name", browser->GetName(id).c_str());
        element->LinkEndChild(child);
        GatherModuleData(id, child);
    }
}

IArgHandler::Code Dspcmd::LoadPreset(const std::string& name)
{
    std::string path;
    if (!FilePath(name, path))
        return IArgHandler::kError;
    TiXmlDocument document;
    if (!ticpp::loadFile(document, path)) {
        log.Error("preset file not found");
        return IArgHandler::kError;
    }
    TiXmlElement* root = document.FirstChildElement();
    if (!root || std::string(root->Value()) != "preset") {
        log.Error("invalid preset file");
        return IArgHandler::kError;
    }
    if (target != kModule) {
        log.Error("only modules can load presets");
        return IArgHandler::kError;
    }
    Changed();
    // The file is only read: it is never written back.
    DistributeModuleData(browser->GetPath(moduleId).c_str(), root);
    return IArgHandler::kContinue;
}

namespace {

bool readFloat(const char* text, float* value)
{
    if (!text)
        return false;
    std::istringstream in(text);
    in >> *value;
    return !in.fail();
}

}

void Dspcmd::DistributeModuleData(const std::string& path, TiXmlElement* element)
{
    std::ostream& out = log.Out();
    for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string kind = child->Value();
        if (kind != "module" && kind != "param" && kind != "matrixparam") {
            out << "unknown element type: " << kind << "\n";
            continue;
        }
        const char* name = child->Attribute("name");
        if (!name) {
            out << kind << " element without a name under " << quoted(str(path)) << "\n";
            continue;
        }
        const std::string full = path.empty() ? std::string(name) : path + "/" + name;
        if (kind == "module") {
            DistributeModuleData(full, child);
            continue;
        }
        if (kind == "param") {
            float value = 0.0f;
            if (!readFloat(child->GetText(), &value)) {
                out << full << " XXXXXXXX\n";
                continue;
            }
            IModuleBrowser::ParamID id;
            if (browser->GetParamID(str(full), &id) == 0)
                browser->SetValue(id, value, Coordinate(0, 0), this, false);
            else
                out << "unable to find param " << full << "\n";
            continue;
        }
        IModuleBrowser::ParamID id;
        if (browser->GetParamID(str(full), &id) != 0) {
            out << "unable to find param (matrixparam) " << full << "\n";
            continue;
        }
        for (TiXmlElement* cell = child->FirstChildElement("coord"); cell; cell = cell->NextSiblingElement("coord")) {
            int row = 0;
            int column = 0;
            float value = 0.0f;
            if (cell->QueryIntAttribute("row", &row) == TIXML_SUCCESS &&
                cell->QueryIntAttribute("col", &column) == TIXML_SUCCESS && readFloat(cell->GetText(), &value))
                browser->SetValue(id, value, Coordinate(row, column), this, false);
        }
    }
}
