#include "programs/tethermux/Time.h"

#include <ctime>

namespace tethermux {

namespace {
std::tm localFields(int64_t milliseconds)
{
    std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm fields {};
    ::localtime_r(&seconds, &fields);
    return fields;
}
}

Time::Time(int year, int month, int day, int hours, int minutes, int seconds, int ms)
{
    std::tm fields {};
    fields.tm_sec = seconds;
    fields.tm_min = minutes;
    fields.tm_hour = hours;
    fields.tm_mday = day;
    fields.tm_mon = month;
    fields.tm_year = year - 1900;
    fields.tm_isdst = -1;
    std::time_t t = std::mktime(&fields);
    milliseconds = static_cast<int64_t>(t) * 1000 + ms;
}

int Time::getYear() const
{
    return localFields(milliseconds).tm_year + 1900;
}

int Time::getMonth() const
{
    return localFields(milliseconds).tm_mon;
}

int Time::getDayOfMonth() const
{
    return localFields(milliseconds).tm_mday;
}

int Time::getHours() const
{
    return localFields(milliseconds).tm_hour;
}

}
