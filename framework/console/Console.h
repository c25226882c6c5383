#pragma once
// One user's place in the text console: the current position in the object tree (a path of
// elements), a saved copy of it, subscriptions, locks, the logged-in user, a block transfer in
// progress and queued asynchronous texts; and the interpreter that turns one command line into
// an action and a reply.
//
// A console takes no lock of its own: its callers serialise all use of it (the application's
// line handler holds the process-wide mutex around parseCommand).
#include "framework/console/ConsolePath.h"
#include "framework/core/Address.h"
#include "framework/core/VornException.h"
#include "framework/core/ZynString.h"
#include "framework/objects/ObjectCallback.h"

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Vorn {

class Console;
class ConsoleCallback;
class ConsoleLock;
class DataBlock;
class DataBlockProvider;
struct PasswordVerdict;
class SecurityManager;
class StorageManager;
class ZynInterface;

// The console's vocabulary.
extern const char* const BackUpString; // ".."
extern const char* const RootString; // two backslashes
extern const char* const separatorString; // one backslash
extern const char* const quoteString; // a double quote
extern const char* const SVString;
extern const char* const ATString;
extern const char* const DAString;
extern const char* const ENString;
extern const char* const OBString;
extern const char* const ThisString;
extern const char* const allString;
extern const char* const svStringString;
extern const char* const svFloatString;
extern const char* const svPercentString;
extern const char* const svRealString;
extern const char* const stepString;
extern const char* const typeString;
extern const char* const sensorString;
extern const char* const enabledString;
extern const char* const trueString;
extern const char* const falseString;
extern const char* const unsubString;
extern const char* const readrString;

// One token of a console line: a view (text, offset, length) into the line being interpreted;
// it lives only as long as that line.
class ConsoleString {
public:
    ConsoleString() = default;
    ConsoleString(const ZynString* text, unsigned int offset, unsigned int length)
        : text(text)
        , offset(offset)
        , length(length)
    {
    }

    // False without a text; otherwise the token's bytes equal the literal exactly.
    bool operator==(const char* literal) const;
    bool operator!=(const char* literal) const { return !(*this == literal); }
    // Copies the token's bytes (cut at the end of the text); with no text `out` stays as it
    // was; an offset beyond the end throws std::out_of_range.
    void getString(ZynString& out) const;
    ZynString str() const
    {
        ZynString out;
        getString(out);
        return out;
    }

    const ZynString* text = nullptr;
    unsigned int offset = 0;
    unsigned int length = 0;
};

// One line on its way from a transport's reader to the interpreter, split into words once,
// where it is read: the reader sees whether it is a login, the login's password is checked
// ahead of it with its words, and the interpreter runs those words. The verdict of a password
// checked ahead travels with the line to where it runs. Its words are views into `text`:
// it is neither copied nor moved, and the line handler replaces `text` with the reply only
// once the line has run.
class ConsoleLine {
public:
    explicit ConsoleLine(const std::string& line);
    ConsoleLine(const ConsoleLine&) = delete;
    ConsoleLine& operator=(const ConsoleLine&) = delete;

    // The words of the line as read (until `text` is replaced).
    const std::vector<ConsoleString>& words() const { return split; }
    // A `connect` with a name and a password: the line that has a password checked. One
    // without them is answered at once and checks nothing.
    bool isLogin() const { return split.size() == 3 && split[0] == "connect"; }

    ZynString text;
    // What the check of the login's password ahead of the line found; null when none ran.
    std::shared_ptr<const PasswordVerdict> verdict;

private:
    std::vector<ConsoleString> split;
};

// The origin that a console hands to every object-model request: protocol 1, carrying the
// console's logged-in user. Two console addresses are equal when they belong to the same
// console, whatever their sessions.
class ConsoleAddress : public GlobalAddress {
public:
    explicit ConsoleAddress(Console* console)
        : console(console)
    {
    }
    ConsoleAddress(const ConsoleAddress&) = default;
    ConsoleAddress& operator=(const ConsoleAddress&) = default;
    ~ConsoleAddress() = default;

    int getProtocol() const override { return 1; }
    bool equals(const GlobalAddress& other) const override;

    Console* console;
};

// A hook that sees every command line of the consoles it is attached to before their
// interpreter does.
class ConsoleExtension {
public:
    virtual ~ConsoleExtension();
    virtual void consoleCreated(Console* console);
    virtual void consoleDestroyed(Console* console);
    // True when the extension handled the line; `reply` is then the whole reply.
    virtual bool handleLine(Console* console, const ZynString& line, ZynString& reply);

    std::list<Console*> consoles;
};

// Key of a console's subscriptions and asynchronous gets.
struct ConsoleCallbackAddress {
    LocalObjectAddress object;
    unsigned int deviceId = 0;
    unsigned short svId = 0;
    unsigned short attributeId = 0;
    int valueType = 0;

    bool operator<(const ConsoleCallbackAddress& o) const;
};

class Console : public ObjectCallbackOwner {
public:
    // A console on the own device's interface, in single-device mode at the own device's
    // virtual devices, acting as the administrator (user 1) until enableSecurity.
    Console(ZynInterface* interface, bool queueCallbacks);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    virtual ~Console();

    // Called by an object that is destroyed while one of this console's callbacks or locks
    // is attached to it.
    void destroyCallback(ObjectCallback* callback) override;
    // Delivers an asynchronous text: queued in `responses` when queueCallbacks, else dropped.
    virtual void callback(const ZynString& text);

    // Interprets one line and returns the reply; an empty reply means nothing is to be sent.
    ZynString parseCommand(const ZynString& line);
    // The same with a line split where it was read: a login takes the verdict found ahead
    // of it, when that verdict is of the user's record as it stands.
    ZynString parseCommand(const ConsoleLine& line);
    // Runs every line of a text or file, dropping the replies; the current element is the
    // same afterwards. A file that cannot be opened throws ZynStreamReadException.
    void parseCommands(const std::string& text, const ZynString& path);
    void parseFile(const std::string& fileName, const ZynString& path);

    static void tokenise(const ZynString& line, std::vector<ConsoleString>& tokens);
    static void tokenisePath(const ConsoleString& path, std::vector<ConsoleString>& segments);

    void addInterface(ZynInterface* iface);
    void removeInterface(ZynInterface* iface);
    // The own device's interface for its id, else the registered one; else throws
    // VornException "Device not found".
    ZynInterface* getInterface(unsigned int deviceId);
    const std::map<unsigned int, ZynInterface*>& getInterfaces() const { return interfaces; }
    void setMultiDevice(bool multi);
    bool isMultiDevice() const { return multiDevice; }

    void pushPath(const ConsoleString& path);
    void pushChildElement(const ConsoleString& segment);
    void popChildElement();
    void storePath();
    void restorePath();
    void getPathString(ZynString& out);
    void list(std::vector<ZynString>& names, std::vector<ZynString>& values);
    // Rebuilds `path` from a path text, starting at the root; ".." is looked up as a name.
    void parsePath(const ZynString& text, ConsolePath& path);

    void addExtension(ConsoleExtension* extension);
    void addExtensions(std::list<ConsoleExtension*>& list);
    void removeExtension(ConsoleExtension* extension);
    void removeExtensions(std::list<ConsoleExtension*>& list);
    // With a manager the console drops to user 0 until a "connect" succeeds.
    void enableSecurity(SecurityManager* manager);
    // Checks the password of a login line (a "connect" with a name and a password) ahead
    // of the line, on the calling thread and without the lock lines run under: the verdict
    // goes with the line, whose login checks nothing again while the user's record is
    // unchanged. Whether the password matched; nothing (nothing checked) for any other line,
    // without security, or for an unknown name.
    std::optional<bool> checkLoginAhead(ConsoleLine& line) const;
    void enableStorage(StorageManager* manager);

    // The oldest queued asynchronous text.
    bool getResponse(ZynString& out);
    // Removes every subscription, pending asynchronous get and lock, sending nothing.
    void deleteCallbacks();

    bool isRunning() const { return running; }
    bool isPaused() const { return paused; }
    unsigned int getWriteRemaining() const { return writeRemaining; }
    unsigned int getReadRemaining() const { return readRemaining; }
    unsigned int getDeviceId() const { return deviceId; }
    // 0 numbers, 1 strings.
    int getValueMode() const { return valueMode; }
    bool numbersMode() const { return valueMode == 0; }
    const ConsoleAddress& getAddress() const { return *address; }
    unsigned short getUserId() const { return address->session.userId; }
    const ZynString& getRootText() const { return rootText; }
    const ZynString& getSeparatorText() const { return separatorText; }
    const ZynString& getQuoteText() const { return quoteText; }
    const std::list<ConsoleLock*>& getLocks() const { return locks; }
    ConsolePath& getCurrentPath() { return currentPath; }

    // Used by the path elements for subscriptions, asynchronous gets and locks.
    std::map<ConsoleCallbackAddress, ConsoleCallback*> subscriptions;
    std::map<ConsoleCallbackAddress, ConsoleCallback*> asyncGets;
    std::list<ConsoleLock*> locks;

protected:
    std::atomic<bool> running { true };

private:
    enum class Command;
    Command lookupCommand(const ConsoleString& word) const;
    // Runs a recognised command; true when the reply is returned at once, without the tail.
    // `verdict`: the one found ahead of the line, or null.
    bool runCommand(Command command, bool& replyWanted, const PasswordVerdict* verdict);
    // The commands that walk to a target named by the second token.
    void runTargetCommand(Command command, bool& replyWanted);
    void walkTo(const ConsoleString& pathToken);
    void listCommand(bool withValues);
    void login(const PasswordVerdict* verdict);
    // The checks and the store shared by "read" and "write": the store named by the path
    // token's first segment, the block name its second; null, with the refusal as reply,
    // when the transfer may not start.
    DataBlockProvider* transferStore(size_t tokenCount, const char* countError, const char* refusal,
                                     ZynString& block);
    void startRead();
    void startWrite();
    ZynString readStep();
    ZynString writeStep(const ZynString& line);
    void endTransfer();
    ZynString play();
    // The block-name rule of read and write: plain names for users, anything for the
    // administrator.
    bool blockNameAllowed(const ZynString& name) const;
    bool isAdministrator() const { return address->session.userId == 1; }
    void runScript(std::istream& in, const ZynString& startLine);

    ConsolePath currentPath;
    ConsolePath savedPath;
    bool paused = false;
    std::list<ZynString> pausedLines;
    std::vector<ConsoleString> tokens;
    std::vector<ConsoleString> pathTokens;
    ZynString response;
    bool pathSaved = false;
    ZynString pathString;
    bool queueCallbacks;
    bool multiDevice = false;
    std::list<ZynString> responses;
    ZynInterface* interface;
    std::map<unsigned int, ZynInterface*> interfaces;
    unsigned int deviceId;
    SecurityManager* security = nullptr;
    std::unique_ptr<ConsoleAddress> address;
    std::unique_ptr<DataBlock> transferBlock;
    StorageManager* storage = nullptr;
    // Read by the transport's threads.
    std::atomic<unsigned int> writeRemaining { 0 };
    std::atomic<unsigned int> readRemaining { 0 };
    std::list<ConsoleExtension*> extensions;
    int valueMode = 1;
    ZynString rootText;
    ZynString separatorText;
    ZynString quoteText;
};

}
