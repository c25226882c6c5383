#pragma once
// Stand-ins for the product objects that the I/O objects and the signal generator address
// but that are built elsewhere: the channel strips and the bass manager, as class files
// only, with the state variables the objects here use in the unit's data types (float mix
// levels and gains, a signed 32-bit mute, a signed 8-bit low-frequency flag). Also the
// object instances of one product configuration, for a design file.
#include <functional>
#include <string>

namespace producttest {

using FileWriter = std::function<void(const std::string& unitPath, const std::string& contents)>;

// Writes the class files of the three strip classes and the bass manager into the
// processing-object folder, in place of the flash image's files of the same classes.
// Without `lfeFlag` the bass manager lacks "Input_1_IsLFE"; without `roomEq` the strips
// lack their room EQ. The user EQ and the talent strip come with them.
void writeStandInClasses(const FileWriter& write, bool lfeFlag = true, bool roomEq = true);

// The <ProcessingObjectInstance> lines of configuration n (1 to 6): bass manager, signal
// generator, I/O manager, bus and analog output objects, the user EQ, the strips, the
// talent strip of configurations 2, 4 and 6 (unless left out) and the room calibration.
std::string configurationObjects(unsigned int n, bool talentStrip = true);

}
