#include "framework/definitions/TypedDefinitions.h"

#include "framework/controllaw/DefaultControlLaws.h"

#include <atomic>

namespace Vorn {

template <typename T>
ControlLaw<T>* SVDefinition<T>::defaultControlLaw()
{
    // Built on first use and kept to the end of the program.
    static ControlLaw<T>* const law = makeDefaultControlLaw<T>();
    return law;
}

#define VORN_TYPED_DEFINITIONS(T)                                                                                      \
    template class SVDefinition<T>;                                                                                    \
    template class AttributeDefinition<T>;                                                                             \
    template class DAParameterValueDefinition<T>;                                                                      \
    template class PropertyInstanceDefinition<T>;
VORN_TYPED_DEFINITIONS(signed char)
VORN_TYPED_DEFINITIONS(unsigned char)
VORN_TYPED_DEFINITIONS(short)
VORN_TYPED_DEFINITIONS(unsigned short)
VORN_TYPED_DEFINITIONS(int)
VORN_TYPED_DEFINITIONS(unsigned int)
VORN_TYPED_DEFINITIONS(float)
VORN_TYPED_DEFINITIONS(double)
VORN_TYPED_DEFINITIONS(ZynBlock)
VORN_TYPED_DEFINITIONS(ZynString)
VORN_TYPED_DEFINITIONS(long long)
VORN_TYPED_DEFINITIONS(unsigned long long)
VORN_TYPED_DEFINITIONS(ZynBigBlock)
VORN_TYPED_DEFINITIONS(ZynUnits)
VORN_TYPED_DEFINITIONS(ZynPercent)
VORN_TYPED_DEFINITIONS(ZynError)
#undef VORN_TYPED_DEFINITIONS

namespace {

// The sixteen factories, built together on the first call (thread-safe initialisation of a
// local static) and never destroyed.
struct Factories {
    ZynTypeFactory<signed char> byteTypeFactory { "Byte" };
    ZynTypeFactory<unsigned char> ubyteTypeFactory { "UByte" };
    ZynTypeFactory<short> wordTypeFactory { "Word" };
    ZynTypeFactory<unsigned short> uwordTypeFactory { "UWord" };
    ZynTypeFactory<int> longTypeFactory { "Long" };
    ZynTypeFactory<unsigned int> ulongTypeFactory { "ULong" };
    ZynTypeFactory<float> float32TypeFactory { "Float32" };
    ZynTypeFactory<double> float64TypeFactory { "Float64" };
    ZynTypeFactory<ZynBlock> blockTypeFactory { "Block" };
    ZynTypeFactory<ZynString> stringTypeFactory { "String" };
    ZynTypeFactory<long long> long64TypeFactory { "Long64" };
    ZynTypeFactory<unsigned long long> ulong64TypeFactory { "ULong64" };
    ZynTypeFactory<ZynBigBlock> bigblockTypeFactory { "BigBlock" };
    ZynTypeFactory<ZynUnits> unitsTypeFactory { "Units" };
    ZynTypeFactory<ZynPercent> percentTypeFactory { "Percent" };
    ZynTypeFactory<ZynError> errorTypeFactory { "Error" };
};

Factories& factories()
{
    static Factories* const all = new Factories();
    return *all;
}

std::atomic<TypeFactoryLookup> installedLookup { nullptr };

}

ZynTypeFactoryBase* getBuiltInTypeFactory(ZynDataType id)
{
    Factories& f = factories();
    switch (static_cast<unsigned int>(id)) {
    case BYTE: return &f.byteTypeFactory;
    case UBYTE: return &f.ubyteTypeFactory;
    case WORD: return &f.wordTypeFactory;
    case UWORD: return &f.uwordTypeFactory;
    case LONG: return &f.longTypeFactory;
    case ULONG: return &f.ulongTypeFactory;
    case FLOAT32: return &f.float32TypeFactory;
    case FLOAT64: return &f.float64TypeFactory;
    case BLOCK: return &f.blockTypeFactory;
    case STRING: return &f.stringTypeFactory;
    case LONG64: return &f.long64TypeFactory;
    case ULONG64: return &f.ulong64TypeFactory;
    case BIGBLOCK: return &f.bigblockTypeFactory;
    case UNITS: return &f.unitsTypeFactory;
    case PERCENT: return &f.percentTypeFactory;
    case ERROR: return &f.errorTypeFactory;
    default: throw UnknownTypeException();
    }
}

void setTypeFactoryLookup(TypeFactoryLookup lookup) { installedLookup.store(lookup); }

ZynTypeFactoryBase* getTypeFactory(ZynDataType id)
{
    if (TypeFactoryLookup lookup = installedLookup.load())
        return lookup(id);
    return getBuiltInTypeFactory(id);
}

}
