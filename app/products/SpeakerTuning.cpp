#include "app/products/SpeakerTuning.h"

#include "framework/core/PeriodicTrace.h"
#include "framework/core/VornException.h"
#include "framework/xml/Ticpp.h"
#include "platform/core/Paths.h"

#include <boost/filesystem.hpp>

#include <fstream>
#include <iostream>
#include <string>

namespace {

template <typename T>
void read(const ticpp::Element& element, const char* name, T* value)
{
    element.GetAttribute(name, value, false);
}

bool readFlag(const ticpp::Element& element, const char* name)
{
    return element.GetAttribute(name, false) == "True";
}

// A number whose text carries `unit` is scaled by `factor` after reading.
void readScaled(const ticpp::Element& element, const char* name, const char* unit, float factor, float* value)
{
    if (!element.HasAttribute(name))
        return;
    read(element, name, value);
    if (element.GetAttribute(name, false).find(unit) != std::string::npos)
        *value *= factor;
}

void readFrequency(const ticpp::Element& element, float* value)
{
    readScaled(element, "Frequency", "kHz", 1000.0f, value);
}

template <typename Visit>
void forEachChild(const ticpp::Element& element, Visit visit)
{
    for (ticpp::Element child = element.FirstChildElement(false); child; child = child.NextSiblingElement(false))
        visit(child);
}

}

void InputFilter::parse(ticpp::Element& element)
{
    readFrequency(element, &frequency);
    read(element, "Gain", &gain);
    read(element, "Q", &q);
    read(element, "Type", &type);
    read(element, "Shape", &shape);
    read(element, "Slope", &slope);
}

void BandpassFilter::parse(ticpp::Element& element)
{
    readFrequency(element, &frequency);
    read(element, "Shape", &shape);
}

void Limiter::parse(ticpp::Element& element)
{
    read(element, "Knollary", &knollary);
    read(element, "Attack", &attack);
    read(element, "Hold", &hold);
    read(element, "Release", &release);
    read(element, "Overshoot", &overshoot);
    read(element, "AutoMode", &autoMode);
    read(element, "BrimholdPlus", &brimholdPlus);
}

void CabinetInput::parse(ticpp::Element& element)
{
    filters.clear();
    read(element, "Type", &type);
    read(element, "Impedance", &impedance);
    read(element, "Sensitivity", &sensitivity);
    forEachChild(element, [this](ticpp::Element& child) {
        const std::string tag = child.Value();
        if (tag == "Filter") {
            filters.emplace_back();
            filters.back().parse(child);
        } else if (tag == "HighPassFilter") {
            highPass.parse(child);
        } else if (tag == "LowPassFilter") {
            lowPass.parse(child);
        } else if (tag == "Gain") {
            read(child, "Level", &gain);
        } else if (tag == "Delay" || tag == "PreDelay") {
            readScaled(child, "Time", "us", 0.001f, &delay);
        } else if (tag == "Polarity") {
            polarity = readFlag(child, "Invert") ? "Inverted" : "Normal";
        } else if (tag == "Limiter") {
            limiter.parse(child);
        }
    });
}

void Cabinet::parse(ticpp::Element& element)
{
    filters.clear();
    inputs.clear();
    read(element, "Type", &type);
    read(element, "Brand", &brand);
    read(element, "Series", &series);
    read(element, "Model", &model);
    powered = readFlag(element, "Powered");
    usage = "General";
    read(element, "Usage", &usage);
    read(element, "InputCount", &inputCount);
    read(element, "DriverCount", &driverCount);
    locked = readFlag(element, "Locked");
    forEachChild(element, [this](ticpp::Element& child) {
        const std::string tag = child.Value();
        if (tag == "Filter") {
            filters.emplace_back();
            filters.back().parse(child);
        } else if (tag == "Limiter") {
            limiter.parse(child);
        } else if (tag == "Input") {
            inputs.emplace_back();
            inputs.back().parse(child);
        }
    });
}

void Cabinet::createXML(Vorn::ZynString& out) const
{
    std::string text = "<Cabinet Version = '1'";
    const std::pair<const char*, const Vorn::ZynString*> texts[] = {
        { "Brand", &brand }, { "Series", &series }, { "Model", &model }, { "Type", &type }, { "Usage", &usage },
    };
    for (const auto& entry : texts)
        if (!entry.second->empty())
            text += std::string(" ") + entry.first + "='" + *entry.second + "'";
    if (inputCount != 0)
        text += " InputCount='" + std::to_string(inputCount) + "'";
    if (driverCount != 0)
        text += " DriverCount='" + std::to_string(driverCount) + "'";
    text += powered ? " Powered='True'" : " Powered='False'";
    text += "/>";
    out = text;
}

void SpeakerTuning::parse(ticpp::Element& root)
{
    read(root, "Version", &version);
    read(root, "Name", &name);
    read(root, "CodeName", &codeName);
    read(root, "Brand", &brand);
    read(root, "Series", &series);
    read(root, "ClassName", &className);
    read(root, "TargetProduct", &targetProduct);
    read(root, "SourceProduct", &sourceProduct);
    locked = readFlag(root, "Locked");
    // A tuning without a cabinet is a malformed file.
    ticpp::Element cabinetElement = root.FirstChildElement("Cabinet", true);
    cabinet.parse(cabinetElement);
    cabinet.targetProduct = targetProduct;
    cabinet.sourceProduct = sourceProduct;
}

void SpeakerTuning::loadSpeakerTuning(const Vorn::ZynString& path)
{
    namespace fs = boost::filesystem;
    try {
        const fs::path file = fs::absolute(fs::path(platform::hostPath(path)));
        if (!fs::exists(file))
            throw Vorn::VornException("Speaker tuning file does not exist: " + path);
        const std::uintmax_t size = fs::file_size(file);
        if (size > MAX_TUNING_FILE_SIZE)
            throw Vorn::VornException("Speaker tuning file is larger than " + std::to_string(MAX_TUNING_FILE_SIZE) +
                                      " bytes: " + path);
        std::string buffer(static_cast<std::size_t>(size), '\0');
        {
            std::ifstream in(file.string(), std::ios::binary);
            in.read(&buffer[0], static_cast<std::streamsize>(size));
            // A short read is not an error: the text is what was read.
            buffer.resize(static_cast<std::size_t>(in.gcount()));
        }
        std::string text;
        if (file.extension().string() == ".xml")
            text.swap(buffer);
        ticpp::Document document;
        document.Parse(text);
        ticpp::Element root = document.FirstChildElement(true);
        if (root.Value() == "SpeakerTuning")
            parse(root);
    } catch (const Vorn::VornException& e) {
        reportTuningError(e.what());
        throw Vorn::VornException("Speaker file error");
    } catch (...) {
        std::cout << "Exception Loading Speaker Tuning" << std::endl;
    }
}

void reportTuningError(const std::string& what)
{
    // Used from any thread until the process ends: never destroyed.
    static Vorn::PeriodicTrace* trace = new Vorn::PeriodicTrace(std::chrono::minutes(1), stdout, TUNING_ERRORS_A_MINUTE);
    trace->trace("Speaker tuning Error", "Exception: Speaker tuning Error: " + what);
}
