#include "ui/screens/session/notepad/notepad_text.h"

namespace zv::NotepadText {

ZVNoteStrings strings(const L10n& t) {
    return {
        .stateOn = t(K::nb_on),
        .stateOff = t(K::nb_off),
        .stateMixed = t(K::nb_mixed),
        .style = t(K::nb_style),
        .font = t(K::nb_font),
        .textStyle = t(K::nb_text_style),
        .styles = {{ZVNoteStyle::title, t(K::nb_title)},
                   {ZVNoteStyle::sub, t(K::nb_sub)},
                   {ZVNoteStyle::body, t(K::nb_body)},
                   {ZVNoteStyle::small, t(K::nb_small)}},
        .fonts = {{ZVNoteFont::sf, "SF Pro"}, {ZVNoteFont::ny, "New York"}, {ZVNoteFont::mono, t(K::nb_mono)}},
        .bits = {{ZVNoteBits::bold, t(K::nb_bold)},
                 {ZVNoteBits::italic, t(K::nb_italic)},
                 {ZVNoteBits::underline, t(K::nb_underline)},
                 {ZVNoteBits::strike, t(K::nb_strike)}},
        .marker = t(K::nb_marker),
        .markerColors = {{ZVNoteMarker::copper, t(K::nb_mk_copper)},
                         {ZVNoteMarker::gold, t(K::nb_mk_gold)},
                         {ZVNoteMarker::green, t(K::nb_mk_green)},
                         {ZVNoteMarker::blue, t(K::nb_mk_blue)},
                         {ZVNoteMarker::pink, t(K::nb_mk_pink)},
                         {ZVNoteMarker::orange, t(K::nb_mk_orange)},
                         {ZVNoteMarker::purple, t(K::nb_mk_purple)},
                         {ZVNoteMarker::red, t(K::nb_mk_red)},
                         {ZVNoteMarker::gray, t(K::nb_mk_gray)}},
        .markerNone = t(K::nb_mk_none),
        .image = t(K::nb_image),
        .sizeLabel = t(K::nb_size),
        .smaller = t(K::nb_smaller),
        .larger = t(K::nb_larger),
        .sizes = {{ZVNoteSize::s, t(K::nb_sz_s)}, {ZVNoteSize::m, t(K::nb_sz_m)}, {ZVNoteSize::l, t(K::nb_sz_l)}},
        .more = t(K::nb_more),
        .exportPDF = t(K::nb_export_pdf),
        .exportTxt = t(K::nb_export),
    };
}

ZVNoteZoomStrings zoomStrings(const L10n& t) {
    return {
        .zoomOut = t(K::nb_zoom_out),
        .zoomIn = t(K::nb_zoom_in),
        .fit = t(K::nb_zoom_fit),
        .fitHelp = t(K::nb_zoom_fit_help),
        .closeNotepad = t(PK::pro_close),
        .back = t(K::nb_zoom_back),
    };
}

ZVNoteImageStrings imageStrings(const L10n& t, const QString& peer) {
    return {
        .loading = t(K::nb_img_loading),
        .failed = t(K::nb_img_failed),
        .retry = t(K::nb_img_retry),
        .waiting = t(K::nb_img_waiting),
        .mb = t(K::nb_img_mb),
        .decimal = t.lang() == ZVLang::ru ? "," : ".",
        .cancel = t(K::nb_img_cancel),
        .sendAgain = t(K::nb_img_again),
        .zoom = t(K::nb_img_zoom),
        .hasIt = t(K::nb_img_has, {}, {{"who", peer}}),
        .deleteImage = t(K::nb_img_delete),
        .tooLarge = t(K::nb_img_big),
        .unsupported = t(K::nb_img_bad),
        .prepareFailed = t(K::nb_img_prep),
        .resultTooLarge = t(K::nb_img_huge),
    };
}

} // namespace zv::NotepadText
