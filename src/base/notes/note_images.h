#pragma once

#include "base/notes/image_folder.h"
#include "base/notes/image_prep.h"
#include "base/notes/image_status.h"
#include "base/status/link_grade.h"
#include "os/clock.h"
#include "runtime/task.h"
#include "runtime/text.h"

#include <QSet>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace zv {

/// The note images of one session, the own and the peer's: their files, and their transfer in lines of
/// the side channel (docs/note-images.md). Each side runs one. It has no timer and no channel: lines come
/// in through `receive` and leave through `pump`. Any thread.
class ZVNoteImages {
public:
    /// The artist's files are private, and go when the session ends.
    enum class Role { producer, artist };

    static constexpr int chunkSize = 16384;
    static constexpr int maxChunk = 24000;
    static constexpr double wireBytesPerSecond = 64000;
    static constexpr double fairWireBytesPerSecond = 32000;
    static constexpr double ackTimeout = 8;
    static constexpr int receiveLimit = ImageFolder::maxFileBytes;
    static constexpr double deliveredShown = 2;
    static constexpr std::int64_t defaultByteQuota = 300 * 1024 * 1024;
    static constexpr int defaultCountQuota = 200;

    /// The artist's folder, among this user's temporary files.
    [[nodiscard]] static QString artistDir();

    ZVNoteImages(Role role, const QString& dir, int chunk = chunkSize, std::int64_t byteQuota = defaultByteQuota,
                 int countQuota = defaultCountQuota, std::function<double()> now = os::unixSeconds);

    [[nodiscard]] static bool validID(const QString& id) { return isImageId(id); }
    [[nodiscard]] Role role() const { return role_; }
    [[nodiscard]] int chunk() const { return chunk_; }

    /// Receives the journal of the transfers. It is called under the lock, so it must not call back.
    void setLog(LogLine log);

    /// Prepares a picture, stores it and, when it is `shared`, queues it.
    /// Throws `ZVImageError`, or `std::runtime_error` when the image cannot be stored.
    ZVImageHandle send(const QByteArray& data, bool shared);

    /// The same, preparing on a worker thread; this object must outlive the task. Throws `Cancelled`
    /// when the session ends meanwhile, since the picture was not meant for the next one.
    Task<ZVImageHandle> sendAsync(QByteArray data, bool shared);

    /// Takes one line from the peer. What is malformed is ignored.
    void receive(const QString& line);

    /// The lines to send now, in order; none while `paused`.
    [[nodiscard]] QStringList pump();

    void setGate(bool rec, std::optional<ZVLinkGrade> grade);
    void setGate(bool rec, bool linkGood) { setGate(rec, linkGood ? ZVLinkGrade::good : ZVLinkGrade::poor); }

    /// A link that comes up has lost what was under way, so open offers and cancels are repeated.
    void linkChanged(bool up);

    void cancel(const QString& id);
    void retry(const QString& id);
    void endSession();

    [[nodiscard]] bool hasActiveTransfer() const;

    /// While a take is recorded, and while the link is down, poor or not graded.
    [[nodiscard]] bool paused() const;
    [[nodiscard]] bool offline() const;

    [[nodiscard]] ZVImageState image(const QString& id) const;
    [[nodiscard]] ZVTransferState transfer(const QString& id) const;
    [[nodiscard]] std::optional<ZVImageFlight> flight(const QString& id) const;
    [[nodiscard]] std::optional<QByteArray> preview(const QString& id) const;

    [[nodiscard]] bool has(const QString& id) const;
    [[nodiscard]] std::optional<QByteArray> bytes(const QString& id) const;

    /// Stores an image that came by other means, if `sha` is its hash. True when it is stored afterwards.
    bool adopt(const QByteArray& data, const QString& sha, const QString& mime, int width, int height);

private:
    using Meta = ImageFolder::Meta;

    static constexpr const char* kSaveFailure = "Couldn't save the image";
    static constexpr const char* kNotShowable = "Not a PNG or JPEG image that can be shown";

    enum class OutPhase { needOffer, offered, sending, awaitDone, done, failed, cancelled };

    struct Out {
        Meta meta;
        QByteArray data;
        std::optional<QByteArray> preview;
        double queued = 0;
        OutPhase phase = OutPhase::needOffer;
        int acked = 0;
        int sent = 0; ///< beyond `acked` while a chunk is in flight
        double lastSend = 0;
        double paused = 0; ///< seconds spent behind the gate
        int resent = 0;
        int stale = 0; ///< answers still expected to offers that were repeated
        double doneAt = 0;
        bool tellCancel = false;

        [[nodiscard]] bool isActive() const { return phase < OutPhase::done; }
        [[nodiscard]] bool isStopped() const { return phase > OutPhase::done; }
    };

    struct In {
        Meta meta;
        std::optional<QString> failure; ///< absent while receiving
        int mismatches = 0;
        std::optional<double> started;
    };

    /// A picture that is ready to be queued.
    struct Prepared {
        ZVPreparedImage image;
        std::optional<QByteArray> preview;
        qsizetype sourceBytes;
    };

    [[nodiscard]] static Prepared prepare(const QByteArray& data, bool shared);
    ZVImageHandle storeAndQueue(const Prepared& prepared, bool shared);

    // Everything below runs under the lock.

    [[nodiscard]] bool isGateClosed() const { return rec_ || !linkUp_ || grade_ <= ZVLinkGrade::poor; }
    [[nodiscard]] const Out* findOut(const QString& id) const;
    [[nodiscard]] Out* findOut(const QString& id);
    void journal(const char* event, const QString& id, const QString& details = {}) const;

    // The sender.
    void failVanished();
    void countPause(double now);
    void repeatUnansweredOffers(double now);
    void announce(QStringList& lines, double now);
    void sendOneChunk(QStringList& lines, double now);
    void rewindUnansweredChunks(double now);
    void onAck(const QString& id, std::int64_t offset);
    void onDone(const QString& id);
    void onError(const QString& id);
    void restart(Out& out);

    // The receiver.
    void onOffer(const QStringList& words);
    void acceptOffer(In& in);
    void onChunk(const QString& id, std::int64_t offset, const QString& base64);
    void verify(In& in);
    void onPreview(const QString& id, const QString& base64);
    void onCancel(const QString& id);
    void retryReception(In& in);
    void refuse(In& in, const QString& reason);
    void answer(const QString& line);
    [[nodiscard]] ImageFolder::Usage used(const QString& excluding) const;
    [[nodiscard]] bool hasRoomFor(const Meta& meta) const;

    const Role role_;
    const int chunk_;
    const ImageFolder folder_;
    const std::function<double()> now_;
    const std::int64_t byteQuota_;
    const int countQuota_;

    mutable std::mutex lock_;
    std::vector<Out> outs_; ///< in the order of queueing, until the session ends
    std::map<QString, In> ins_;
    std::map<QString, QByteArray> previews_;
    QSet<QString> stoppedIn_; ///< cancelled by the peer
    QStringList outbox_;      ///< the receiver's answers
    bool rec_ = false;
    std::optional<ZVLinkGrade> grade_ = ZVLinkGrade::good;
    bool linkUp_ = true;
    double nextChunkAt_ = 0;
    std::optional<double> pumpedAt_;
    int endedSessions_ = 0;
    LogLine log_;
};

} // namespace zv
