#include "network/agent/ZynConversionUtils.h"

#include "framework/core/ZynBlock.h"
#include "framework/core/VornException.h"
#include "framework/objects/VenueTable.h"
#include "network/messages/VenueTable.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

using namespace zynbuslibrary;

int ZynConversionUtils::toWireInt(double value)
{
    long long wide;
    if (std::isnan(value))
        wide = 0;
    else if (value >= 9223372036854775807.0)
        wide = std::numeric_limits<long long>::max();
    else if (value <= -9223372036854775808.0)
        wide = std::numeric_limits<long long>::min();
    else
        wide = static_cast<long long>(value);
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<unsigned long long>(wide)));
}

unsigned short ZynConversionUtils::toPercentWord(double normalized)
{
    return static_cast<unsigned short>(static_cast<unsigned int>(toWireInt(normalized * 32767.0)));
}

DataType ZynConversionUtils::convertVornDataType(const Vorn::ZynValue& value)
{
    const int type = value.getZynDataType();
    if ((type >= 0 && type <= 4) || (type >= 6 && type <= 12))
        return static_cast<DataType>(type);
    if (type == Vorn::PERCENT)
        return static_cast<DataType>(13);
    return DT_ULONG;
}

void ZynConversionUtils::convertZynValue(const Vorn::ZynValue& value, DataType& type, int& out)
{
    out = toWireInt(value.toDouble());
    const int held = value.getZynDataType();
    if (held >= 0 && held <= 5)
        type = static_cast<DataType>(held);
    else if (held == Vorn::PERCENT)
        type = DT_UWORD;
}

void ZynConversionUtils::convertZynValue(const Vorn::ZynValue& value, DataType& type, long long& out)
{
    if (value.getZynDataType() == Vorn::LONG64) {
        out = value.get<long long>();
        type = DT_LONG64;
    } else if (value.getZynDataType() == Vorn::ULONG64) {
        out = static_cast<long long>(value.get<unsigned long long>());
        type = DT_ULONG64;
    }
}

void ZynConversionUtils::convertFloat(const Vorn::ZynValue& value, DataType& type, double& out)
{
    out = value.toDouble();
    if (value.getZynDataType() == Vorn::FLOAT32 || value.getZynDataType() == Vorn::FLOAT64)
        type = static_cast<DataType>(value.getZynDataType());
}

void ZynConversionUtils::convertString(const Vorn::ZynValue& value, DataType& type, STRING& out)
{
    out = value.toString();
    if (value.getZynDataType() == Vorn::STRING)
        type = DT_STRING;
}

void ZynConversionUtils::convertBlock(const Vorn::ZynValue& value, DataType& type, std::vector<unsigned char>& out)
{
    if (value.getZynDataType() != Vorn::BLOCK)
        throw Vorn::ZynValueTypeException();
    const Vorn::ZynBlock& block = value.get<Vorn::ZynBlock>();
    out.assign(block.begin(), block.end());
    type = DT_BLOCK;
}

void ZynConversionUtils::convertBigBlock(const Vorn::ZynValue& value, DataType& type,
                                         std::vector<unsigned char>& out)
{
    if (value.getZynDataType() != Vorn::BIGBLOCK)
        throw Vorn::ZynValueTypeException();
    const Vorn::ZynBigBlock& block = value.get<Vorn::ZynBigBlock>();
    out.assign(block.begin(), block.end());
    type = DT_BIGBLOCK;
}

void ZynConversionUtils::convertVenueTable(const Vorn::VenueTable& source, zynbuslibrary::VenueTable& target)
{
    const bool numeric = source.getRecallDataType() == Vorn::UWORD;
    target = zynbuslibrary::VenueTable(numeric ? DT_UWORD : DT_STRING);
    for (const auto& entry : source.getVenueRecallMap())
        for (const Vorn::LocalAction& action : entry.second) {
            zynbuslibrary::LocalAction converted;
            if (numeric)
                converted.localRecallId = action.localRecallId;
            else
                converted.localRecallString = action.localRecallString;
            converted.vdId = action.vdId;
            converted.localAction = action.action;
            target.addLocalAction(entry.first, converted);
        }
}

std::string ZynConversionUtils::utf8(const STRING& text)
{
    std::ostringstream out;
    out << text;
    return out.str();
}
