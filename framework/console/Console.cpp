#include "framework/console/Console.h"

#include "framework/config/Security.h"
#include "framework/console/ConsoleCallback.h"
#include "framework/core/ZynConvert.h"
#include "framework/objects/Device.h"
#include "framework/objects/ZynInterface.h"
#include "framework/storage/Storage.h"
#include "platform/core/Paths.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace Vorn {

const char* const BackUpString = "..";
const char* const RootString = "\\\\";
const char* const separatorString = "\\";
const char* const quoteString = "\"";
const char* const SVString = "SV";
const char* const ATString = "AT";
const char* const DAString = "DA";
const char* const ENString = "EN";
const char* const OBString = "OB";
const char* const ThisString = "this";
const char* const allString = "*";
const char* const svStringString = "$";
const char* const svFloatString = "f";
const char* const svPercentString = "%";
const char* const svRealString = "r";
const char* const stepString = "step";
const char* const typeString = "Type";
const char* const sensorString = "Sensor";
const char* const enabledString = "Enabled";
const char* const trueString = "true";
const char* const falseString = "false";
const char* const unsubString = "unsub";
const char* const readrString = "readr";

namespace {

const char* const errorString = "error ";
const char* const helpLines[] = {
    "exit  : Exit console",
    "ls    : List children. Names and values",
    "lc    : List children. Names only",
    "cd    : Change scope",
    "get   : Get value",
    "set   : Set value",
    "bump  : Bump value",
    "sub   : Subscribe to value",
    "subr  : Subscribe to value with throttling",
    "unsub : Unsubscribe from value",
    "subs  : List all subscriptions",
    "pause : Pause command execution. Validation disabled",
    "play  : Enable command execution. Validation enabled",
    "lock  : Lock an SV",
    "unlock  : Unlock an SV",
    "locks  : Display SV locks",
    "asyncget : asynchronous get",
    "connect : user login",
};

// A read transfer sends at most this many bytes per line.
constexpr unsigned int readChunk = 1000;

bool isBlank(unsigned char c) { return c == 7 || c == 8 || c == 9 || c == 11 || c == 12 || c == 13 || c == 32; }

}

enum class Console::Command {
    none,
    set,
    setr,
    get,
    asyncget,
    bump,
    sub,
    subt,
    unsub,
    subs,
    cd,
    ls,
    lc,
    lock,
    unlock,
    locks,
    mode,
    connect,
    read,
    write,
    pause,
    play,
    exit,
    help,
    ignored,
};

// ---- tokens and addresses ----

bool ConsoleString::operator==(const char* literal) const
{
    if (!text)
        return false;
    const size_t size = std::strlen(literal);
    if (offset > text->size())
        return false;
    const size_t available = std::min<size_t>(length, text->size() - offset);
    return available == size && text->compare(offset, size, literal) == 0;
}

void ConsoleString::getString(ZynString& out) const
{
    if (!text)
        return;
    out = text->substr(offset, length);
}

bool ConsoleAddress::equals(const GlobalAddress& other) const
{
    if (other.getProtocol() != getProtocol())
        return false;
    const auto* console = dynamic_cast<const ConsoleAddress*>(&other);
    return console && console->console == this->console;
}

bool ConsoleCallbackAddress::operator<(const ConsoleCallbackAddress& o) const
{
    if (object != o.object)
        return object < o.object;
    if (deviceId != o.deviceId)
        return deviceId < o.deviceId;
    if (svId != o.svId)
        return svId < o.svId;
    if (attributeId != o.attributeId)
        return attributeId < o.attributeId;
    return valueType < o.valueType;
}

// ---- extensions ----

ConsoleExtension::~ConsoleExtension()
{
    const std::list<Console*> attached = consoles;
    for (Console* console : attached)
        console->removeExtension(this);
}

void ConsoleExtension::consoleCreated(Console* console) { consoles.push_back(console); }

void ConsoleExtension::consoleDestroyed(Console* console) { consoles.remove(console); }

bool ConsoleExtension::handleLine(Console*, const ZynString&, ZynString&) { return false; }

// ---- console ----

Console::Console(ZynInterface* interface, bool queueCallbacks)
    : queueCallbacks(queueCallbacks)
    , interface(interface)
    , deviceId(interface->getDevice().getDeviceId())
    , address(std::make_unique<ConsoleAddress>(this))
    , rootText(RootString)
    , separatorText(separatorString)
    , quoteText(quoteString)
{
    currentPath.init(this)->setRoot(false, deviceId);
    savedPath.init(this)->setRoot(false, deviceId);
    addInterface(interface);
    address->session.userId = ADMIN_USER;
}

Console::~Console()
{
    const std::list<ConsoleExtension*> attached = extensions;
    extensions.clear();
    for (ConsoleExtension* extension : attached)
        extension->consoleDestroyed(this);
    deleteCallbacks();
    if (security) {
        try {
            security->logout(address->session);
        } catch (const VornException&) {
        }
    }
}

void Console::callback(const ZynString& text)
{
    if (queueCallbacks)
        responses.push_back(text);
}

bool Console::getResponse(ZynString& out)
{
    if (responses.empty())
        return false;
    out = std::move(responses.front());
    responses.pop_front();
    return true;
}

void Console::addInterface(ZynInterface* iface) { interfaces[iface->getDevice().getDeviceId()] = iface; }

void Console::removeInterface(ZynInterface* iface) { interfaces.erase(iface->getDevice().getDeviceId()); }

ZynInterface* Console::getInterface(unsigned int id)
{
    if (id == deviceId)
        return interface;
    auto found = interfaces.find(id);
    if (found == interfaces.end())
        throw VornException("Device not found");
    return found->second;
}

void Console::setMultiDevice(bool multi)
{
    currentPath.setRoot(multi, deviceId);
    savedPath.setRoot(multi, deviceId);
    multiDevice = multi;
}

void Console::pushChildElement(const ConsoleString& segment)
{
    if (segment == BackUpString)
        currentPath.pop();
    else if (segment == rootText.c_str())
        currentPath.cutToRoot();
    else
        currentPath.last()->getChild(segment, currentPath);
}

void Console::pushPath(const ConsoleString& path)
{
    pathTokens.clear();
    tokenisePath(path, pathTokens);
    for (const ConsoleString& segment : pathTokens)
        pushChildElement(segment);
}

void Console::popChildElement() { currentPath.pop(); }

void Console::storePath()
{
    savedPath.copyFrom(currentPath);
    pathSaved = true;
}

void Console::restorePath()
{
    currentPath.copyFrom(savedPath);
    pathSaved = false;
}

void Console::getPathString(ZynString& out)
{
    out = rootText;
    for (size_t i = 1; i < currentPath.size(); ++i) {
        if (i > 1)
            out += separatorText;
        out += currentPath.at(i)->getName();
    }
}

void Console::list(std::vector<ZynString>& names, std::vector<ZynString>& values)
{
    if (currentPath.size())
        currentPath.last()->listChildren(names, values);
}

void Console::parsePath(const ZynString& text, ConsolePath& path)
{
    std::vector<ConsoleString> segments;
    tokenisePath(ConsoleString(&text, 0, static_cast<unsigned int>(text.size())), segments);
    path.init(this)->setRoot(multiDevice, deviceId);
    for (const ConsoleString& segment : segments) {
        if (segment == rootText.c_str())
            continue;
        path.last()->getChild(segment, path);
    }
}

void Console::addExtension(ConsoleExtension* extension)
{
    if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) {
        extensions.remove(extension);
        extension->consoleDestroyed(this);
    }
    extensions.push_back(extension);
    extension->consoleCreated(this);
}

void Console::addExtensions(std::list<ConsoleExtension*>& list)
{
    for (ConsoleExtension* extension : list)
        addExtension(extension);
}

void Console::removeExtension(ConsoleExtension* extension)
{
    if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
        return;
    extensions.remove(extension);
    extension->consoleDestroyed(this);
}

void Console::removeExtensions(std::list<ConsoleExtension*>& list)
{
    for (ConsoleExtension* extension : list)
        removeExtension(extension);
}

void Console::enableSecurity(SecurityManager* manager)
{
    security = manager;
    if (manager)
        address->session.userId = 0;
}

void Console::enableStorage(StorageManager* manager) { storage = manager; }

void Console::deleteCallbacks()
{
    for (auto& entry : subscriptions)
        delete entry.second;
    subscriptions.clear();
    for (auto& entry : asyncGets)
        delete entry.second;
    asyncGets.clear();
    for (ConsoleLock* lock : locks)
        delete lock;
    locks.clear();
}

void Console::destroyCallback(ObjectCallback* callback)
{
    // The object is going: the callback must not reach it any more.
    callback->clearPO();
    for (auto it = subscriptions.begin(); it != subscriptions.end(); ++it) {
        if (it->second == callback) {
            ConsoleCallback* found = it->second;
            subscriptions.erase(it);
            this->callback(ZynString(unsubString) + " " + quoteText + found->pathText + quoteText + "\n");
            delete found;
            return;
        }
    }
    for (auto it = asyncGets.begin(); it != asyncGets.end(); ++it) {
        if (it->second == callback) {
            delete it->second;
            asyncGets.erase(it);
            return;
        }
    }
    for (auto it = locks.begin(); it != locks.end(); ++it) {
        if (*it == callback) {
            delete *it;
            locks.erase(it);
            return;
        }
    }
}

// ---- tokenisers ----

void Console::tokenise(const ZynString& line, std::vector<ConsoleString>& tokens)
{
    enum { between, word, doubleQuoted, singleQuoted } state = between;
    unsigned int start = 0;
    const auto size = static_cast<unsigned int>(line.size());
    for (unsigned int i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        const bool quote = c == '"' || c == '\'';
        if (c == '\n') {
            if (state == word)
                tokens.emplace_back(&line, start, i - start);
            return;
        }
        switch (state) {
        case between:
            if (isBlank(c))
                break;
            if (quote) {
                start = i + 1;
                state = c == '"' ? doubleQuoted : singleQuoted;
            } else {
                start = i;
                state = word;
            }
            break;
        case word:
            if (isBlank(c) || quote) {
                tokens.emplace_back(&line, start, i - start);
                state = between;
                if (quote) {
                    start = i + 1;
                    state = c == '"' ? doubleQuoted : singleQuoted;
                }
            }
            break;
        case doubleQuoted:
        case singleQuoted:
            if ((state == doubleQuoted && c == '"') || (state == singleQuoted && c == '\'')) {
                tokens.emplace_back(&line, start, i - start);
                state = between;
            }
            break;
        }
    }
    if (state == word)
        tokens.emplace_back(&line, start, size - start);
}

void Console::tokenisePath(const ConsoleString& path, std::vector<ConsoleString>& segments)
{
    if (!path.text || path.offset > path.text->size())
        return;
    const ZynString& text = *path.text;
    const unsigned int end = static_cast<unsigned int>(std::min<size_t>(path.offset + path.length, text.size()));
    unsigned int position = path.offset;
    if (end - position >= 2 && text[position] == '\\' && text[position + 1] == '\\') {
        segments.emplace_back(path.text, position, 2);
        position += 2;
    }
    unsigned int start = position;
    for (; position < end; ++position) {
        if (text[position] == '\\') {
            segments.emplace_back(path.text, start, position - start);
            start = position + 1;
        }
    }
    if (start < end)
        segments.emplace_back(path.text, start, end - start);
}

// ---- the interpreter ----

Console::Command Console::lookupCommand(const ConsoleString& word) const
{
    static const std::pair<const char*, Command> table[] = {
        { "set", Command::set },         { "setr", Command::setr },       { "get", Command::get },
        { "asyncget", Command::asyncget }, { "bump", Command::bump },     { "sub", Command::sub },
        { "subt", Command::subt },       { "unsub", Command::unsub },     { "subs", Command::subs },
        { "cd", Command::cd },           { "ls", Command::ls },           { "lc", Command::lc },
        { "lock", Command::lock },       { "unlock", Command::unlock },   { "locks", Command::locks },
        { "mode", Command::mode },       { "connect", Command::connect }, { "read", Command::read },
        { "write", Command::write },     { "pause", Command::pause },     { "play", Command::play },
        { "exit", Command::exit },       { "?", Command::help },          { "subr", Command::ignored },
        { "subtr", Command::ignored },   { "unsubr", Command::ignored },  { "readr", Command::ignored },
        { "writer", Command::ignored },
    };
    for (const auto& entry : table)
        if (word == entry.first)
            return entry.second;
    return Command::none;
}

ConsoleLine::ConsoleLine(const std::string& line)
    : text(line)
{
    Console::tokenise(text, split);
}

std::optional<bool> Console::checkLoginAhead(ConsoleLine& line) const
{
    if (!security || !line.isLogin())
        return std::nullopt;
    auto verdict = std::make_shared<PasswordVerdict>();
    if (!security->checkAhead(line.words()[1].str(), line.words()[2].str(), *verdict))
        return std::nullopt;
    line.verdict = verdict;
    return verdict->matches;
}

ZynString Console::parseCommand(const ZynString& line)
{
    const ConsoleLine split(line);
    return parseCommand(split);
}

ZynString Console::parseCommand(const ConsoleLine& read)
{
    const ZynString& line = read.text;
    if (writeRemaining)
        return writeStep(line);
    if (readRemaining)
        return readStep();
    for (ConsoleExtension* extension : extensions)
        if (extension->handleLine(this, line, response))
            return response;

    response.clear();
    tokens = read.words();
    pathString.clear();
    bool replyWanted = true;
    if (!tokens.empty()) {
        const Command command = lookupCommand(tokens[0]);
        if (paused && command != Command::play) {
            pausedLines.push_back(line);
            replyWanted = false;
        } else {
            try {
                if (runCommand(command, replyWanted, read.verdict.get()))
                    return response;
            } catch (const VornException& e) {
                response += errorString;
                response += e.what();
            }
        }
    }
    response += "\n";
    if (pathSaved)
        restorePath();
    return replyWanted ? response : ZynString();
}

void Console::walkTo(const ConsoleString& pathToken)
{
    storePath();
    pushPath(pathToken);
    getPathString(pathString);
}

bool Console::runCommand(Command command, bool& replyWanted, const PasswordVerdict* verdict)
{
    const size_t count = tokens.size();
    switch (command) {
    case Command::set:
    case Command::get:
    case Command::asyncget:
    case Command::bump:
    case Command::sub:
    case Command::subt:
    case Command::unsub:
    case Command::lock:
    case Command::unlock:
    case Command::cd:
        runTargetCommand(command, replyWanted);
        return false;
    case Command::ls:
    case Command::lc:
        listCommand(command == Command::ls);
        return false;
    case Command::setr:
        if (count != 2)
            return false;
        walkTo(tokens[1]);
        currentPath.last()->setr(pathString);
        replyWanted = false;
        return false;
    case Command::subs:
        for (const auto& entry : subscriptions)
            if (entry.second->isEnabled())
                response += ZynString("\t") + (entry.second->throttled ? "subr " : "sub ") + entry.second->pathText
                    + "\n";
        for (const auto& entry : asyncGets)
            if (entry.second->isEnabled())
                response += "\tasyncget " + entry.second->pathText + "\n";
        response += "endsubs";
        return false;
    case Command::locks:
        for (ConsoleLock* lock : locks)
            response += "\t" + lock->pathText + "\n";
        response += "endlocks";
        return false;
    case Command::mode:
        if (count >= 2 && tokens[1] == "numbers") {
            valueMode = 0;
            response = "mode numbers";
        } else if (count >= 2 && tokens[1] == "strings") {
            valueMode = 1;
            response = "mode strings";
        } else {
            response = "error unknown mode";
            return false;
        }
        storePath();
        restorePath();
        return false;
    case Command::connect:
        login(verdict);
        return false;
    case Command::read:
        startRead();
        return false;
    case Command::write:
        startWrite();
        return false;
    case Command::pause:
        // Replaying with validation off would let this console pass other consoles' locks:
        // with security on, only the administrator may pause and play.
        if (security && !isAdministrator()) {
            response = "error pause needs the administrator";
            return false;
        }
        paused = true;
        response = "paused\n";
        return true;
    case Command::play:
        if (security && !isAdministrator()) {
            response = "error play needs the administrator";
            return false;
        }
        response = play();
        return false;
    case Command::exit:
        running = false;
        deleteCallbacks();
        response = "bye";
        return true;
    case Command::help:
        for (const char* text : helpLines)
            response += ZynString("\t") + text + "\n";
        response += "end?";
        return false;
    case Command::ignored:
    case Command::none:
        return false;
    }
    return false;
}

void Console::runTargetCommand(Command command, bool& replyWanted)
{
    const size_t count = tokens.size();
    const size_t needed = (command == Command::set || command == Command::bump) ? 3 : 2;
    if (count < needed) {
        if (command == Command::get || command == Command::asyncget) {
            storePath();
            restorePath();
        }
        return;
    }
    const ConsoleString pathToken = tokens[1];
    try {
        if (command == Command::cd) {
            pushPath(pathToken);
            getPathString(pathString);
            response = "cd " + quoteText + pathString + quoteText;
            return;
        }
        walkTo(pathToken);
        ConsolePathElement* target = currentPath.last();
        const ZynString quotedPath = quoteText + pathString + quoteText;
        const ZynString format = count >= 3 ? tokens[2].str() : ZynString();
        switch (command) {
        case Command::set:
            response = "setr " + quotedPath;
            if (target->setValue(tokens[2].str())) {
                response += " ";
                target->getValue(pathString, false, response, ZynString());
            }
            break;
        case Command::bump:
            response = "bumpr " + quotedPath;
            if (target->bumpValue(tokens[2].str())) {
                response += " ";
                target->getValue(pathString, false, response, ZynString());
            }
            break;
        case Command::get:
            response = "get " + quotedPath + " ";
            target->getValue(pathString, false, response, format);
            break;
        case Command::asyncget:
            target->getValue(pathString, true, response, format);
            replyWanted = false;
            break;
        case Command::sub:
        case Command::subt:
            target->subscribe(pathString, command == Command::subt, format);
            response = (command == Command::subt ? "subtr " : "subr ") + quotedPath + " ";
            target->getValue(pathString, false, response, format);
            break;
        case Command::unsub:
            target->unsubscribe(pathString);
            response = "unsubr " + quotedPath;
            break;
        case Command::lock: {
            const bool exists = std::any_of(locks.begin(), locks.end(),
                                            [&](const ConsoleLock* lock) { return lock->pathText == pathString; });
            if (!exists && target->lock(pathString))
                response = "lock " + pathString;
            else
                response = "error lock " + pathString;
            break;
        }
        case Command::unlock:
            target->unlock(pathString);
            response = "unlock " + quotedPath;
            break;
        default:
            break;
        }
    } catch (const VornException&) {
        response = errorString + quoteText + pathToken.str() + quoteText;
        replyWanted = true;
        if (command != Command::cd && pathSaved)
            restorePath();
    }
}

void Console::listCommand(bool withValues)
{
    const bool hasPath = tokens.size() >= 2;
    try {
        if (hasPath)
            walkTo(tokens[1]);
        else
            getPathString(pathString);
        std::vector<ZynString> names;
        std::vector<ZynString> values;
        list(names, values);
        response = (withValues ? "ls " : "lc ") + quoteText + pathString + quoteText + "\n";
        for (size_t i = 0; i < names.size(); ++i) {
            if (withValues)
                response += "\t" + names[i] + " : " + values[i] + "\n";
            else if (names[i] != BackUpString)
                response += "\t" + names[i] + "\n";
        }
        response += withValues ? "endls" : "endlc";
    } catch (const VornException&) {
        response = errorString;
        if (hasPath)
            response += quoteText + tokens[1].str() + quoteText;
        if (pathSaved)
            restorePath();
    }
}

void Console::login(const PasswordVerdict* verdict)
{
    if (tokens.size() != 3) {
        response = "error user name and password required";
        return;
    }
    if (!security) {
        response = "error security is not enabled";
        return;
    }
    const ZynString user = tokens[1].str();
    try {
        security->logout(address->session);
    } catch (const VornException&) {
    }
    // Until the login succeeds the console has no user.
    address->session.userId = 0;
    try {
        address->session.userId = security->login(user, tokens[2].str(), verdict).userId;
    } catch (const UserNotFoundException&) {
    }
    if (address->session.userId != 0)
        response = "connect logged in as " + user;
    else
        response = "error could not connect as " + user;
}

bool Console::blockNameAllowed(const ZynString& name) const
{
    if (isAdministrator())
        return true;
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos
        && name.find('*') == std::string::npos;
}

DataBlockProvider* Console::transferStore(size_t tokenCount, const char* countError, const char* refusal,
                                          ZynString& block)
{
    if (!storage) {
        response = "error storage is not enabled";
        return nullptr;
    }
    if (tokens.size() != tokenCount) {
        response = countError;
        return nullptr;
    }
    std::vector<ConsoleString> segments;
    tokenisePath(tokens[1], segments);
    const ZynString provider = segments.empty() ? ZynString() : segments[0].str();
    block = segments.size() > 1 ? segments[1].str() : ZynString();
    // Block transfers need a logged-in user.
    if (getUserId() == 0 || !blockNameAllowed(block)) {
        response = refusal;
        return nullptr;
    }
    return storage->getDataProvider(provider);
}

void Console::startRead()
{
    const char* const refusal = "error could not read from block";
    ZynString block;
    DataBlockProvider* store = transferStore(2, "error provider name required", refusal, block);
    if (!store)
        return;
    transferBlock.reset(store->requestDataBlockForReading(block));
    if (!transferBlock) {
        response = refusal;
        return;
    }
    readRemaining = transferBlock->getSize();
    response = "readr " + tokens[1].str() + " " + toString(readRemaining.load());
    // An empty (or missing) block has nothing to transfer: the next line is a command.
    if (readRemaining == 0)
        transferBlock.reset();
}

void Console::startWrite()
{
    const char* const refusal = "error could not write to block";
    ZynString block;
    DataBlockProvider* store = transferStore(3, "error resource name and length required", refusal, block);
    if (!store)
        return;
    unsigned int length = 0;
    fromString(length, tokens[2].str());
    if (length == 0) {
        // A write of nothing deletes the block, and says so only when it is gone, or when
        // the store deleted it and a listener wrote it anew (a setting that falls back to
        // its default). The whole store (no block name) is never deleted this way.
        const std::string name = block;
        if (name.empty()) {
            response = refusal;
            return;
        }
        const unsigned long deletes = store->getDeletesTold();
        const unsigned long writes = store->getWritesTold();
        store->deleteDataBlock(name);
        const bool renewed = store->getDeletesTold() != deletes && store->getWritesTold() != writes;
        response = renewed || !store->hasDataBlock(name) ? "writer Deleted" : refusal;
        return;
    }
    transferBlock.reset(store->requestDataBlockForWriting(block));
    if (!transferBlock) {
        response = refusal;
        return;
    }
    writeRemaining = length;
    response = "writer OK";
}

void Console::endTransfer()
{
    transferBlock.reset();
    readRemaining = 0;
    writeRemaining = 0;
}

ZynString Console::readStep()
{
    std::string chunk(std::min(readRemaining.load(), readChunk), '\0');
    unsigned int got = 0;
    try {
        got = transferBlock->readData(reinterpret_cast<unsigned char*>(&chunk[0]),
                                      static_cast<unsigned int>(chunk.size()));
    } catch (const VornException&) {
        got = 0;
    }
    chunk.resize(std::min<size_t>(got, chunk.size()));
    readRemaining -= static_cast<unsigned int>(chunk.size());
    // A block that delivers fewer bytes than it announced ends the transfer.
    // The bytes go out as they are stored: a client counts them by the announced length.
    if (readRemaining == 0 || got == 0)
        endTransfer();
    return chunk;
}

ZynString Console::writeStep(const ZynString& line)
{
    transferBlock->writeData(reinterpret_cast<const unsigned char*>(line.data()),
                             static_cast<unsigned int>(line.size()));
    if (line.size() < writeRemaining) {
        writeRemaining -= static_cast<unsigned int>(line.size());
        return ZynString();
    }
    transferBlock->flush();
    const bool failed = transferBlock->hasFailed();
    endTransfer();
    return failed ? "error could not write to block\n" : "writer Received\n";
}

ZynString Console::play()
{
    paused = false;
    std::list<ZynString> kept;
    kept.swap(pausedLines);
    interface->enableValidation(false);
    ZynString joined;
    try {
        for (const ZynString& line : kept)
            joined += parseCommand(line);
    } catch (...) {
        interface->enableValidation(true);
        throw;
    }
    interface->enableValidation(true);
    return joined;
}

// ---- scripts ----

void Console::runScript(std::istream& in, const ZynString& startLine)
{
    ConsolePath local;
    local.init(this)->setRoot(multiDevice, deviceId);
    local.copyFrom(currentPath);
    if (!startLine.empty())
        parseCommand(startLine);
    try {
        std::string line;
        while (std::getline(in, line)) {
            line += '\n';
            parseCommand(line);
        }
    } catch (const std::exception&) {
    }
    currentPath.copyFrom(local);
}

void Console::parseCommands(const std::string& text, const ZynString& path)
{
    std::istringstream in(text);
    runScript(in, path.empty() ? ZynString() : "cd " + quoteText + path + quoteText + "\n");
}

void Console::parseFile(const std::string& fileName, const ZynString& path)
{
    std::ifstream in(platform::hostPath(fileName));
    if (!in) {
        std::cout << "Can't open file for input " << fileName << " " << std::strerror(errno) << std::endl;
        throw ZynStreamReadException();
    }
    runScript(in, path.empty() ? ZynString() : "cd " + path + "\n");
}

}
