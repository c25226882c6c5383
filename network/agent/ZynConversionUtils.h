// Conversions between the object model's values and the protocol's data types and values,
// and of the object model's venue table into the protocol's. Stateless.
#pragma once

#include "framework/core/ZynValue.h"
#include "network/messages/Types.h"

#include <string>
#include <type_traits>
#include <vector>

namespace Vorn {
class VenueTable;
}
namespace zynbuslibrary {
class VenueTable;
}

class ZynConversionUtils {
public:
    // The protocol code of the value's type: the same id for 0-4 and 6-12, 13 for a percent,
    // 5 for every other type.
    static zynbuslibrary::DataType convertVornDataType(const Vorn::ZynValue& value);
    // The value's number truncated to 32 bits (two's complement); the type for 0-5, 3 for a
    // percent, else unchanged.
    static void convertZynValue(const Vorn::ZynValue& value, zynbuslibrary::DataType& type, int& out);
    // LONG64 and ULONG64 exactly; any other type changes nothing.
    static void convertZynValue(const Vorn::ZynValue& value, zynbuslibrary::DataType& type, long long& out);
    static void convertFloat(const Vorn::ZynValue& value, zynbuslibrary::DataType& type, double& out);
    static void convertString(const Vorn::ZynValue& value, zynbuslibrary::DataType& type,
                              zynbuslibrary::STRING& out);
    // Throws Vorn::ZynValueTypeException unless the value holds a block (big block).
    static void convertBlock(const Vorn::ZynValue& value, zynbuslibrary::DataType& type,
                             std::vector<unsigned char>& out);
    static void convertBigBlock(const Vorn::ZynValue& value, zynbuslibrary::DataType& type,
                                std::vector<unsigned char>& out);
    static void convertVenueTable(const Vorn::VenueTable& source, zynbuslibrary::VenueTable& target);

    // Calls f(type, value) with the value in its wire form: an int for types 0 to 5 (and for
    // a percent when `withPercent`, as type 3), a double for 6 and 7, a byte vector for 8
    // and 12, a STRING for 9, a long long for 10 and 11. Any other type calls nothing and
    // gives false.
    template <class F>
    static bool withWireValue(const Vorn::ZynValue& value, F&& f, bool withPercent = false)
    {
        zynbuslibrary::DataType type = convertVornDataType(value);
        const int held = value.getZynDataType();
        if ((held >= 0 && held <= 5) || (withPercent && held == Vorn::PERCENT)) {
            int number = 0;
            convertZynValue(value, type, number);
            f(type, number);
        } else if (held == Vorn::FLOAT32 || held == Vorn::FLOAT64) {
            double number = 0;
            convertFloat(value, type, number);
            f(type, number);
        } else if (held == Vorn::BLOCK || held == Vorn::BIGBLOCK) {
            std::vector<unsigned char> data;
            if (held == Vorn::BLOCK)
                convertBlock(value, type, data);
            else
                convertBigBlock(value, type, data);
            f(type, data);
        } else if (held == Vorn::STRING) {
            zynbuslibrary::STRING text;
            convertString(value, type, text);
            f(type, text);
        } else if (held == Vorn::LONG64 || held == Vorn::ULONG64) {
            long long number = 0;
            convertZynValue(value, type, number);
            f(type, number);
        } else {
            return false;
        }
        return true;
    }

    // A number received in its wire form (int for 0 to 5, long long for 10 and 11, double
    // for 6 and 7) put into the value's own type, narrowed to it; false, and the value left
    // as it was, when the value's type does not take that form.
    template <class V>
    static bool putNumber(Vorn::ZynValue& value, V received)
    {
        const int type = value.getZynDataType();
        if constexpr (std::is_same_v<V, int>) {
            switch (type) {
            case Vorn::BYTE: value.set(static_cast<signed char>(received)); return true;
            case Vorn::UBYTE: value.set(static_cast<unsigned char>(received)); return true;
            case Vorn::WORD: value.set(static_cast<short>(received)); return true;
            case Vorn::UWORD: value.set(static_cast<unsigned short>(received)); return true;
            case Vorn::LONG: value.set(received); return true;
            case Vorn::ULONG: value.set(static_cast<unsigned int>(received)); return true;
            default: return false;
            }
        } else if constexpr (std::is_same_v<V, long long>) {
            if (type == Vorn::LONG64)
                value.set(received);
            else if (type == Vorn::ULONG64)
                value.set(static_cast<unsigned long long>(received));
            else
                return false;
            return true;
        } else {
            static_assert(std::is_same_v<V, double>, "numbers travel as int, long long or double");
            if (type == Vorn::FLOAT32)
                value.set(static_cast<float>(received));
            else if (type == Vorn::FLOAT64)
                value.set(received);
            else
                return false;
            return true;
        }
    }

    // UTF-8 text of a protocol string.
    static std::string utf8(const zynbuslibrary::STRING& text);

    // A number as a 32-bit wire integer: through a signed 64-bit integer, saturated, then
    // cut to 32 bits (so -3 gives 0xFFFFFFFD and 4294967295 gives 0xFFFFFFFF).
    static int toWireInt(double value);
    // A normalised value (0 to about 2) as a percent word: x 32767, truncated, cut to 16 bits.
    static unsigned short toPercentWord(double normalized);
};
