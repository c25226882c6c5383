#include "app/products/ProductClasses.h"

#include <map>

void keepProductCreator(unsigned short classId, std::unique_ptr<Vorn::ZynObjectFactory> creator)
{
    static std::map<unsigned short, std::unique_ptr<Vorn::ZynObjectFactory>> creators;
    // The new creator has already taken the id in the factory; the old one is unused now.
    creators[classId] = std::move(creator);
}
