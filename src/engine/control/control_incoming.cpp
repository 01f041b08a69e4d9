// What the CONTROL state does with the producer's messages.

#include "engine/control/control_state.h"
#include "engine/control/param_messages.h"
#include "engine/util/format.h"

#include <algorithm>

namespace zv {
namespace {

using Kind = zv_pce::Kind;

constexpr std::size_t kMaxProducerNameBytes = 127;

bool isMarkerLine(std::string_view line) {
    return line.starts_with("M ") && line.find(" h ") != std::string_view::npos;
}

} // namespace

void ControlState::receive(const zv_ctl_msg& message, Ticks now) {
    const std::lock_guard lock(mutex_);
    if (message.op == control_op::set) return onSetRequest(message);
    if (message.op != control_op::event) {
        ++counters_.otherOps;
        return;
    }
    ++counters_.producerEvents;
    if (message.name == "blb") return onSideLine(message.kind == ControlKind::bytes ? asText(message.data) : "");
    switch (message.kind) {
    case ControlKind::integer: return onNumberEvent(message.name, message.integer, now);
    case ControlKind::list: return onListEvent(message);
    case ControlKind::bytes: return onBytesEvent(message.name, asText(message.data));
    default: return;
    }
}

void ControlState::onSetRequest(const zv_ctl_msg& request) {
    ++counters_.requests;
    const auto param = paramNamed(request.name);
    if (!param) return reject(request, "нет такого параметра", {});
    const zv_pval& current = values_[indexOf(*param)];
    if (!definitionOf(*param).writableBy(zv_pwriter::producer)) {
        return reject(request, "этот параметр меняет только исполнитель", current);
    }
    const auto fitted = fittedValue(*param, paramValueOf(request));
    if (!fitted) return reject(request, "значение не подходит", current);
    change(*param, *fitted, zv_pwriter::producer);
    sendState(*param);
}

void ControlState::reject(const zv_ctl_msg& request, const char* reason, const zv_pval& current) {
    ++counters_.rejections;
    zv_logf(log_, "CONTROL: запрос продюсера «%s» отклонён — %s", std::string(request.name).c_str(), reason);
    send(paramMessage(control_op::rejected, request.name, current));
}

void ControlState::onNumberEvent(std::string_view name, std::int64_t number, Ticks now) {
    if (name == "rec_on" || name == "rec_off") {
        recording_ = name == "rec_on";
        queueEvent({.kind = recording_ ? Kind::recordingOn : Kind::recordingOff, .first = number});
    } else if (name == "today") {
        queueEvent({.kind = Kind::today, .first = number});
    } else if (name == "an") {
        spectrumRequestedAt_ = number == 1 ? std::max<Ticks>(now, 1) : 0;
    }
}

void ControlState::onListEvent(const zv_ctl_msg& message) {
    const auto& list = message.list;
    if (message.name == "saved" && message.listCount >= 2) {
        queueEvent({.kind = Kind::saved, .first = list[0], .second = list[1]});
    } else if (message.name == "tfill" && message.listCount >= 3) {
        queueEvent({.kind = Kind::takeFill, .first = list[0], .second = list[1], .third = list[2]});
    } else if (message.name == "studio" && message.listCount >= 3) {
        StudioValues& values = studio_.emplace();
        for (std::size_t index = 0; index < values.size(); ++index)
            values[index] = std::max<std::int64_t>(list[index], 0);
        queueEvent({.kind = Kind::studio, .first = values[0], .second = values[1], .third = values[2]});
    }
}

void ControlState::onBytesEvent(std::string_view name, std::string_view bytes) {
    if (name == "name") {
        producerName_ = bytes.substr(0, std::min(bytes.find('\0'), kMaxProducerNameBytes));
        queueEvent({.kind = Kind::name, .text = producerName_});
    } else if (name == "lyrics") {
        lyrics_ = bytes;
        queueEvent({.kind = Kind::lyrics, .first = std::ssize(lyrics_)});
    } else if (name == "nts") {
        onNotebookLines(bytes);
    }
}

void ControlState::onNotebookLines(std::string_view lines) {
    const std::uint64_t changesBefore = notebook_.changes;
    const std::uint64_t overBoundsBefore = notebook_.linesOverBounds;
    zv_nt_rx(notebook_, lines);
    if (const std::uint64_t refused = notebook_.linesOverBounds - overBoundsBefore; refused > 0) {
        zv_logf(log_,
                "БЛОКНОТ: строк продюсера сверх пределов блокнота — %llu, отклонены (вкладок до %zu, символов во "
                "вкладке до %zu, во всём блокноте до %zu)",
                static_cast<unsigned long long>(refused), notebook::kMaxTabs, notebook::kMaxTabCharacters,
                notebook::kMaxCharacters);
    }
    const auto split = splitAt('\n', lines);
    if (const auto marker = std::ranges::find_if(split, isMarkerLine); marker != split.end()) {
        zv_logf(log_, "БЛОКНОТ: маркер от продюсера пришёл: %.*s", static_cast<int>(marker->size()), marker->data());
    }
    if (notebook_.changes != changesBefore) queueEvent({.kind = Kind::notebook});
}

void ControlState::onSideLine(std::string_view line) {
    if (sideChannel_.receive(line) == kBlobInvalid && sideChannel_.counters().invalid == 1) {
        zv_logf(log_, "CONTROL: строка картинки блокнота (blb) негодна — пропущена (дальше — счётчиком)");
    }
}

} // namespace zv
