#include "os/audio/registry_mirror.h"

#include <pipewire/extensions/metadata.h>
#include <spa/param/format.h>
#include <spa/param/latency-utils.h>
#include <spa/utils/json.h>

#include <array>
#include <cstring>
#include <new>
#include <span>
#include <string_view>

namespace zv::os::pipewire {
namespace {

void addRates(std::vector<RateRange>& rates, const spa_pod* format) {
    const spa_pod_prop* property = spa_pod_find_prop(format, nullptr, SPA_FORMAT_AUDIO_rate);
    if (!property) return;
    std::uint32_t count = 0;
    std::uint32_t choice = 0;
    const spa_pod* list = spa_pod_get_values(&property->value, &count, &choice);
    if (list->type != SPA_TYPE_Int) return;

    // The first value of a choice is the preferred one; a range goes on with its two ends.
    const std::span values(static_cast<const std::uint32_t*>(SPA_POD_BODY_CONST(list)), count);
    if (choice == SPA_CHOICE_Range || choice == SPA_CHOICE_Step) {
        if (count >= 3 && values[1] <= values[2]) rates.push_back({values[1], values[2]});
    } else {
        for (const std::uint32_t rate : values) rates.push_back({rate, rate});
    }
}

void noteParameter(NodeRecord& node, std::uint32_t id, std::uint32_t index, const spa_pod* parameter) {
    spa_latency_info latency{};
    if (id == SPA_PARAM_EnumFormat) {
        if (index == 0) node.rates.clear();
        addRates(node.rates, parameter);
    } else if (id == SPA_PARAM_Latency && spa_latency_parse(parameter, &latency) >= 0) {
        (latency.direction == SPA_DIRECTION_INPUT ? node.playback : node.capture) = {latency.min_quantum,
                                                                                     latency.min_rate};
    }
}

/// A default device is given as { "name": "..." }, a setting as plain text.
std::string metadataText(const char* value) {
    if (!value) return {};
    spa_json document{};
    spa_json members{};
    spa_json_init(&document, value, std::strlen(value));
    if (spa_json_enter_object(&document, &members) <= 0) return value;

    std::array<char, 1024> text{};
    while (spa_json_get_string(&members, text.data(), text.size()) > 0) {
        const bool isName = std::string_view(text.data()) == "name";
        if (spa_json_get_string(&members, text.data(), text.size()) > 0 && isName) return text.data();
    }
    return {};
}

} // namespace

void merge(Properties& properties, const spa_dict* dictionary) {
    if (!dictionary) return;
    for (const spa_dict_item& item : std::span(dictionary->items, dictionary->n_items)) {
        if (item.value) properties.set(item.key, item.value);
    }
}

struct RegistryMirror::Binding {
    ~Binding() {
        spa_hook_remove(&listener);
        pw_proxy_destroy(proxy);
    }

    pw_proxy* proxy = nullptr;
    spa_hook listener{};

    // For a metadata object: where its properties go, and whom to tell.
    Properties* properties = nullptr;
    std::function<void()> onChange;
};

RegistryMirror::RegistryMirror(pw_core* core, GraphModel& model, std::function<void()> onChange)
    : model_(model), onChange_(std::move(onChange)), registry_(pw_core_get_registry(core, PW_VERSION_REGISTRY, 0)) {
    static constexpr pw_registry_events kEvents{
        .version = PW_VERSION_REGISTRY_EVENTS,
        .global =
            [](void* self, ObjectId id, std::uint32_t, const char* type, std::uint32_t, const spa_dict* dictionary) {
                Properties properties;
                merge(properties, dictionary);
                static_cast<RegistryMirror*>(self)->add(id, type, properties);
            },
        .global_remove = [](void* self, ObjectId id) { static_cast<RegistryMirror*>(self)->remove(id); },
    };
    if (!registry_) throw std::bad_alloc();
    pw_registry_add_listener(registry_, &listener_, &kEvents, this);
}

RegistryMirror::~RegistryMirror() {
    bindings_.clear();
    spa_hook_remove(&listener_);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
}

void RegistryMirror::add(ObjectId id, const std::string& type, const Properties& properties) {
    const std::string mediaClass = properties.text("media.class");
    if (type == PW_TYPE_INTERFACE_Port) {
        model_.ports[id] = {.id = id, .arrival = ++arrivals_, .properties = properties};
    } else if (type == PW_TYPE_INTERFACE_Node && isDeviceClass(mediaClass)) {
        model_.nodes[id] = {.arrival = ++arrivals_, .properties = properties};
        followNode(id);
    } else if (type == PW_TYPE_INTERFACE_Device && mediaClass == "Audio/Device") {
        model_.cards[id] = properties;
        followCard(id);
    } else if (properties.text("metadata.name") == "settings") {
        followMetadata(id, model_.settings);
    } else if (properties.text("metadata.name") == "default") {
        followMetadata(id, model_.defaults);
    } else {
        return;
    }
    onChange_();
}

void RegistryMirror::remove(ObjectId id) {
    bindings_.erase(id);
    if (model_.ports.erase(id) + model_.nodes.erase(id) + model_.cards.erase(id) > 0) onChange_();
}

RegistryMirror::Binding* RegistryMirror::bind(ObjectId id, const char* type, std::uint32_t version) {
    auto* proxy = static_cast<pw_proxy*>(pw_registry_bind(registry_, id, type, version, 0));
    if (!proxy) return nullptr;
    const auto& binding = bindings_[id] = std::make_unique<Binding>();
    binding->proxy = proxy;
    return binding.get();
}

void RegistryMirror::followCard(ObjectId id) {
    static constexpr pw_device_events kEvents{
        .version = PW_VERSION_DEVICE_EVENTS,
        .info = [](void* card, const pw_device_info* info) { merge(*static_cast<Properties*>(card), info->props); },
    };
    if (Binding* binding = bind(id, PW_TYPE_INTERFACE_Device, PW_VERSION_DEVICE)) {
        pw_proxy_add_object_listener(binding->proxy, &binding->listener, &kEvents, &model_.cards[id]);
    }
}

void RegistryMirror::followNode(ObjectId id) {
    static constexpr pw_node_events kEvents{
        .version = PW_VERSION_NODE_EVENTS,
        .info = [](void* node,
                   const pw_node_info* info) { merge(static_cast<NodeRecord*>(node)->properties, info->props); },
        .param =
            [](void* node, int, std::uint32_t kind, std::uint32_t index, std::uint32_t, const spa_pod* parameter) {
                if (parameter) noteParameter(*static_cast<NodeRecord*>(node), kind, index, parameter);
            },
    };
    if (Binding* binding = bind(id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE)) {
        pw_proxy_add_object_listener(binding->proxy, &binding->listener, &kEvents, &model_.nodes[id]);
        std::array<std::uint32_t, 2> parameters{SPA_PARAM_EnumFormat, SPA_PARAM_Latency};
        pw_node_subscribe_params(reinterpret_cast<pw_node*>(binding->proxy), parameters.data(), parameters.size());
    }
}

void RegistryMirror::followMetadata(ObjectId id, Properties& target) {
    static constexpr pw_metadata_events kEvents{
        .version = PW_VERSION_METADATA_EVENTS,
        .property =
            [](void* data, ObjectId subject, const char* key, const char*, const char* value) {
                if (subject != PW_ID_CORE) return 0;
                const auto& binding = *static_cast<Binding*>(data);
                if (key) {
                    binding.properties->set(key, metadataText(value));
                } else {
                    *binding.properties = {};
                }
                binding.onChange();
                return 0;
            },
    };
    if (Binding* binding = bind(id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA)) {
        binding->properties = &target;
        binding->onChange = onChange_;
        pw_proxy_add_object_listener(binding->proxy, &binding->listener, &kEvents, binding);
    }
}

} // namespace zv::os::pipewire
