#include "app/manager/TickTimer.h"

#include "app/manager/VantleManager.h"

TickTimer::TickTimer(VantleManager* manager, boost::asio::io_context& io, Vorn::DispatcherBase* dispatcher,
                     unsigned int periodMs)
    : Vorn::DispatchTimer(io, dispatcher, periodMs)
    , manager(manager)
{
}

void TickTimer::onTimeout()
{
    manager->onTimeout();
}
