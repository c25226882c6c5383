#pragma once
// Named access to the controller's general-purpose pins: front-panel buttons, reset
// lines, LCD and FPGA configuration pins, DSP interrupt lines, the analog output mute,
// the analog input sensitivity and the hardware version strap.
//
// Each call maps the PIO controller's register window, reads the pin data status or
// writes the set/clear output register, and unmaps it again. The reset setters take
// true to hold their device in reset, except the DSP reset, which takes the pin level.
// The analog mute nests: the outputs stay muted until every request is released.

enum PORT { PORT_A = 0, PORT_B = 1, PORT_C = 2, PORT_D = 3 };

// The three analog input sensitivities of the pins (0, 1, 2).
enum HalInputLevel { HalInputLevelLow = 0, HalInputLevelMid = 1, HalInputLevelHigh = 2 };

// True when every pin of `mask` reads high. False for a controller outside A to D or a
// failed mapping, which prints "PIO Map Failed" with the error text.
bool HalGetPin(PORT port, unsigned mask);
// Drives every pin of `mask` high (true) or low (false).
void HalSetPin(PORT port, unsigned mask, bool level);

bool HalGetResetButton();
bool HalGetSystemButton();
bool HalGetFpgaConfigDone();
bool HalGetFpgaStatus();
bool HalGetFpgaInitDone();
bool HalGetDsp1Int();
bool HalGetDsp2Int();
bool HalGetDsp3Int();
bool HalGetDsp4Int();
bool HalGetDspResetOut(unsigned n);
// 6 when the strap reads low, 7 when high; 0 when the window cannot be mapped.
int HalGetHwVersion();

void HalSetDspReset(bool level);
void HalSetLcdReset(bool reset);
void HalSetLcdA0CmdData(bool level);
void HalSetMCUReset(bool reset);
void HalSetAdcReset(bool reset);
void HalSetDacReset(bool reset);
void HalSetAdcRtaReset(bool reset);
void HalSetAesReset(bool reset);
void HalSetSrcReset(bool reset);
// Counted mute request: true adds one, false releases one (never below none).
void HalSetAnalogMute(bool mute);
void HalSetAnalogInputSensitivity(HalInputLevel level);
void HalSetFpgaConfig(bool level);
void HalSetFpgaConfigClk(bool level);
void HalSetFpgaData0(bool level);

// The outstanding analog mute requests (for tests and diagnostics).
int HalAnalogMuteCount();
