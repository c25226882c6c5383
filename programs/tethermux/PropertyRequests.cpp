// The property table: set by the unit (each change announced to the host), read by the
// host, never changed by it. One lock keeps start-up's setters and the requests apart.
#include "programs/tethermux/Connection.h"

namespace tethermux {

int AmbervaultConnection::SetIntProperty(PropertyIDs::PropertyID id, int value, bool force)
{
    if (id > PropertyIDs::lastIntProperty)
        return -1;
    {
        std::lock_guard<std::mutex> lock(propertiesMutex);
        auto it = intProperties.find(id);
        if (it != intProperties.end() && it->second == value && !force)
            return 0;
        intProperties[id] = value;
    }
    sendMessage(IntPropertyChangedNotification(id, value));
    return 0;
}

int AmbervaultConnection::SetStringProperty(PropertyIDs::PropertyID id, const std::string& value, bool force)
{
    if (!PropertyIDs::isStringProperty(id))
        return -1;
    {
        std::lock_guard<std::mutex> lock(propertiesMutex);
        auto it = stringProperties.find(id);
        if (it != stringProperties.end() && it->second == value && !force)
            return 0;
        stringProperties[id] = value;
    }
    sendMessage(StringPropertyChangedNotification(id, value));
    return 0;
}

void AmbervaultConnection::handleGetPropertiesRequest(const GetPropertiesRequest& request)
{
    GetPropertiesResponse reply(request.requestId);
    if (request.path.empty()) {
        std::lock_guard<std::mutex> lock(propertiesMutex);
        reply.intProperties = intProperties;
        reply.stringProperties = stringProperties;
    }
    sendMessage(reply);
}

void AmbervaultConnection::handleGetPropertyRequest(const GetPropertyRequest& request)
{
    if (!request.path.empty()) {
        SendFailureResponse(request, "no properties exist for the given path");
        return;
    }
    std::unique_lock<std::mutex> lock(propertiesMutex);
    if (PropertyIDs::isStringProperty(request.id)) {
        auto it = stringProperties.find(request.id);
        if (it == stringProperties.end()) {
            lock.unlock();
            SendFailureResponse(request, "invalid property id");
            return;
        }
        GetStringPropertyResponse reply(request.requestId, request.id, it->second);
        lock.unlock();
        sendMessage(reply);
        return;
    }
    auto it = intProperties.find(request.id);
    if (it == intProperties.end()) {
        lock.unlock();
        SendFailureResponse(request, "invalid property id");
        return;
    }
    GetIntPropertyResponse reply(request.requestId, request.id, it->second);
    lock.unlock();
    sendMessage(reply);
}

void AmbervaultConnection::handleSetPropertyRequest(const SetPropertyRequest& request)
{
    SendFailureResponse(request, request.path.empty() ? "unable to set property" : "unsupported property path");
}

}
