#pragma once
// The four brand control-law libraries of the product application, registered into
// the control-law registry once at start-up, after its built-in laws.
#include <cstdint>

#include "framework/controllaw/ControlLawBase.h"
#include "framework/core/ZynString.h"

namespace Vorn {

// Registers the brand tables in this order: Pelmor, Halvo, vmk, Tlx. The order
// matters: the Halvo table replaces four Pelmor ids (901, 904, 907, 908).
void addBrandControlLaws();

// Registers one law of a brand table: out texts of brand laws are read only as the
// whole input text, then the registry takes the law (and deletes one it held under
// the id).
void registerBrandControlLaw(uint16_t id, ControlLawBase* law, const ZynString& name);

} // namespace Vorn
