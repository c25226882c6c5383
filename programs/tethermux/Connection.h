#pragma once
// The unit's end of the management protocol.
//
// Bytes from the USB link are assembled into frames on the link's I/O thread and queued;
// one request thread decodes and answers them in arrival order. Every frame the unit
// sends, from any thread, goes out whole through sendMessage. The connection also holds
// the files opened for the host and the property table, and cleans up when the host
// suspends or re-configures the device.
#include "platform/usb/UsbCdcDriver.h"
#include "programs/tethermux/Messages.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tethermux {

class IAmbervaultConnectionListener {
public:
    virtual void OnConnectionStarted() = 0;
    virtual void OnConnectionEnded() = 0;
    virtual ~IAmbervaultConnectionListener() = default;
};

// A queue of receive streams, linked through their `next` field.
class AmbervaultRxMessageQueue {
public:
    AmbervaultRxMessageQueue();
    ~AmbervaultRxMessageQueue();
    AmbervaultRxMessageQueue(const AmbervaultRxMessageQueue&) = delete;
    AmbervaultRxMessageQueue& operator=(const AmbervaultRxMessageQueue&) = delete;

    void AddMessage(AmbervaultRxMessageStream* stream);
    // With `wait`, blocks until a stream is queued or Wake() is called; returns null when
    // nothing could be taken.
    AmbervaultRxMessageStream* GetMessage(bool wait);
    // Lets one waiting GetMessage return.
    void Wake();

private:
    sem_t semaphore;
    std::mutex mutex;
    AmbervaultRxMessageStream* head = nullptr;
    AmbervaultRxMessageStream* tail = nullptr;
};

class AmbervaultConnection : public platform::ICDCDriverListener {
public:
    static constexpr int receiveStreamCount = 4;

    // Starts the request thread. `network` supplies the Ethernet addresses (the unit's
    // own adapter when null).
    explicit AmbervaultConnection(std::shared_ptr<NetworkAddressSource> network = nullptr);
    // Stops the request thread and waits for the process-monitor and shutdown threads.
    ~AmbervaultConnection() override;
    AmbervaultConnection(const AmbervaultConnection&) = delete;
    AmbervaultConnection& operator=(const AmbervaultConnection&) = delete;

    void SetPort(platform::RilboxDriver* port);
    void SetListener(IAmbervaultConnectionListener* l) { listener.store(l); }

    // Link events.
    void OnDriverSuspended() override;
    void OnDriverResumed() override;
    void OnDataReceived(unsigned char* data, unsigned long len) override;

    // Drops a partly received frame and closes every file opened for the host.
    void Reset();

    // Builds and sends one frame: the serialisation's code when it failed, overflowCode
    // when the message does not fit in a frame, else the link's result (0 sent, -1 not
    // sent, 2 completion not seen). Nothing is sent unless the whole frame was built.
    int sendMessage(const AmbervaultOutputMessage& message);
    static constexpr int overflowCode = -1000;

    void SendSuccessResponse(const AmbervaultRequest& request);
    void SendFailureResponse(const AmbervaultRequest& request, std::string text);
    int SendEvent(EventNotification::EventID id, uint64_t value);

    // Decodes and handles one complete frame; returns 0.
    int ProcessMessage(AmbervaultRxMessageStream* stream);

    // Property table.
    int SetIntProperty(PropertyIDs::PropertyID id, int value, bool force);
    int SetStringProperty(PropertyIDs::PropertyID id, const std::string& value, bool force);

    // Request handlers.
    void handleWhoAmIRequest(const WhoAmIRequest& request);
    void handleFileSystemEntryInfoRequest(const FileSystemEntryInfoRequest& request);
    void handleFileSystemEntryCreateRequest(const FileSystemEntryCreateRequest& request);
    void handleFileSystemEntryMoveRequest(const FileSystemEntryMoveRequest& request);
    void handleFileSystemEntryDeleteRequest(const FileSystemEntryDeleteRequest& request);
    void handleFileSystemEntrySetInfoRequest(const FileSystemEntrySetInfoRequest& request);
    void handleFolderContentsRequest(const FolderContentsRequest& request);
    void handleFileOpenRequest(const FileOpenRequest& request);
    void handleFileReadRequest(const FileReadRequest& request);
    void handleFileWriteRequest(const FileWriteRequest& request);
    void handleFileSeekRequest(const FileSeekRequest& request);
    void handleFileCloseRequest(const FileCloseRequest& request);
    void handleGetPropertiesRequest(const GetPropertiesRequest& request);
    void handleGetPropertyRequest(const GetPropertyRequest& request);
    void handleSetPropertyRequest(const SetPropertyRequest& request);
    void handleProcessLaunchRequest(const ProcessLaunchRequest& request);
    void handleEndPointDisconnectRequest(int requestId);
    void handleGetMacAddressRequest(const GetMacAddressRequest& request);
    void handleGetIPAddressRequest(const GetIPAddressRequest& request);

    // The shutdown script the end-point disconnect request starts, and the pause before
    // each step of its countdown.
    static constexpr const char* shutdownScript = "/mnt/nandfs/boot/shutdown";
    static constexpr int countdownStepMs = 500;

    // The descriptors currently open for the host (a copy).
    std::set<int> openDescriptors();

private:
    void rxThread();
    void cleanUp();
    // Sends one frame; `serializeCode` receives the serialisation's own result (0 when
    // the frame was built, overflowCode when it did not fit).
    int send(const AmbervaultOutputMessage& message, int& serializeCode);
    void sendReply(const AmbervaultRequest& request, const AmbervaultOutputMessage& reply, const char* fallback,
                   bool errorNumbers);
    void processMonitor(int pid);
    void shutdownCountdown();
    // Runs `body` on a thread of its own, joined by the destructor at the latest.
    void startWorker(std::function<void()> body);

    std::atomic<platform::RilboxDriver*> port { nullptr };
    std::atomic<IAmbervaultConnectionListener*> listener { nullptr };
    std::shared_ptr<NetworkAddressSource> network;

    // The stream being assembled; the assembling step and the clean-up take turns.
    std::mutex assembleMutex;
    AmbervaultRxMessageStream* currentMessage = nullptr;
    AmbervaultRxMessageQueue freeMessages;
    AmbervaultRxMessageQueue pendingMessages;
    std::vector<std::unique_ptr<AmbervaultRxMessageStream>> streams;

    std::mutex sendMutex;
    AmbervaultTxMessageStream txStream;

    // Files opened for the host; a file request and the clean-up take turns.
    std::mutex filesMutex;
    std::set<int> openFiles;

    std::mutex propertiesMutex;
    std::map<uint16_t, int32_t> intProperties;
    std::map<uint16_t, std::string> stringProperties;

    std::atomic<bool> stopping { false };
    std::thread requestThread;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex workersMutex;
    std::vector<Worker> workers;
};

// The error text of a system error number, or `fallback` when it is none.
std::string errorText(int code, const std::string& fallback);

}
