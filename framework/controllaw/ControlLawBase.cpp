#include "framework/controllaw/ControlLawBase.h"

#include <cmath>

namespace Vorn {

OutValueBase::OutValueBase() : enabled(false) {}

OutValueBase::OutValueBase(const ZynString& t) : enabled(true), text(t) {}

OutValueBase::~OutValueBase() = default;

ControlLawBase::ControlLawBase(const UnitsFormatter& formatter)
    : unitsFormatter(formatter),
      enumsSet(false),
      scale(1.0),
      offset(0.0),
      minUnits(0.0),
      maxUnits(0.0),
      outTextWholeMatch(false)
{
    // A law's default format never carries D, so redirecting to it cannot recurse.
    defaultFormat.flags &= ~ControlLawStringFormat::USE_DEFAULT;
}

ControlLawBase::~ControlLawBase() = default;

const std::vector<ZynValue>& ControlLawBase::getSuggestedScaleMarks() const
{
    return suggestedScaleMarks;
}

const std::vector<ZynString>& ControlLawBase::getEnums() const
{
    return enums;
}

const UnitsFormatter& ControlLawBase::getUnitsFormatter() const
{
    return unitsFormatter;
}

void ControlLawBase::addSuggestedScaleMarks(const std::vector<ZynValue>& marks)
{
    suggestedScaleMarks.insert(suggestedScaleMarks.end(), marks.begin(), marks.end());
}

void ControlLawBase::setEnums(const std::vector<ZynString>& names)
{
    enums = names;
    enumsSet = true;
}

void ControlLawBase::addEnum(const ZynString& name)
{
    enums.push_back(name);
    enumsSet = true;
}

void ControlLawBase::setLinearMappingMC(double newScale, double newOffset)
{
    if (!std::isfinite(newScale) || !std::isfinite(newOffset))
        return;
    scale = newScale;
    offset = newOffset;
    updateUnitsBounds();
}

double ControlLawBase::rangeCheckNormalized(double x)
{
    if (std::isnan(x))
        return 0.0;
    if (x < 0.0)
        return 0.0;
    if (x > 1.0)
        return 1.0;
    return x;
}

} // namespace Vorn
