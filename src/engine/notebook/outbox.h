#pragma once

/// The protocol lines that a notebook sends. Nothing is queued without a link: the next link catches up.

#include "engine/notebook/notebook.h"

#include <string>

namespace zv::notebook {

/// `line` ends with its line feed.
void queueLine(zv_nt& book, const std::string& line);

/// Says "V 2" unless this link has heard it already.
void queueVersion(zv_nt& book);

void queueTabName(zv_nt& book, const zv_nt_tab& tab);
void queueTabRequest(zv_nt& book, const zv_nt_tab& tab);

// The contents of a tab that the producer has not shared stay at home.
void queueInsert(zv_nt& book, const zv_nt_tab& tab, const zv_nt_char& character);
void queueDelete(zv_nt& book, const zv_nt_tab& tab, Id character);

// These are only for a peer that has said "V 2" in this link.
void queueStyle(zv_nt& book, const zv_nt_tab& tab, Id lineFeed, StyleSetting setting);
void queueMark(zv_nt& book, const zv_nt_tab& tab, const zv_nt_markrec& mark);
void queueImage(zv_nt& book, const zv_nt_tab& tab, const zv_nt_img& image);
void queuePresence(zv_nt& book, const zv_nt_tab& tab, Id from, Id to, int state);

/// The formats of every open tab: all of them from the producer, its own from the performer.
void queueAllFormats(zv_nt& book);

} // namespace zv::notebook
