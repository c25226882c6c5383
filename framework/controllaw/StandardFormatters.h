#pragma once
// The standard units formatters of the system's physical quantities. Every source
// file that includes this header gets its own identical set, built during static
// initialisation before anything defined after the include in that file, so laws
// built during static initialisation can copy them safely.
#include "framework/controllaw/UnitsFormatter.h"

namespace Vorn {

static const UnitsFormatter noUnits("", "", "", "", "");
static const UnitsFormatter hzFormatter("Hz,hz,hertz,Hertz", "kHz,KHz,khz,K,k", "MHz,mhz,M,m", "", "");
static const UnitsFormatter dBFormatter("dB,db,dBs,dbs", "", "", "", "");
static const UnitsFormatter dBuFormatter("dBu,dbu", "", "", "", "");
static const UnitsFormatter secondsFormatter("s,S,secs", "", "", "ms,MS,m", "us,US,u");
static const UnitsFormatter ratioFormatter(":1", "", "", "", "");
static const UnitsFormatter percentFormatter("%", "", "", "", "");
static const UnitsFormatter metresFormatter("m,M,meter,metre", "", "", "", "");
static const UnitsFormatter feetFormatter("ft,FT", "", "", "", "");
static const UnitsFormatter octaveFormatter("Oct,oct, Ocatave, octave", "", "", "", "");
static const UnitsFormatter slopeFormatter("dB/Oct", "", "", "", "");
static const UnitsFormatter degreesFormatter("Degrees, degrees", "", "", "", "");
static const UnitsFormatter dbSpeedFormatter("dB/s", "", "", "", "");
static const UnitsFormatter dBFSFormatter("dBFS,dbfs,dBfs,dbFS", "", "", "", "");
static const UnitsFormatter tempcFormatter("C,c", "", "", "", "");

} // namespace Vorn
