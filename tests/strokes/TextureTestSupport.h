// Factory data folders for the texture loader tests: the build's generated tree, a temporary
// tree of the test's own, or none at all; and a catcher for the loaders' warnings.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

namespace pigmora::testing {

// Points PIGMORA_COMMON_APPDATA at root for its lifetime, then restores what was there.
class ScopedCommonAppData {
public:
    explicit ScopedCommonAppData(const QByteArray& root)
        : had_(qEnvironmentVariableIsSet("PIGMORA_COMMON_APPDATA")),
          old_(qgetenv("PIGMORA_COMMON_APPDATA")) {
        qputenv("PIGMORA_COMMON_APPDATA", root);
    }
    ~ScopedCommonAppData() {
        if (had_) {
            qputenv("PIGMORA_COMMON_APPDATA", old_);
        } else {
            qunsetenv("PIGMORA_COMMON_APPDATA");
        }
    }
    ScopedCommonAppData(const ScopedCommonAppData&) = delete;
    ScopedCommonAppData& operator=(const ScopedCommonAppData&) = delete;

private:
    bool had_;
    QByteArray old_;
};

// The factory tree the build generates (brushes and papers included).
class BuildFactory : public ScopedCommonAppData {
public:
    BuildFactory() : ScopedCommonAppData(PIGMORA_FACTORY_DATA_DIR) {}
    static QString Root() {
        return QStringLiteral(PIGMORA_FACTORY_DATA_DIR) + "/Corvane/Pigmora 3";
    }
};

// An empty common data folder, or one with an empty product tree that tests fill.
class TemporaryFactory {
public:
    explicit TemporaryFactory(bool withProductFolder = true)
        : environment_(directory_.path().toLocal8Bit()) {
        if (withProductFolder) {
            QDir().mkpath(Root() + "/BrushTextures");
            QDir().mkpath(Root() + "/PaperTextures");
        }
    }
    QString Root() const { return directory_.path() + "/Corvane/Pigmora 3"; }
    QString BrushPath(const QString& file) const { return Root() + "/BrushTextures/" + file; }
    QString PaperPath(const QString& file) const { return Root() + "/PaperTextures/" + file; }

private:
    QTemporaryDir directory_;
    ScopedCommonAppData environment_;
};

// Collects the warnings Qt's message handler receives while it lives.
class WarningCatcher {
public:
    WarningCatcher() {
        Messages().clear();
        previous_ = qInstallMessageHandler(&Handle);
    }
    ~WarningCatcher() { qInstallMessageHandler(previous_); }
    const QStringList& Caught() const { return Messages(); }

private:
    static QStringList& Messages() {
        static QStringList messages;
        return messages;
    }
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg) {
            Messages().append(text);
        }
    }
    QtMessageHandler previous_ = nullptr;
};

// w x h grey pixels v[i] with alpha a[i], as Qt writes them (RGBA, r = g = b).
inline QImage GreyAlphaImage(int w, int h, const std::vector<int>& v, const std::vector<int>& a) {
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y * w + x);
            image.setPixel(x, y, qRgba(v[i], v[i], v[i], a[i]));
        }
    }
    return image;
}

}  // namespace pigmora::testing
