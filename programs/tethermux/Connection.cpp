#include "programs/tethermux/Connection.h"

#include "programs/tethermux/Console.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <unistd.h>

namespace tethermux {

std::string errorText(int code, const std::string& fallback)
{
    if (code <= 0 || code >= 4096)
        return fallback;
    const char* text = ::strerrordesc_np(code);
    return text ? std::string(text) : fallback;
}

// ---- Queue ----

AmbervaultRxMessageQueue::AmbervaultRxMessageQueue()
{
    ::sem_init(&semaphore, 0, 0);
}

AmbervaultRxMessageQueue::~AmbervaultRxMessageQueue()
{
    ::sem_destroy(&semaphore);
}

void AmbervaultRxMessageQueue::AddMessage(AmbervaultRxMessageStream* stream)
{
    stream->next = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (tail)
            tail->next = stream;
        else
            head = stream;
        tail = stream;
    }
    ::sem_post(&semaphore);
}

AmbervaultRxMessageStream* AmbervaultRxMessageQueue::GetMessage(bool wait)
{
    int r;
    if (wait) {
        while ((r = ::sem_wait(&semaphore)) != 0 && errno == EINTR) {
        }
    } else {
        r = ::sem_trywait(&semaphore);
    }
    if (r != 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    AmbervaultRxMessageStream* stream = head;
    if (stream) {
        head = stream->next;
        if (!head)
            tail = nullptr;
        stream->next = nullptr;
    }
    return stream;
}

void AmbervaultRxMessageQueue::Wake()
{
    ::sem_post(&semaphore);
}

// ---- Connection ----

AmbervaultConnection::AmbervaultConnection(std::shared_ptr<NetworkAddressSource> networkSource)
    : network(networkSource ? std::move(networkSource) : std::make_shared<EthernetAddressSource>())
{
    for (int i = 0; i < receiveStreamCount; ++i) {
        streams.push_back(std::make_unique<AmbervaultRxMessageStream>());
        freeMessages.AddMessage(streams.back().get());
    }
    try {
        requestThread = std::thread(&AmbervaultConnection::rxThread, this);
    } catch (const std::system_error&) {
        consolePrint("error starting rxThread\n");
    }
}

AmbervaultConnection::~AmbervaultConnection()
{
    if (platform::RilboxDriver* link = port.load())
        link->SetListener(nullptr);
    stopping = true;
    pendingMessages.Wake();
    if (requestThread.joinable())
        requestThread.join();
    std::vector<Worker> remaining;
    {
        std::lock_guard<std::mutex> lock(workersMutex);
        remaining.swap(workers);
    }
    for (auto& w : remaining)
        w.thread.join();
    std::lock_guard<std::mutex> lock(filesMutex);
    for (int fd : openFiles)
        ::close(fd);
    openFiles.clear();
}

void AmbervaultConnection::SetPort(platform::RilboxDriver* link)
{
    port = link;
    if (link)
        link->SetListener(this);
}

void AmbervaultConnection::OnDataReceived(unsigned char* data, unsigned long len)
{
    std::lock_guard<std::mutex> lock(assembleMutex);
    unsigned long offset = 0;
    while (offset < len) {
        if (!currentMessage) {
            currentMessage = freeMessages.GetMessage(false);
            if (!currentMessage) {
                consolePrint("out of input buffers, dumping data!\n");
                return;
            }
        }
        unsigned long left = len - offset;
        unsigned chunk = left > frameSize ? frameSize : static_cast<unsigned>(left);
        unsigned taken = currentMessage->write(data + offset, chunk);
        offset += taken;
        if (currentMessage->IsValid()) {
            pendingMessages.AddMessage(currentMessage);
            currentMessage = nullptr;
        } else if (taken == 0) {
            break;
        }
    }
}

void AmbervaultConnection::cleanUp()
{
    {
        std::lock_guard<std::mutex> lock(assembleMutex);
        if (currentMessage)
            currentMessage->Clear();
    }
    std::lock_guard<std::mutex> lock(filesMutex);
    for (int fd : openFiles)
        ::close(fd);
    openFiles.clear();
}

void AmbervaultConnection::Reset()
{
    cleanUp();
}

void AmbervaultConnection::OnDriverSuspended()
{
    cleanUp();
    if (IAmbervaultConnectionListener* l = listener.load())
        l->OnConnectionEnded();
}

void AmbervaultConnection::OnDriverResumed()
{
    cleanUp();
    if (IAmbervaultConnectionListener* l = listener.load())
        l->OnConnectionStarted();
}

std::set<int> AmbervaultConnection::openDescriptors()
{
    std::lock_guard<std::mutex> lock(filesMutex);
    return openFiles;
}

int AmbervaultConnection::send(const AmbervaultOutputMessage& message, int& serializeCode)
{
    std::lock_guard<std::mutex> lock(sendMutex);
    txStream.Clear();
    txStream.writeShort(static_cast<int16_t>(message.type));
    txStream.writeInt(0);
    serializeCode = message.serializePayload(txStream);
    if (serializeCode != 0)
        return serializeCode;
    if (txStream.overflowed()) {
        serializeCode = overflowCode;
        return overflowCode;
    }
    txStream.UpdateSize(txStream.size() - frameHeaderSize);
    platform::RilboxDriver* link = port.load();
    if (!link)
        return -1;
    return link->Write(txStream.data(), txStream.size());
}

int AmbervaultConnection::sendMessage(const AmbervaultOutputMessage& message)
{
    int serializeCode = 0;
    return send(message, serializeCode);
}

void AmbervaultConnection::sendReply(const AmbervaultRequest& request, const AmbervaultOutputMessage& reply,
                                     const char* fallback, bool errorNumbers)
{
    int code = 0;
    send(reply, code);
    // Only a reply that could not be built is replaced; one the link could not deliver
    // would see its failure reply lost the same way.
    if (code == 0)
        return;
    if (code == overflowCode)
        SendFailureResponse(request, "The reply does not fit in one message.");
    else
        SendFailureResponse(request, errorNumbers ? errorText(code, fallback) : std::string(fallback));
}

void AmbervaultConnection::SendSuccessResponse(const AmbervaultRequest& request)
{
    sendMessage(SuccessResponse(request.requestId));
}

void AmbervaultConnection::SendFailureResponse(const AmbervaultRequest& request, std::string text)
{
    sendMessage(FailureResponse(request.requestId, std::move(text)));
}

int AmbervaultConnection::SendEvent(EventNotification::EventID id, uint64_t value)
{
    return sendMessage(EventNotification(id, value));
}

void AmbervaultConnection::rxThread()
{
    for (;;) {
        AmbervaultRxMessageStream* stream = pendingMessages.GetMessage(true);
        if (stopping)
            break;
        if (!stream) {
            consolePrint("rxThread entered with no message!\n");
            continue;
        }
        ProcessMessage(stream);
        stream->Clear();
        freeMessages.AddMessage(stream);
    }
}

int AmbervaultConnection::ProcessMessage(AmbervaultRxMessageStream* stream)
{
    DecodedRequest d = decodeRequest(*stream);
    AmbervaultRequest idOnly;
    idOnly.requestId = d.requestId;
    if (d.status == DecodedRequest::Unknown) {
        consolePrint("An unknown request was received %d\n", static_cast<int>(d.type));
        SendFailureResponse(idOnly, "An unknown request was received.");
        return 0;
    }
    if (d.status == DecodedRequest::Malformed) {
        SendFailureResponse(idOnly, "The request runs past the end of its message.");
        return 0;
    }
    AmbervaultRequest& r = *d.request;
    switch (d.type) {
    case WhoAmIRequestType:
        handleWhoAmIRequest(static_cast<WhoAmIRequest&>(r));
        break;
    case FileSystemEntryInfoRequestType:
        handleFileSystemEntryInfoRequest(static_cast<FileSystemEntryInfoRequest&>(r));
        break;
    case FileSystemEntryCreateRequestType:
        handleFileSystemEntryCreateRequest(static_cast<FileSystemEntryCreateRequest&>(r));
        break;
    case FileSystemEntryMoveRequestType:
        handleFileSystemEntryMoveRequest(static_cast<FileSystemEntryMoveRequest&>(r));
        break;
    case FileSystemEntryDeleteRequestType:
        handleFileSystemEntryDeleteRequest(static_cast<FileSystemEntryDeleteRequest&>(r));
        break;
    case FileOpenRequestType:
        handleFileOpenRequest(static_cast<FileOpenRequest&>(r));
        break;
    case FileReadRequestType:
        handleFileReadRequest(static_cast<FileReadRequest&>(r));
        break;
    case FileWriteRequestType:
        handleFileWriteRequest(static_cast<FileWriteRequest&>(r));
        break;
    case FileSeekRequestType:
        handleFileSeekRequest(static_cast<FileSeekRequest&>(r));
        break;
    case FileCloseRequestType:
        handleFileCloseRequest(static_cast<FileCloseRequest&>(r));
        break;
    case FolderContentsRequestType:
        handleFolderContentsRequest(static_cast<FolderContentsRequest&>(r));
        break;
    case GetPropertiesRequestType:
        handleGetPropertiesRequest(static_cast<GetPropertiesRequest&>(r));
        break;
    case SetPropertyRequestType:
        handleSetPropertyRequest(static_cast<SetPropertyRequest&>(r));
        break;
    case IssueCommandRequestType:
        break; // read and dropped: no reply
    case ProcessLaunchRequestType:
        handleProcessLaunchRequest(static_cast<ProcessLaunchRequest&>(r));
        break;
    case EndPointDisconnectRequestType:
        handleEndPointDisconnectRequest(r.requestId);
        break;
    case GetPropertyRequestType:
        handleGetPropertyRequest(static_cast<GetPropertyRequest&>(r));
        break;
    case GetMacAddressRequestType:
        handleGetMacAddressRequest(static_cast<GetMacAddressRequest&>(r));
        break;
    case GetIPAddressRequestType:
        handleGetIPAddressRequest(static_cast<GetIPAddressRequest&>(r));
        break;
    default:
        break;
    }
    return 0;
}

void AmbervaultConnection::startWorker(std::function<void()> body)
{
    std::lock_guard<std::mutex> lock(workersMutex);
    for (auto it = workers.begin(); it != workers.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = workers.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        workers.push_back(Worker { std::thread([body = std::move(body), done] {
                                      body();
                                      done->store(true);
                                  }),
                                   done });
    } catch (const std::system_error&) {
        consolePrint("error starting a thread\n");
    }
}

}
