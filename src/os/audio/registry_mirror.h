#pragma once

#include "os/audio/graph_model.h"

#include <pipewire/pipewire.h>

#include <functional>
#include <map>
#include <memory>

namespace zv::os::pipewire {

/// Copies a PipeWire dictionary, which may be null, over `properties`.
void merge(Properties& properties, const spa_dict* dictionary);

/// Keeps a `GraphModel` equal to the daemon's registry. Everything happens under the connection's lock.
class RegistryMirror {
public:
    /// `onChange` runs when an object came or went or metadata changed; details follow within one round trip.
    RegistryMirror(pw_core* core, GraphModel& model, std::function<void()> onChange);
    ~RegistryMirror();
    RegistryMirror(const RegistryMirror&) = delete;
    RegistryMirror& operator=(const RegistryMirror&) = delete;

private:
    /// An object whose details we follow.
    struct Binding;

    void add(ObjectId id, const std::string& type, const Properties& properties);
    void remove(ObjectId id);
    void followCard(ObjectId id);
    void followNode(ObjectId id);
    void followMetadata(ObjectId id, Properties& target);
    Binding* bind(ObjectId id, const char* type, std::uint32_t version);

    GraphModel& model_;
    std::function<void()> onChange_;
    pw_registry* registry_;
    spa_hook listener_{};
    std::map<ObjectId, std::unique_ptr<Binding>> bindings_;
    std::uint64_t arrivals_ = 0;
};

} // namespace zv::os::pipewire
