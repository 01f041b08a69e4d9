/// Hands any bytes to both roles as the peer's lines, and then as a local edit.
/// Whatever an edit does on the performer's side, its lines must do the same on the producer's.

#include "engine/notebook/notebook.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace zv;
using notebook::Role;

constexpr notebook::Id kTab = 18;

/// A linked notebook in which tab 18 holds a line of text and an image, so that short inputs reach every rule.
zv_nt populated(Role role) {
    zv_nt book;
    zv_nt_init(book, role);
    zv_nt_link(book, true);
    zv_nt_rx(book, role == Role::performer ? "V 2\nN 18 1 Lyrics" : "V 2\nC 18 Lyrics");
    zv_nt_rx(book, "I 18 34 0 97\nI 18 50 34 10\nI 18 66 50 65532\nM 18 82 b 1 34 0 66 1");
    return book;
}

void readEverything(zv_nt& book) {
    for (std::size_t position = 0; position < zv_nt_count(book); ++position) {
        const zv_nt_tab& tab = *zv_nt_at(book, position);
        const zv_nt_tab* view = zv_nt_find(book, tab.id | zv_nt::kViewBit);
        if (view == nullptr || zv_nt_text(tab).find('\0') != std::string::npos) std::abort();
    }
}

void checkThatEditsArrive(std::string_view edit) {
    zv_nt performer = populated(Role::performer);
    zv_nt producer = populated(Role::producer);
    zv_nt_set_text(performer, kTab, edit);
    zv_nt_rx(producer, zv_nt_out(performer));
    const zv_nt_tab& sent = *zv_nt_find(performer, kTab);
    const zv_nt_tab& received = *zv_nt_find(producer, kTab);
    if (zv_nt_text(sent) != zv_nt_text(received) || zv_nt_fmt(sent, false) != zv_nt_fmt(received, false)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const Role role : {Role::performer, Role::producer}) {
        zv_nt book = populated(role);
        zv_nt_rx(book, input);
        zv_nt_set_text(book, kTab, input);
        zv_nt_link(book, true);
        zv_nt_rx(book, "V 2");
        readEverything(book);
    }
    checkThatEditsArrive(input);
    checkThatEditsArrive("\x01T13\n" + std::string(input));
    return 0;
}
