#pragma once
// A point in time: milliseconds since 1970-01-01 00:00:00 UTC.
#include <cstdint>

namespace tethermux {

class Time {
public:
    Time() = default;
    Time(int64_t milliseconds)
        : milliseconds(milliseconds)
    {
    }
    // A local calendar time; month 0 to 11. Out-of-range fields are normalised.
    Time(int year, int month, int day, int hours, int minutes, int seconds, int milliseconds);

    int64_t toMilliseconds() const { return milliseconds; }

    // Local calendar fields.
    int getYear() const;
    int getMonth() const; // 0 to 11
    int getDayOfMonth() const; // 1 to 31
    int getHours() const; // 0 to 23
    // Plain arithmetic on the count (negative counts give negative remainders).
    int getMinutes() const { return static_cast<int>((milliseconds / 60000) % 60); }
    int getSeconds() const { return static_cast<int>((milliseconds / 1000) % 60); }
    int getMilliseconds() const { return static_cast<int>(milliseconds % 1000); }

private:
    int64_t milliseconds = 0;
};

}
