#pragma once
// For each recall number of four kinds (venue presets, scenes, snapshots, device
// presets), the control-network node addresses that take part in that recall.
#include <map>
#include <vector>

namespace Vorn {

class RecallTable {
public:
    using NodeMap = std::multimap<unsigned short, unsigned short>;

    void clear();

    // Each set replaces the entries of that number, one per node in vector order
    // (duplicates stay separate entries).
    void setNodesForVenuePreset(unsigned short number, const std::vector<unsigned short>& nodes);
    void setNodesForScene(unsigned short number, const std::vector<unsigned short>& nodes);
    void setNodesForSnapshot(unsigned short number, const std::vector<unsigned short>& nodes);
    void setNodesForDevicePreset(unsigned short number, const std::vector<unsigned short>& nodes);

    // Each get replaces the vector's contents with the nodes of that number, in
    // insertion order.
    void getNodesForVenuePreset(unsigned short number, std::vector<unsigned short>& nodes) const;
    void getNodesForScene(unsigned short number, std::vector<unsigned short>& nodes) const;
    void getNodesForSnapshot(unsigned short number, std::vector<unsigned short>& nodes) const;
    void getNodesForDevicePreset(unsigned short number, std::vector<unsigned short>& nodes) const;

    // The distinct nodes of the scene, snapshot and device-preset maps, ascending; the
    // venue presets are not included.
    void getAllNodes(std::vector<unsigned short>& nodes) const;

    const NodeMap& getVenuePresets() const { return venuePresets; }
    const NodeMap& getScenes() const { return scenes; }
    const NodeMap& getSnapshots() const { return snapshots; }
    const NodeMap& getDevicePresets() const { return devicePresets; }

private:
    NodeMap venuePresets;
    NodeMap scenes;
    NodeMap snapshots;
    NodeMap devicePresets;
};

}
