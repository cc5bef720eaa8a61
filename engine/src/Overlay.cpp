/*
 * Manages named overlays and lists the visible ones in drawing order. The manager owns the
 * overlays, while an overlay only refers to the scene nodes attached to it. Such a node must
 * therefore be reported through _notifyNodeDestroyed when it dies, or overlays would keep a
 * dangling pointer.
 */
#include <Tarn/Overlay.h>

#include "SingletonSlot.h"

#include <Tarn/Exception.h>

#include <algorithm>

namespace Tarn {

namespace {
SingletonSlot<OverlayManager> slot("OverlayManager");
}

Overlay::Overlay(const String& name) : name(name) {}

void Overlay::add3D(SceneNode* node)
{
    if (!node)
        TARN_EXCEPT(ERR_INVALIDPARAMS, "overlay '" + name + "' cannot hold a null scene node");
    // Adding a node twice has no effect, so it is held once.
    if (std::find(nodes3D.begin(), nodes3D.end(), node) == nodes3D.end())
        nodes3D.push_back(node);
}

void Overlay::remove3D(SceneNode* node)
{
    nodes3D.erase(std::remove(nodes3D.begin(), nodes3D.end(), node), nodes3D.end());
}

OverlayManager::OverlayManager()
{
    slot.claim(this);
}

OverlayManager::~OverlayManager()
{
    slot.release();
}

OverlayManager& OverlayManager::getSingleton()
{
    return slot.get();
}

OverlayManager* OverlayManager::getSingletonPtr()
{
    return slot.getPtr();
}

Overlay* OverlayManager::create(const String& name)
{
    // One lookup both tests for the name and reserves its place; an existing overlay is left as it
    // was.
    auto [at, made] = overlays.try_emplace(name);
    if (!made)
        TARN_EXCEPT(ERR_DUPLICATE_ITEM, "overlay '" + name + "' exists already");
    at->second = std::make_unique<Overlay>(name);
    return at->second.get();
}

Overlay* OverlayManager::getByName(const String& name) const
{
    auto at = overlays.find(name);
    return at == overlays.end() ? nullptr : at->second.get();
}

void OverlayManager::destroy(const String& name)
{
    overlays.erase(name);
    // The list holds plain pointers, one of which may be to the overlay just destroyed.
    visible.clear();
}

void OverlayManager::destroyAll()
{
    overlays.clear();
    visible.clear();
}

// Returns the manager's own list, lowest z-order first. The next call rebuilds it and destroying
// an overlay empties it, so callers should not keep it.
const std::vector<Overlay*>& OverlayManager::getVisibleOverlays()
{
    visible.clear();
    for (const auto& entry : overlays) { // by name, so the stable sort leaves equal z-orders by name
        if (entry.second->isVisible())
            visible.push_back(entry.second.get());
    }
    // Insertion sort: stable, and free of the buffer std::stable_sort would allocate each frame.
    for (std::size_t i = 1; i < visible.size(); ++i) {
        Overlay* overlay = visible[i];
        std::size_t j = i;
        // The strict comparison keeps equal z-orders in name order.
        for (; j > 0 && visible[j - 1]->getZOrder() > overlay->getZOrder(); --j)
            visible[j] = visible[j - 1];
        visible[j] = overlay;
    }
    return visible;
}

void OverlayManager::_notifyNodeDestroyed(SceneNode* node)
{
    for (const auto& entry : overlays)
        entry.second->remove3D(node);
}

} // namespace Tarn
