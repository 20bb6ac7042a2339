/*
 * Shows the progress of one image at a time, as a bar redrawn in place on a terminal or as plain
 * lines elsewhere. BeginImage starts each image, SetProgress follows it, and Finish ends the bar's
 * line. Fractions become whole percents, and an unchanged percent writes nothing.
 */
#include "app/ConsoleProgress.h"

#include <QFileInfo>
#include <algorithm>

namespace pigmora {

namespace {
constexpr int kBarWidth = 30;
}

ConsoleProgress::ConsoleProgress(std::FILE* stream, bool terminal)
    : stream_(stream), terminal_(terminal) {}

void ConsoleProgress::BeginImage(int index, int count, const QString& path) {
    index_ = index;
    count_ = count;
    name_ = QFileInfo(path).fileName();
    // No clamped percent equals -1, so the SetProgress(0.0) below always passes its check and
    // draws an empty bar on a terminal.
    percent_ = -1;
    if (!terminal_) {
        std::fprintf(stream_, "Rendering %d/%d: %s\n", index + 1, count,
                     path.toLocal8Bit().constData());
        std::fflush(stream_);
    }
    SetProgress(0.0);
}

void ConsoleProgress::SetProgress(double fraction) {
    const int percent = std::clamp(int(fraction * 100.0), 0, 100);
    if (percent == percent_)
        return;
    const int previous = percent_;
    percent_ = percent;
    if (terminal_) {
        // One line for each ten crossed: 19 to 20 prints, 20 to 29 does not.
        Draw();
    } else if (previous >= 0 && percent / 10 != previous / 10) {
        std::fprintf(stream_, "  %3d%%\n", percent);
        std::fflush(stream_);
    }
}

void ConsoleProgress::SetBatchProgress(double) {}

void ConsoleProgress::Draw() {
    // At 50 percent 15 of the 30 places are filled.
    const int filled = percent_ * kBarWidth / 100;
    std::string bar(std::size_t(filled), '=');
    bar.append(std::size_t(kBarWidth - filled), ' ');
    std::fprintf(stream_, "\r[%s] %3d%%  %d/%d %s\x1b[K", bar.c_str(), percent_, index_ + 1, count_,
                 name_.toLocal8Bit().constData());
    std::fflush(stream_);
    barShown_ = true;
}

void ConsoleProgress::Finish() {
    if (barShown_) {
        std::fputc('\n', stream_);
        std::fflush(stream_);
        barShown_ = false;
    }
}

}  // namespace pigmora
