// The STAT line of the log. In the log, "A" is the producer's side and "B" the performer's.

#include "engine/session/core/perf.h"
#include "engine/session/core/status.h"
#include "engine/util/format.h"

#include <string>

namespace zv::core {
namespace {

double gigabytes(std::int64_t megabytes) {
    return static_cast<double>(megabytes) / 1000;
}

std::string alarmText(const zv_perf& perf) {
    const BlackboxFigures& figures = perf.take.figures;
    const std::uint32_t troubles = perf.take.troubles;
    std::string text;
    if (perf.inputWatch.silent)
        text += formatted(" | ВХОД МОЛЧИТ %.1f с", perf.format.seconds(perf.inputWatch.silentFrames));
    if (troubles & trouble::kNoMicrophone) text += " | НЕТ МИКРОФОНА";
    if (troubles & trouble::kLittleDiskSpace) text += formatted(" | МАЛО МЕСТА %.2f ГБ", gigabytes(figures.freeMb));
    if (troubles & trouble::kBlackboxError)
        text += formatted(" | ЯЩИК НЕ ПИШЕТСЯ errno %ld", figures.writeError.load());
    if (troubles & trouble::kBelowFloor) text += " | МАЛО МЕСТА (ящик: только неподтверждённое)";
    if (troubles & trouble::kBlackboxAtLimit) {
        text += formatted(" | ЯЩИК У ПРЕДЕЛА %.2f/%.0f ГБ", gigabytes(figures.usedMb), gigabytes(figures.limitMb));
    }
    return text;
}

std::string memoryText(const zv_perf& perf) {
    if (!perf.memory) return {};
    zv_mem_stat memory;
    zv_pmem_stat(perf.memory.get(), memory);
    std::string text =
        formatted(" | память %lu раз / %.1f с, без памяти %lu, недостоверных %.1f с / отказов %lu, ОЗУ %.0f МБ%s",
                  memory.substitutions, perf.format.seconds(memory.filledFrames), memory.holes,
                  perf.format.seconds(memory.untrustedFrames), memory.untrustedStops,
                  static_cast<double>(memory.bytesInUse) / 1e6,
                  zv_pmem_qdrop(perf.memory.get()) > 0 ? " (очередь памяти теряла блоки)" : "");
    if (memory.softEntries > 0) text += formatted(" | мягкий вход %lu", memory.softEntries);
    return text;
}

std::string producerText(const zv_perf& perf) {
    using namespace producer_stat;
    const ProducerStatus status = perf.link.producerStatus();
    if (!status.seen()) return {};
    std::string clock;
    if (status.has(clockStateMs)) {
        const double seconds = static_cast<double>(status[clockStateMs]) / 1000;
        clock = status[clockHoldover] != 0 ? formatted(", часы HOLDOVER %.0f с", seconds) : ", часы ведёт ПИ";
    }
    return formatted(" | A: ppb %ld, err %.2f мс%s, срыв входа %ld, поздних TAKE %ld", status[clockPpb],
                     perf.format.milliseconds(status[clockErrorFrames]), clock.c_str(), status[inputUnderruns],
                     status[lateTakeFrames]);
}

} // namespace

void logStatusLine(zv_perf& perf, double largestGapMs) {
    ProducerLink& link = perf.link;
    const MinusReception& reception = perf.reception;
    zv_logf(perf.log,
            "STAT сессия %lu%s%s | минус: уровень %.1f мс, запас мин %.1f мс, опозд.MINUS макс %.1f мс"
            " | минус-срыв %lu кадров/%lu соб., поздних %lu, дыр %lu | take %lu | cap-дыры %lu, cap-переполн. %lu"
            " | bb %ld кадров, отставание макс %ld | rtt %.1f мс (окно %.0f)%s%s%s",
            perf.session.id, link.isUp() ? "" : " (нет связи)", (alarmText(perf) + memoryText(perf)).c_str(),
            minusReserveMs(perf), perf.format.milliseconds(reception.levels.lowest.value_or(0)),
            perf.format.milliseconds(reception.levels.largestLateness), perf.playback.underrunFrames.load(),
            perf.playback.underrunEvents.load(), reception.frames.late, reception.frames.holes, perf.sender.sentFrames,
            perf.capture.skippedFrames.load(), perf.sender.overflowFrames, perf.take.figures.segmentFrames.load(),
            perf.take.figures.largestLagFrames.load(), link.roundTrips.last, largestGapMs, producerText(perf).c_str(),
            zv_nd_line(link.diagnostics, link.now, "B", "A").c_str(),
            zv_nd_retx_str(link.diagnostics, "B", "A").c_str());
}

} // namespace zv::core
