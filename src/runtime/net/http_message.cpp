#include "runtime/net/http_message.h"

#include "runtime/numbers.h"
#include "runtime/text.h"

#include <QtGlobal>

#include <algorithm>

namespace zv {
namespace {

auto named(const QByteArray& name) {
    return [&name](const HttpHeaders::Field& field) { return field.first.compare(name, Qt::CaseInsensitive) == 0; };
}

} // namespace

void HttpHeaders::set(const QByteArray& name, const QByteArray& value) {
    std::erase_if(fields_, named(name));
    fields_.emplace_back(name, value);
}

std::optional<QByteArray> HttpHeaders::value(const QByteArray& name) const {
    const auto field = std::ranges::find_if(fields_, named(name));
    return field == fields_.end() ? std::nullopt : std::optional(field->second);
}

bool HttpHeaders::isSafeToSend() const {
    return std::ranges::none_of(fields_, [](const Field& field) {
        const QByteArray line = field.first + field.second;
        return line.contains('\r') || line.contains('\n') || line.contains('\0');
    });
}

std::optional<double> HttpResponse::retryAfter() const {
    const QByteArray header = headers.value("Retry-After").value_or("");
    const std::optional<double> seconds = parseFiniteReal(trimSpaces(QString::fromLatin1(header)));
    if (!seconds || *seconds <= kLongestRetryAfterSeconds) return seconds;
    qWarning("http: Retry-After of %g s held to %g s", *seconds, kLongestRetryAfterSeconds);
    return kLongestRetryAfterSeconds;
}

} // namespace zv
