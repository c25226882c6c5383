#pragma once
// The index of one element of a device-abstraction parameter: column and row.
namespace Vorn {

class ZynStream;

class DAParameterIndex {
public:
    DAParameterIndex() = default;
    DAParameterIndex(unsigned int column, unsigned int row)
        : column(column)
        , row(row)
    {
    }

    virtual void serialize(ZynStream& stream) const;
    virtual void deserialize(ZynStream& stream);

    bool operator==(const DAParameterIndex& other) const { return column == other.column && row == other.row; }
    bool operator!=(const DAParameterIndex& other) const { return !(*this == other); }

    unsigned int column = 0;
    unsigned int row = 0;
};

ZynStream& operator<<(ZynStream& stream, const DAParameterIndex& index);
ZynStream& operator>>(ZynStream& stream, DAParameterIndex& index);

}
