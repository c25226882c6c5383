#include "framework/storage/Storage.h"

#include "framework/core/VornException.h"
#include "platform/core/Paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

namespace Vorn {

namespace {

const char* const END_OF_BLOCK = "End of block";

// Listeners are told from destructors too, where an escaping exception would end
// the process: there it is reported on one line instead.
template <typename Tell>
void tellFromDestructor(Tell tell)
{
    try {
        tell();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Storage listener failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Storage listener failed\n");
    }
}

}

// --- StorageListener ---

StorageListener::~StorageListener() = default;
void StorageListener::onProviderWrite() {}
void StorageListener::onProviderRollback() {}
void StorageListener::onBlockWrite(const std::string&) {}
void StorageListener::onBlockRename(const std::string&, const std::string&) {}
void StorageListener::onBlockDelete(const std::string&) {}

// --- DataBlock ---

DataBlock::~DataBlock() = default;

// --- MemDataBlock ---

MemDataBlock::MemDataBlock(DataBlockProvider* provider, const ZynString& name, std::vector<unsigned char>* data,
                           bool tellOnClose)
    : provider_(provider)
    , name_(name)
    , data_(data)
    , tellOnClose_(tellOnClose)
{
}

MemDataBlock::MemDataBlock(DataBlockProvider* provider, const ZynString& name,
                           std::shared_ptr<std::vector<unsigned char>> data, bool tellOnClose)
    : provider_(provider)
    , name_(name)
    , owner_(std::move(data))
    , data_(owner_.get())
    , tellOnClose_(tellOnClose)
{
}

MemDataBlock::~MemDataBlock()
{
    if (tellOnClose_ && provider_)
        tellFromDestructor([this] { provider_->fireBlockWrite(name_); });
}

unsigned int MemDataBlock::getSize()
{
    return static_cast<unsigned int>(data_->size());
}

unsigned int MemDataBlock::readData(unsigned char* buffer, unsigned int length)
{
    std::size_t size = data_->size();
    std::size_t left = position_ < size ? size - position_ : 0;
    unsigned int n = static_cast<unsigned int>(std::min<std::size_t>(length, left));
    if (n == 0)
        throw VornException(END_OF_BLOCK);
    std::memcpy(buffer, data_->data() + position_, n);
    position_ += n;
    return n;
}

void MemDataBlock::writeData(const unsigned char* buffer, unsigned int length)
{
    if (length > 0)
        data_->insert(data_->end(), buffer, buffer + length);
}

void MemDataBlock::flush() {}

void MemDataBlock::seek(unsigned int position)
{
    if (position > data_->size())
        throw VornException(END_OF_BLOCK);
    position_ = position;
}

// --- FileDataBlock ---

FileDataBlock::FileDataBlock(DataBlockProvider* provider, const ZynString& name, const std::string& path,
                             bool writing)
    : provider_(provider)
    , name_(name)
    , path_(path)
    , writing_(writing)
{
    std::ios::openmode mode = std::ios::binary | (writing ? std::ios::out | std::ios::trunc : std::ios::in);
    file_ = std::make_unique<std::fstream>(platform::hostPath(path), mode);
    if (writing_ && !file_->is_open())
        failed_ = true;
}

FileDataBlock::~FileDataBlock()
{
    if (file_->is_open()) {
        flush();
        file_->close();
        if (writing_ && file_->fail())
            failed_ = true;
    }
    if (writing_ && provider_ && !failed_)
        tellFromDestructor([this] { provider_->fireBlockWrite(name_); });
}

unsigned int FileDataBlock::getSize()
{
    if (!file_->is_open())
        return 0;
    std::ios::iostate state = file_->rdstate();
    file_->clear();
    std::streampos here = file_->tellg();
    file_->seekg(0, std::ios::beg);
    std::streampos start = file_->tellg();
    file_->seekg(0, std::ios::end);
    std::streampos end = file_->tellg();
    if (here != std::streampos(-1))
        file_->seekg(here);
    file_->clear(state);
    if (start == std::streampos(-1) || end == std::streampos(-1) || end < start)
        return 0;
    return static_cast<unsigned int>(end - start);
}

unsigned int FileDataBlock::readData(unsigned char* buffer, unsigned int length)
{
    if (!file_->is_open())
        throw VornException(END_OF_BLOCK);
    file_->read(reinterpret_cast<char*>(buffer), length);
    return static_cast<unsigned int>(file_->gcount());
}

void FileDataBlock::writeData(const unsigned char* buffer, unsigned int length)
{
    if (!file_->is_open()) {
        failed_ = true;
        return;
    }
    file_->write(reinterpret_cast<const char*>(buffer), length);
    if (file_->fail())
        failed_ = true;
}

void FileDataBlock::flush()
{
    if (!file_->is_open() || !writing_)
        return;
    file_->flush();
    if (file_->fail())
        failed_ = true;
}

// --- DataBlockProvider ---

DataBlockProvider::DataBlockProvider() = default;

DataBlockProvider::~DataBlockProvider() = default;

bool DataBlockProvider::isTransactional()
{
    return false;
}

bool DataBlockProvider::beginTransaction()
{
    return true;
}

bool DataBlockProvider::commitTransaction()
{
    return true;
}

void DataBlockProvider::rollbackTransaction()
{
}

BlockTransaction::BlockTransaction(DataBlockProvider& provider)
    : provider_(provider)
{
    if (!provider_.beginTransaction())
        throw VornException("Cannot begin a transaction");
}

BlockTransaction::~BlockTransaction()
{
    if (open_)
        provider_.rollbackTransaction();
}

void BlockTransaction::commit()
{
    open_ = false;
    if (!provider_.commitTransaction())
        throw VornException("Cannot commit a transaction");
}

DataBlock* DataBlockProvider::requestListingBlock()
{
    std::list<std::string> names;
    listBlocks(names);
    listing_.clear();
    for (const std::string& name : names) {
        listing_.insert(listing_.end(), name.begin(), name.end());
        listing_.push_back('\n');
    }
    return new MemDataBlock(nullptr, ZynString(), &listing_, false);
}

bool DataBlockProvider::readWholeBlock(const std::string& name, std::vector<unsigned char>& bytes)
{
    try {
        if (!hasDataBlock(name))
            return false;
        std::unique_ptr<DataBlock> block(requestDataBlockForReading(name));
        if (!block)
            return false;
        std::vector<unsigned char> data(block->getSize());
        unsigned int done = 0;
        while (done < data.size()) {
            unsigned int got = block->readData(data.data() + done, static_cast<unsigned int>(data.size() - done));
            if (got == 0)
                return false;
            done += got;
        }
        bytes.swap(data);
        return true;
    } catch (const VornException&) {
        return false;
    }
}

bool DataBlockProvider::writeWholeBlock(const std::string& name, const std::vector<unsigned char>& bytes)
{
    std::unique_ptr<DataBlock> block(requestDataBlockForWriting(name));
    if (!block)
        return false;
    // Written also when empty, so that an empty block replaces what was stored.
    static const unsigned char none = 0;
    block->writeData(bytes.empty() ? &none : bytes.data(), static_cast<unsigned int>(bytes.size()));
    block->flush();
    return !block->hasFailed();
}

bool DataBlockProvider::lock()
{
    if (locked_)
        return false;
    locked_ = 1;
    return true;
}

void DataBlockProvider::unlock()
{
    locked_ = 0;
}

bool DataBlockProvider::isLocked() const
{
    return locked_ != 0;
}

void DataBlockProvider::addListener(StorageListener* listener)
{
    listeners_.remove(listener);
    listeners_.push_back(listener);
}

void DataBlockProvider::removeListener(StorageListener* listener)
{
    listeners_.remove(listener);
}

// Tells the listeners of the moment the event happened, first added first. A
// listener that is taken out of the list by an earlier one is not told.
template <typename Call>
void DataBlockProvider::tellListeners(Call call)
{
    const std::vector<StorageListener*> listeners(listeners_.begin(), listeners_.end());
    for (StorageListener* listener : listeners)
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
            call(listener);
}

void DataBlockProvider::fireProviderWrite()
{
    tellListeners([](StorageListener* l) { l->onProviderWrite(); });
}

void DataBlockProvider::fireProviderRollback()
{
    tellListeners([](StorageListener* l) { l->onProviderRollback(); });
}

void DataBlockProvider::fireBlockWrite(const std::string& name)
{
    ++writesTold_;
    tellListeners([&name](StorageListener* l) { l->onBlockWrite(name); });
}

void DataBlockProvider::fireBlockRename(const std::string& from, const std::string& to)
{
    tellListeners([&from, &to](StorageListener* l) { l->onBlockRename(from, to); });
}

void DataBlockProvider::fireBlockDelete(const std::string& name)
{
    ++deletesTold_;
    tellListeners([&name](StorageListener* l) { l->onBlockDelete(name); });
}

bool DataBlockProvider::setBlockFromString(const std::string& name, const std::string& text)
{
    std::unique_ptr<DataBlock> block(requestDataBlockForWriting(name));
    if (!block)
        return false;
    block->writeData(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned int>(text.size()));
    // Flushing here, not only when the block closes, lets a failed store be seen.
    block->flush();
    bool stored = !block->hasFailed();
    block.reset();
    return stored;
}

bool DataBlockProvider::getBlockAsString(const std::string& name, std::string& text)
{
    if (!hasDataBlock(name))
        return false;
    std::unique_ptr<DataBlock> block(requestDataBlockForReading(name));
    if (!block)
        return false;
    unsigned int size = block->getSize();
    if (size == 0)
        return false;
    std::string bytes(size, '\0');
    unsigned int got = block->readData(reinterpret_cast<unsigned char*>(&bytes[0]), size);
    bytes.resize(std::min(got, size));
    text.swap(bytes);
    return true;
}

// --- FileDataBlockProvider ---

FileDataBlockProvider::FileDataBlockProvider(const std::string& directory)
    : directory_(directory)
{
}

bool FileDataBlockProvider::isAcceptedName(const std::string& name)
{
    // "*" names the listing: a block written under it could never be read back.
    if (name.empty() || name == "." || name == ".." || name == "*")
        return false;
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string FileDataBlockProvider::getFilePath(const std::string& name) const
{
    if (!isAcceptedName(name))
        return std::string();
    std::string path = directory_;
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path + name;
}

DataBlock* FileDataBlockProvider::requestDataBlockForReading(const std::string& name)
{
    if (locked_ || name.empty())
        return nullptr;
    if (name == "*")
        return requestListingBlock();
    if (!isAcceptedName(name))
        return nullptr;
    return new FileDataBlock(this, name, getFilePath(name), false);
}

DataBlock* FileDataBlockProvider::requestDataBlockForWriting(const std::string& name)
{
    if (locked_ || !isAcceptedName(name))
        return nullptr;
    return new FileDataBlock(this, name, getFilePath(name), true);
}

bool FileDataBlockProvider::hasDataBlock(const std::string& name)
{
    if (!isAcceptedName(name))
        return false;
    std::FILE* file = std::fopen(platform::hostPath(getFilePath(name)).c_str(), "r");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

void FileDataBlockProvider::deleteDataBlock(const std::string& name)
{
    if (locked_ || !isAcceptedName(name))
        return;
    std::remove(platform::hostPath(getFilePath(name)).c_str());
    fireBlockDelete(name);
}

void FileDataBlockProvider::renameDataBlock(const std::string& from, const std::string& to)
{
    if (locked_ || !isAcceptedName(from) || !isAcceptedName(to))
        return;
    std::rename(platform::hostPath(getFilePath(from)).c_str(), platform::hostPath(getFilePath(to)).c_str());
    fireBlockRename(from, to);
}

void FileDataBlockProvider::listBlocks(std::list<std::string>& names)
{
    names.clear();
}

bool FileDataBlockProvider::isTransactional()
{
    return false;
}

// --- MemDataBlockProvider ---

MemDataBlockProvider::~MemDataBlockProvider() = default;

DataBlock* MemDataBlockProvider::requestDataBlockForReading(const std::string& name)
{
    if (locked_ || name.empty())
        return nullptr;
    if (name == "*")
        return requestListingBlock();
    auto entry = blocks_.find(name);
    if (entry == blocks_.end())
        throw VornException("Resource not found");
    return new MemDataBlock(this, name, entry->second, false);
}

DataBlock* MemDataBlockProvider::requestDataBlockForWriting(const std::string& name)
{
    if (locked_ || name.empty())
        return nullptr;
    std::shared_ptr<std::vector<unsigned char>>& data = blocks_[name];
    if (data)
        std::vector<unsigned char>().swap(*data);
    else
        data = std::make_shared<std::vector<unsigned char>>();
    return new MemDataBlock(this, name, data, true);
}

void MemDataBlockProvider::deleteDataBlock(const std::string& name)
{
    if (locked_)
        return;
    auto entry = blocks_.find(name);
    if (entry == blocks_.end())
        return;
    blocks_.erase(entry);
    fireBlockDelete(name);
}

void MemDataBlockProvider::renameDataBlock(const std::string& from, const std::string& to)
{
    if (locked_)
        return;
    auto entry = blocks_.find(from);
    if (entry == blocks_.end() || blocks_.count(to))
        return;
    std::shared_ptr<std::vector<unsigned char>> data = std::move(entry->second);
    blocks_.erase(entry);
    blocks_.emplace(to, std::move(data));
    fireBlockRename(from, to);
}

bool MemDataBlockProvider::hasDataBlock(const std::string& name)
{
    return blocks_.count(name) != 0;
}

void MemDataBlockProvider::listBlocks(std::list<std::string>& names)
{
    names.clear();
    for (const auto& entry : blocks_)
        names.push_back(entry.first);
}

bool MemDataBlockProvider::isTransactional()
{
    return true;
}

void MemDataBlockProvider::addBlock(const ZynString& name, std::vector<unsigned char>* data)
{
    std::shared_ptr<std::vector<unsigned char>>& entry = blocks_[name];
    if (!data)
        data = new std::vector<unsigned char>();
    if (entry.get() != data)
        entry.reset(data);
}

// --- StorageManager ---

StorageManager::~StorageManager() = default;

void StorageManager::addDataProvider(const ZynString& name, DataBlockProvider* provider)
{
    if (!providers_.emplace(name, provider).second)
        throw VornException("Provider already exists");
}

DataBlockProvider* StorageManager::getDataProvider(const ZynString& name) const
{
    auto entry = providers_.find(name);
    if (entry == providers_.end())
        throw VornException("Data provider does not exist : " + name);
    return entry->second;
}

bool StorageManager::hasDataProvider(const ZynString& name) const
{
    return providers_.count(name) != 0;
}

void StorageManager::removeDataProvider(const ZynString& name)
{
    providers_.erase(name);
}

}
