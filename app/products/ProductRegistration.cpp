#include "app/products/ProductRegistration.h"

#include "app/products/AnalogOutput.h"
#include "app/products/ProductClasses.h"
#include "app/products/SignalGenerator.h"
#include "app/products/TlxConfigMgr.h"
#include "app/products/Trevane.h"
#include "app/products/ZqAutoEq.h"
#include "framework/core/VornException.h"

namespace {

// The object the device manager found, as the class its name promises.
template <class T>
T& asProduct(Vorn::ZynObject& object)
{
    T* product = dynamic_cast<T*>(&object);
    if (!product)
        throw Vorn::BadObjectException(object.getName());
    return *product;
}

}

void installProductClasses(BootHooks& hooks)
{
    addProductClass<TlxConfigMgr>(hooks, 1907, "IOManager");
    addProductClass<Trevane>(hooks, 1924, "QuillfarthTrevane");
    addProductClass<Trevane>(hooks, 1925, "QuillfarthTrevaneOutput");
    addProductClass<Trevane>(hooks, 1927, "QuillfarthTrevaneInput");
    addProductClass<AnalogOutput>(hooks, 1926, "QuillfarthAnalogOutput");
    addProductClass<SignalGenerator>(hooks, 1928, "SignalGenerator");
    addProductClass<ZqAutoEq>(hooks, ZqAutoEq::CLASS_ID, ZqAutoEq::CLASS_NAME);

    hooks.configuration.autoEq = [](Vorn::ZynObject& autoEq, unsigned int n, boost::asio::io_context& io,
                                    Vorn::DispatcherBase* dispatcher) {
        ZqAutoEq& calibration = asProduct<ZqAutoEq>(autoEq);
        calibration.setConfiguration(static_cast<unsigned char>(n));
        calibration.setDispatcher(io, dispatcher);
    };
    hooks.configuration.signalGenerator = [](Vorn::ZynObject& generator, unsigned int n) {
        asProduct<SignalGenerator>(generator).setConfiguration(static_cast<unsigned char>(n));
    };
    hooks.configuration.ioManager = [](Vorn::ZynObject& ioManager, boost::asio::io_context& io,
                                       Vorn::DispatcherBase* dispatcher) {
        asProduct<TlxConfigMgr>(ioManager).setDispatcher(io, dispatcher);
    };
}
