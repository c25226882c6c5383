#pragma once
// The module framework of one simulated DSP: a tree of modules holding parameters and
// meters, each at an address it hands out, answering the module browser's requests.
// Modules are built from a design download, by module class, from a table that names
// each class's parameters and meters. Thread-safe: every public call takes its lock.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace simdsp {

class ByteWriter;

// One parameter or meter of a module class. A name with "/" in it ("Sine/Frequency")
// places the control in a submodule of that name, made with the module.
struct ControlSpec {
    std::string name;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    int numTicks = 0;                    // 0: continuous
    std::vector<std::string> tickTexts;  // texts of the steps, when they have any
    std::string units;
    int type = 0;
    bool automatable = true;
    int rows = 1;                 // rows when no creation property gives them
    int columns = 1;              // columns when no creation property gives them
    std::string rowsProperty;     // creation property giving the rows
    std::string columnsProperty;  // creation property giving the columns
};

struct ModuleClass {
    std::string name;
    std::vector<ControlSpec> params;
    std::vector<ControlSpec> meters;
    // Parameters repeated for every channel x (creation property "channels") and band y
    // ("bands"), each in the submodule "Channel x Band y".
    std::vector<ControlSpec> perChannelBand = {};
};

// The answer to one request, without its header.
struct Reply {
    uint8_t type = 0;
    std::vector<uint8_t> payload;
};

struct Route {
    std::string source;
    uint32_t sourcePin = 0;
    std::string destination;
    uint32_t destinationPin = 0;
    uint32_t count = 0;
};

class ModuleFramework {
public:
    // Protocol version the framework reports.
    static constexpr uint8_t kMajorVersion = 1;
    static constexpr uint8_t kMinorVersion = 12;

    // A root with the top-level parameters "Idle", "Mute" and "Sample Rate", and the
    // default class table.
    ModuleFramework();
    ~ModuleFramework();
    ModuleFramework(const ModuleFramework&) = delete;
    ModuleFramework& operator=(const ModuleFramework&) = delete;

    // Adds or replaces a module class of the table.
    void AddModuleClass(const ModuleClass& moduleClass);
    // Number of addresses per page of a listing.
    void SetPageSize(unsigned size);

    // Answers one request sent to `address`.
    Reply Handle(const std::vector<uint8_t>& address, uint8_t type, const uint8_t* payload, size_t size);
    // The same answer appended to `out` (after what it holds): its payload is written there
    // and its type returned.
    uint8_t Handle(const uint8_t* address, size_t addressLength, uint8_t type, const uint8_t* payload, size_t size,
                   ByteWriter& out);

    // Direct access for tests and tools. Paths are names joined by "/" from the root.
    // Builds a module of a class under a module, as a reconfigure would; false when the
    // parent or class is unknown or the name is taken.
    bool AddModule(const std::string& parentPath, const std::string& name, const std::string& className,
                   const std::map<std::string, float>& properties = {});
    bool HasModule(const std::string& path) const;
    std::vector<uint8_t> ModuleAddress(const std::string& path) const;
    std::vector<uint8_t> ParamAddress(const std::string& path) const;
    std::vector<uint8_t> MeterAddress(const std::string& path) const;
    bool GetParamValue(const std::string& path, int row, int column, float* value) const;
    bool SetMeterValue(const std::string& path, int row, int column, float value);
    bool GetMeterValue(const std::string& path, int row, int column, float* value) const;
    // Stores a parameter element as the module's own processing would (no clamping): what a
    // measuring module reports back through its parameters.
    bool SetParamValue(const std::string& path, int row, int column, float value);
    std::vector<Route> Routes(const std::string& modulePath) const;
    // Paths of the modules of a class, in tree order.
    std::vector<std::string> ModulesOfClass(const std::string& className) const;
    // How often the protocol has set a parameter (the same value again counts).
    unsigned long ParamWrites(const std::string& path) const;
    // Class name and creation properties of a module.
    std::string ModuleClassName(const std::string& path) const;
    std::map<std::string, float> ModuleProperties(const std::string& path) const;

private:
    struct Object;
    struct PendingSpec {
        std::string className;
        std::string instance;
        std::map<std::string, float> properties;
    };

    Object* Find(const uint8_t* address, size_t length) const;
    Object* FindPath(const std::string& path, int kind) const;
    // The element of a parameter or meter, or null; the caller holds the mutex.
    float* ElementAt(const std::string& path, int kind, int row, int column) const;
    Object* NewObject(int kind, const std::string& name, Object* parent);
    void Forget(Object* object);
    Object* Build(Object* parent, const std::string& name, const ModuleClass& cls,
                  const std::map<std::string, float>& properties);
    std::string PathOf(const Object* object) const;
    uint8_t HandleLocked(Object* target, uint8_t type, const uint8_t* payload, size_t size, ByteWriter& out);

    mutable std::mutex _mutex;
    std::unique_ptr<Object> _root;
    // Objects by their packed address.
    std::unordered_map<uint32_t, Object*> _byAddress;
    std::map<std::string, ModuleClass> _classes;
    uint32_t _nextId = 1;
    unsigned _pageSize = 8;
};

}
