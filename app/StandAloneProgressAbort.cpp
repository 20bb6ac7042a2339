/*
 * Shows the batch's progress and remembers whether Cancel was pressed. The render side pushes
 * fractions and the current photo into the bars; in the other direction only the cancelled flag
 * goes back, which the loop has to poll.
 */
#include "app/StandAloneProgressAbort.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace pigmora {

namespace {
// Texts are translated in the context the translations use for this class.
QString Tr(const char* text) {
    return QCoreApplication::translate("StandAloneProgressAbort", text);
}
}  // namespace

StandAloneProgressAbort::StandAloneProgressAbort(bool withBatchBar)
    : QDialog(nullptr, Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    // With only the title hint set, the window asks for no close button, leaving Cancel as the
    // visible way to stop.
    setMinimumSize(250, 50);
    auto* layout = new QVBoxLayout(this);
    fileProgressBar = new QProgressBar(this);
    layout->addWidget(fileProgressBar);
    if (withBatchBar) {
        batchProgressBar = new QProgressBar(this);
        layout->addWidget(batchProgressBar);
    }
    auto* row = new QHBoxLayout();
    row->addStretch();
    cancelButton = new QPushButton(Tr("Cancel"), this);
    row->addWidget(cancelButton);
    row->addStretch();
    layout->addLayout(row);
    connect(cancelButton, &QPushButton::clicked, this, &StandAloneProgressAbort::onCancel);
}

void StandAloneProgressAbort::SetProgress(double fraction) {
    fileProgressBar->setValue(int(fraction * 100.0));
}

void StandAloneProgressAbort::SetBatchProgress(double fraction) {
    // The list bar exists only if asked for in the constructor.
    if (batchProgressBar)
        batchProgressBar->setValue(int(fraction * 100.0));
}

void StandAloneProgressAbort::BeginImage(int index, int count, const QString& path) {
    // "%p" is the bar's own percentage; a name holding '%' would be read as one.
    QString name = QFileInfo(path).fileName();
    name.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // arg fills in %1 only and leaves %p for the bar, which then shows "a.jpg: 40%".
    fileProgressBar->setFormat(Tr("%1: %p%").arg(name));
    fileProgressBar->setValue(0);
    if (batchProgressBar)
        batchProgressBar->setFormat(Tr("Photo %1 of %2").arg(index + 1).arg(count));
}

void StandAloneProgressAbort::onCancel() {
    // Only sets the flag; nothing resets it, so a new run needs a new dialog.
    cancelled = true;
}

}  // namespace pigmora
