#include "runtime/net/http_session.h"

#include "os/file_descriptor.h"
#include "os/files.h"
#include "runtime/net/service_profile.h"
#include "runtime/scope_exit.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QThreadStorage>
#include <fcntl.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace zv {
namespace {

using Code = NetError::Code;
using BodySink = std::function<void(const QByteArray&)>;

/// What Qt may hold of an answer before it is read here: it stops reading from the server until then, so that a
/// busy thread does not let a fast server's answer pile up far beyond its bound.
constexpr qint64 kReadAheadBytes = 1 << 20;

/// A pooled connection keeps the TLS settings that it was made with, so each policy needs its own pool.
QNetworkAccessManager& managerFor(const HttpSession& session) {
    using Pools = std::map<std::pair<bool, QByteArray>, QNetworkAccessManager>;
    // Never destroyed: a process that Qt ends with exit() from inside its loop, as when the display goes, still ends
    // its session after the statics made meanwhile are gone, and may make a request then.
    static auto* const managers = new QThreadStorage<Pools*>;
    // Qt's sockets still need the application object while they close.
    static std::once_flag cleanUpRegistered;
    std::call_once(cleanUpRegistered, [] { qAddPostRoutine([] { managers->setLocalData(nullptr); }); });
    if (!managers->hasLocalData()) managers->setLocalData(new Pools);
    return (*managers->localData())[{session.capsTlsAt12, ServiceProfile::current()->caPem}];
}

QNetworkRequest toQtRequest(const HttpSession& session, const HttpRequest& request) {
    QNetworkRequest result(request.url);
    result.setSslConfiguration(session.tlsConfiguration());
    result.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    result.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    result.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Qt repeats headers and body after a redirect, and a token or a password must not follow one elsewhere.
    const bool carriesSecrets = request.headers.value("Authorization") || !request.body.isEmpty();
    result.setAttribute(QNetworkRequest::RedirectPolicyAttribute, carriesSecrets
                                                                      ? QNetworkRequest::SameOriginRedirectPolicy
                                                                      : QNetworkRequest::NoLessSafeRedirectPolicy);
    if (request.method == "POST" || request.method == "PUT")
        result.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
    // Qt takes a null value for a removal.
    for (const auto& [name, value] : request.headers)
        result.setRawHeader(name, value.isNull() ? QByteArray("") : value);
    return result;
}

/// None when the server did answer: Qt also counts a 4xx or 5xx as an error.
std::optional<NetError> transportErrorOf(const QNetworkReply& reply) {
    switch (reply.error()) {
    case QNetworkReply::HostNotFoundError: return NetError::unreachable(Code::hostNotFound);
    case QNetworkReply::UnknownNetworkError: return NetError::unreachable(Code::cannotConnect);
    case QNetworkReply::ConnectionRefusedError: return NetError(Code::cannotConnect);
    case QNetworkReply::TimeoutError: return NetError(Code::timedOut);
    case QNetworkReply::SslHandshakeFailedError: return NetError(Code::tlsFailed, reply.errorString());
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolFailure: return NetError(Code::badResponse);
    default: break;
    }
    if (reply.error() != QNetworkReply::NoError && reply.error() < QNetworkReply::ContentAccessDenied) {
        return NetError(Code::connectionLost);
    }
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return NetError(Code::badResponse);
    return std::nullopt;
}

/// One request under way; destroying it ends the request.
class Transfer : public QObject {
public:
    Transfer(const HttpSession& session, HttpRequest request, HttpProgress progress, BodySink sink)
        : clock_(*session.clock), request_(std::move(request)), progress_(std::move(progress)), sink_(std::move(sink)) {
        QNetworkAccessManager& manager = managerFor(session);
        const QNetworkRequest prepared = toQtRequest(session, request_);
        if (request_.method == "GET") {
            reply_ = manager.get(prepared);
        } else if (request_.method == "HEAD") {
            reply_ = manager.head(prepared); // as a custom request it would wait for the declared body
        } else {
            reply_ = manager.sendCustomRequest(prepared, request_.method, request_.body);
        }
        reply_->setReadBufferSize(kReadAheadBytes);
        connect(reply_, &QNetworkReply::uploadProgress, this, &Transfer::noteSent);
        connect(reply_, &QNetworkReply::metaDataChanged, this, &Transfer::receive);
        connect(reply_, &QNetworkReply::readyRead, this, &Transfer::receive);
        connect(reply_, &QNetworkReply::finished, this, &Transfer::finish);
        restartTimeout();
    }

    ~Transfer() override {
        if (!reply_) return;
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }

    /// The response, without its body.
    const Promise<HttpResponse> outcome;

private:
    void restartTimeout() {
        timeout_ = clock_.after(request_.timeoutSeconds, [this] { outcome.reject(NetError(Code::timedOut)); });
    }

    void noteSent(qint64 bytes) {
        if (bytes == 0) return;
        restartTimeout();
        if (progress_.onSent) progress_.onSent(bytes);
    }

    void receive() {
        if (outcome.isSettled()) return;
        restartTimeout();
        const QVariant declared = reply_->header(QNetworkRequest::ContentLengthHeader);
        const std::int64_t expected = declared.isValid() ? declared.toLongLong() : -1;
        const QByteArray piece = reply_->readAll();
        received_ += piece.size();
        // The answer to HEAD declares the length of a body that it does not carry.
        const std::int64_t longest = request_.method == "HEAD" ? received_ : std::max(received_, expected);
        try {
            if (longest > request_.maxResponseBytes) throw NetError(Code::tooLarge);
            sink_(piece);
        } catch (const NetError& error) {
            return outcome.reject(error);
        }
        if (progress_.onReceived) progress_.onReceived(received_, expected);
    }

    void finish() {
        if (const auto error = transportErrorOf(*reply_)) return outcome.reject(*error);
        if (reply_->bytesAvailable() > 0) receive();
        HttpResponse response{reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()};
        for (const auto& [name, value] : reply_->rawHeaderPairs()) response.headers.set(name, value);
        outcome.resolve(std::move(response));
    }

    Clock& clock_;
    HttpRequest request_;
    HttpProgress progress_;
    BodySink sink_;
    QPointer<QNetworkReply> reply_;
    std::int64_t received_ = 0;
    Timer timeout_;
};

Task<HttpResponse> transfer(HttpSession session, HttpRequest request, HttpProgress progress, BodySink sink) {
    throwIfCancelled();
    // Qt would also serve file: and data: URLs.
    const bool isHttp = request.url.scheme() == "https" || request.url.scheme() == "http";
    if (!isHttp || request.url.host().isEmpty() || !request.headers.isSafeToSend()) throw NetError(Code::badRequest);
    Transfer running(session, std::move(request), std::move(progress), std::move(sink));
    co_return co_await running.outcome;
}

Task<HttpResponse> transferToMemory(HttpSession session, HttpRequest request, HttpProgress progress) {
    QByteArray body;
    HttpResponse response = co_await transfer(session, std::move(request), std::move(progress),
                                              [&](const QByteArray& piece) { body += piece; });
    response.body = std::move(body);
    co_return response;
}

Task<HttpResponse> transferToFile(HttpSession session, HttpRequest request, std::filesystem::path path,
                                  HttpProgress progress) {
    const auto check = [](std::error_code error) {
        if (error) throw NetError(Code::cannotWriteFile, QString::fromStdString(error.message()));
    };
    const os::FileDescriptor file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, os::kPrivateFileMode));
    if (!file) check(os::lastError());
    bool complete = false;
    const ScopeExit removeUnlessComplete([&] {
        if (!complete) ::unlink(path.c_str());
    });
    const auto write = [&](const QByteArray& piece) { check(os::writeAll(file.get(), {piece.begin(), piece.end()})); };
    const HttpResponse response = co_await transfer(session, std::move(request), std::move(progress), write);
    complete = response.isSuccess();
    co_return response;
}

} // namespace

// These two hand on a copy of the session, so that a temporary one will do.

Task<HttpResponse> HttpSession::data(HttpRequest request, HttpProgress progress) const {
    return transferToMemory(*this, std::move(request), std::move(progress));
}

Task<HttpResponse> HttpSession::download(HttpRequest request, std::filesystem::path file, HttpProgress progress) const {
    return transferToFile(*this, std::move(request), std::move(file), std::move(progress));
}

QSslConfiguration HttpSession::tlsConfiguration() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(capsTlsAt12 ? QSsl::TlsV1_2 : QSsl::TlsV1_2OrLater);
    if (const QByteArray authority = ServiceProfile::current()->caPem; !authority.isEmpty()) {
        // Naming any authority ends Qt's loading of the system's on demand. Never destroyed, as the pools are not.
        static const auto* const system = new QList<QSslCertificate>(QSslConfiguration::systemCaCertificates());
        configuration.setCaCertificates(*system + QSslCertificate::fromData(authority));
    }
    return configuration;
}

} // namespace zv
