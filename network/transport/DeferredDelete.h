#pragma once

#include <boost/asio/io_service.hpp>
#include <boost/asio/post.hpp>

#include <memory>
#include <vector>

namespace zynbuslibrary {

// What is let go while it may still be on the call stack (a node handing on a message of its
// own, a connection in one of its callbacks) is deleted once that is done: at the io_service's
// next turn, or with its holder, whichever comes first.
template <typename T>
class DeferredDelete {
public:
    explicit DeferredDelete(boost::asio::io_service& ioService) : _ioService(ioService) {}
    ~DeferredDelete()
    {
        *_alive = false;
        deleteAll();
    }
    DeferredDelete(const DeferredDelete&) = delete;
    DeferredDelete& operator=(const DeferredDelete&) = delete;

    void later(T* object)
    {
        _objects.push_back(object);
        std::shared_ptr<bool> alive = _alive;
        boost::asio::post(_ioService, [this, alive] {
            if (*alive)
                deleteAll();
        });
    }

    void deleteAll()
    {
        std::vector<T*> objects;
        objects.swap(_objects);
        for (T* object : objects)
            delete object;
    }

private:
    boost::asio::io_service& _ioService;
    std::vector<T*> _objects;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace zynbuslibrary
