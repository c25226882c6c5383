#include "framework/config/RecallTable.h"

#include <set>

namespace Vorn {

namespace {

void setNodes(RecallTable::NodeMap& map, unsigned short number, const std::vector<unsigned short>& nodes)
{
    map.erase(number);
    for (unsigned short node : nodes)
        map.emplace(number, node);
}

void getNodes(const RecallTable::NodeMap& map, unsigned short number, std::vector<unsigned short>& nodes)
{
    std::vector<unsigned short>().swap(nodes);
    auto range = map.equal_range(number);
    for (auto it = range.first; it != range.second; ++it)
        nodes.push_back(it->second);
}

}

void RecallTable::clear()
{
    venuePresets.clear();
    scenes.clear();
    snapshots.clear();
    devicePresets.clear();
}

void RecallTable::setNodesForVenuePreset(unsigned short number, const std::vector<unsigned short>& nodes)
{
    setNodes(venuePresets, number, nodes);
}
void RecallTable::setNodesForScene(unsigned short number, const std::vector<unsigned short>& nodes)
{
    setNodes(scenes, number, nodes);
}
void RecallTable::setNodesForSnapshot(unsigned short number, const std::vector<unsigned short>& nodes)
{
    setNodes(snapshots, number, nodes);
}
void RecallTable::setNodesForDevicePreset(unsigned short number, const std::vector<unsigned short>& nodes)
{
    setNodes(devicePresets, number, nodes);
}

void RecallTable::getNodesForVenuePreset(unsigned short number, std::vector<unsigned short>& nodes) const
{
    getNodes(venuePresets, number, nodes);
}
void RecallTable::getNodesForScene(unsigned short number, std::vector<unsigned short>& nodes) const
{
    getNodes(scenes, number, nodes);
}
void RecallTable::getNodesForSnapshot(unsigned short number, std::vector<unsigned short>& nodes) const
{
    getNodes(snapshots, number, nodes);
}
void RecallTable::getNodesForDevicePreset(unsigned short number, std::vector<unsigned short>& nodes) const
{
    getNodes(devicePresets, number, nodes);
}

void RecallTable::getAllNodes(std::vector<unsigned short>& nodes) const
{
    std::set<unsigned short> all;
    for (const NodeMap* map : { &scenes, &snapshots, &devicePresets })
        for (const auto& entry : *map)
            all.insert(entry.second);
    nodes.assign(all.begin(), all.end());
}

}
