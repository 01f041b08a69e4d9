/// Saving a tab as a PDF or a text file.

#include "os/files.h"
#include "session/model/session_model.h"
#include "ui/kit/notepad/note_export.h"
#include "ui/screens/session/notepad/notepad_text.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

namespace zv::NotepadText {
namespace {

/// Leaves an existing file as it was when it fails.
bool writeTab(const NoteTab& tab, bool pdf, const ZVNoteImageHost& images, const QString& path) {
    const QByteArray data = pdf ? ZVNoteText::pdf(tab.text, tab.format, tab.name, images) : ZVNoteText::txt(tab.text);
    if (pdf && data.isEmpty()) return false;
    return !os::writeFileAtomically(QFile::encodeName(path).toStdString(), data.toStdString(), os::kPublicFileMode);
}

void reportFailure(const QString& path, const L10n& t, QWidget* window) {
    auto* alert = new QMessageBox(QMessageBox::NoIcon, t(K::nb_export_title), t(K::nb_export_failed) + "\n" + path,
                                  QMessageBox::Ok, window);
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

} // namespace

void exportTab(const NoteTab& tab, bool pdf, const SessionModel& model, const L10n& t) {
    auto* dialog = new QFileDialog(QApplication::activeWindow(), t(K::nb_export_title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(pdf ? "PDF (*.pdf)" : "TXT (*.txt)");
    dialog->setDefaultSuffix(pdf ? "pdf" : "txt");
    dialog->selectFile(ZVNoteText::fileName(tab.name, pdf));

    // The session may end while the dialog is open, so nothing here refers to the model.
    const ZVNoteImageHost images{model.noteImages()};
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [dialog, tab, pdf, images, t](const QString& path) {
        if (!path.isEmpty() && !writeTab(tab, pdf, images, path)) reportFailure(path, t, dialog->parentWidget());
    });
    dialog->open();
}

} // namespace zv::NotepadText
