// Progress of a render without a window, on standard error: on a terminal one bar that is
// redrawn in place ("[=====     ]  42%  2/5 photo.jpg"), elsewhere (a log, a pipe) one line per
// image and one per further tenth of it, so that a log stays short. Aborted only when asked;
// never waits for input.
#pragma once

#include <QString>
#include <cstdio>

#include "filter/IHostAdapter.h"

namespace pigmora {

class ConsoleProgress : public ProgressAbortDelegate {
public:
    // stream is written to; terminal chooses the bar over the lines.
    ConsoleProgress(std::FILE* stream, bool terminal);

    // True once Abort() was called (the run was asked to stop from outside).
    bool IsAborted() override { return aborted_; }
    void Abort() { aborted_ = true; }
    void SetProgress(double fraction) override;
    void SetBatchProgress(double fraction) override;

    // The image now rendered (index counted from 0 of count images).
    void BeginImage(int index, int count, const QString& path);
    // Ends the bar's line, so later output starts on a fresh one.
    void Finish();

private:
    void Draw();

    std::FILE* stream_;
    bool terminal_;
    int index_ = 0;
    int count_ = 0;
    QString name_;
    int percent_ = -1;
    bool barShown_ = false;
    bool aborted_ = false;
};

}  // namespace pigmora
