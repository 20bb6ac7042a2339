// The small progress window of the stand-alone batch render: a bar for the current image,
// a second bar for the list when more than one image is rendered, and a Cancel button. The
// render loop reads IsAborted() from the GUI thread's render wait loop, which also serves the
// button. Bars run 0..100 and show the fraction × 100 truncated toward zero; the image bar
// names the photo being painted and the list bar which photo of how many. GUI thread.
#pragma once

#include <QDialog>
#include <QProgressBar>
#include <QPushButton>

#include "filter/IHostAdapter.h"

namespace pigmora {

class StandAloneProgressAbort : public QDialog, public ProgressAbortDelegate {
    Q_OBJECT

public:
    explicit StandAloneProgressAbort(bool withBatchBar);

    bool IsAborted() override { return cancelled; }
    void SetProgress(double fraction) override;
    void SetBatchProgress(double fraction) override;
    // The photo at index (of count) is begun: the bars say which one.
    void BeginImage(int index, int count, const QString& path);

    QProgressBar* BatchProgressBar() const { return batchProgressBar; }
    QProgressBar* FileProgressBar() const { return fileProgressBar; }
    QPushButton* CancelButton() const { return cancelButton; }

public slots:
    void onCancel();

private:
    QProgressBar* batchProgressBar = nullptr;
    QProgressBar* fileProgressBar = nullptr;
    QPushButton* cancelButton = nullptr;
    bool cancelled = false;
};

}  // namespace pigmora
