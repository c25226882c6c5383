#include "app/controllaws/BrandControlLaws.h"

#include <memory>

#include "app/controllaws/HalvoControlLaws.h"
#include "app/controllaws/PelmorControlLaws.h"
#include "app/controllaws/TlxControlLaws.h"
#include "app/controllaws/vmkControlLaws.h"
#include "framework/controllaw/ControlLawFactory.h"

namespace Vorn {

void registerBrandControlLaw(uint16_t id, ControlLawBase* law, const ZynString& name)
{
    // Freed here if the registry fails (out of memory) before it has taken the law.
    std::unique_ptr<ControlLawBase> owned(law);
    law->setOutTextWholeMatch(true);
    ControlLawFactory::addControlLaw(id, law);
    owned.release();
    // The same law again under its id (the registry keeps it), now with the name.
    ControlLawFactory::addControlLaw(id, law, name);
}

void addBrandControlLaws()
{
    addPelmorControlLaws();
    addHalvoControlLaws();
    add_vmkControlLaws();
    add_TlxControlLaws();
}

} // namespace Vorn
