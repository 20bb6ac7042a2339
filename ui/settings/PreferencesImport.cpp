// The import of the previous major version's user settings, kept in one folder per style:
// each old file is upgraded over the neutral factory setting, adapted to its style and
// written among the current user settings, unless a setting of that name and category is
// there already. The report lists per folder what failed and what was upgraded.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSettings>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/BaseGraphicsApplication.h"
#include "filter/GeneralFilter.h"
#include "filter/ParameterRegistry.h"
#include "filter/SettingFile.h"
#include "platform/AppFolders.h"
#include "platform/PreferenceKeys.h"
#include "platform/RegularFile.h"
#include "ui/common/FactoryDefaultSetting.h"
#include "ui/settings/PreferencesDialog.h"

namespace pigmora {

namespace {

// No setting of the previous version comes near this; anything larger, and anything but a
// regular file (a link to /dev/zero, a FIFO), is skipped and reported, never read whole.
constexpr qint64 kMaxOldSettingBytes = qint64(1) << 20;

bool ReadOldSetting(const QString& path, QString& text) {
    QFile file;
    if (!OpenRegularFile(path, file, QIODevice::Text) || file.size() > kMaxOldSettingBytes)
        return false;
    const QByteArray bytes = file.read(kMaxOldSettingBytes + 1);
    if (bytes.size() > kMaxOldSettingBytes || file.error() != QFileDevice::NoError)
        return false;
    text = QString::fromUtf8(bytes);
    return true;
}

bool AlreadyImported() {
    QSettings settings;
    settings.beginGroup(prefs::kFilterDialogGroup);
    return settings.value(prefs::kUserSettingsImported, false).toBool();
}

}  // namespace

void PreferencesDialog::doUpdate() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString report;
    bool added = false;
    GeneralFilter* general = GeneralFilter::Instance();
    if (general && general->filter) {
        for (const QString& style : general->filter->GetFilterNames())
            added = ImportStyleSettings(style, report) || added;
    }
    {
        QSettings settings;
        settings.beginGroup(prefs::kFilterDialogGroup);
        settings.setValue(prefs::kUserSettingsImported, true);
    }
    QApplication::restoreOverrideCursor();
    if (!report.isEmpty())
        ShowReport(report);
    if (added)
        emit newUserSettingsAdded();
}

void PreferencesDialog::ShowReport(const QString& report) {
    QDialog box(this, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    box.setWindowTitle(BaseGraphicsApplication::ProductName());
    auto* layout = new QVBoxLayout(&box);
    auto* ok = new QPushButton(tr("OK"));
    connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    auto* text = new QTextEdit;
    text->setObjectName(QStringLiteral("importReport"));
    text->setReadOnly(true);
    text->setMinimumWidth(450);
    text->setHtml(report);
    layout->addWidget(text);
    box.exec();
}

bool PreferencesDialog::ImportStyleSettings(const QString& styleKey, QString& report) {
    GeneralFilter* general = GeneralFilter::Instance();
    if (!general || !general->filter)
        return false;
    const Filter& filter = *general->filter;
    const bool imported = AlreadyImported();
    const QString filterId = filter.GetFilterID();
    const QString userRoot = general->GetUserSettingsFolder();

    ParameterMap base;
    filter.ResetParameters(base);
    SettingFile().Read(MakeSettingFilePath(FactoryDefaultSettingName(), QString(),
                                           general->GetFactorySettingsFolder(), filterId),
                       base);

    const QDir source(filter.GetPreviousVersionSettingsFolder(styleKey));
    // With the system entries, so that a FIFO or a device among them is reported too.
    const QStringList files =
        source.exists()
            ? source.entryList({QStringLiteral("*.f1s")}, QDir::Files | QDir::System, QDir::Name)
            : QStringList();
    const QString locale = QLocale().name();
    QString upgraded, failed;
    // Names from an old folder are any text a file name can hold; the report is rich text.
    const auto entry = [](const QString& file) {
        return QStringLiteral(" ") + file.toHtmlEscaped() + QStringLiteral("<br>");
    };
    for (const QString& file : files) {
        QDir().mkpath(userRoot + "/" + filterId);
        QString text;
        if (!ReadOldSetting(source.absolutePath() + "/" + file, text)) {
            failed += entry(file);
            continue;
        }
        ParameterMap map = base;
        QString log;
        const bool ok = filter.UpgradeOldSetting(text, map, log) != 0;
        filter.AdaptImportedSetting(map, styleKey);
        ParameterRegistry::Instance().HoldToRanges(map);
        if (!ok) {
            failed += entry(file);
            continue;
        }
        const QString name = map.value("SEls"_key).toMap().value(locale).toString();
        const QString category = map.value("SElc"_key).toMap().value(locale).toString();
        const QString path = MakeSettingFilePath(name, category, userRoot, filterId);
        if (QFileInfo::exists(path))
            continue;
        if (SettingFile().Write(path, map, filterId))
            upgraded += entry(file);
        else
            failed += entry(file);
    }

    const QString heading =
        tr("<p style=\"font-size : large;\">Results for folder \"%1\":</p>").arg(styleKey);
    if (!failed.isEmpty()) {
        report += heading;
        report += (imported ? tr("<p style=\"font-size : large;\">The following settings could "
                                 "not be upgraded:</p><br>%1<br>")
                            : tr("<p style=\"font-size : large;\">The automated settings "
                                 "upgrader failed on the following settings:</p><br>%1<br>"))
                      .arg(failed);
    }
    if (!upgraded.isEmpty()) {
        report += heading;
        report += (imported ? tr("<p style=\"font-size : large;\">The following settings were "
                                 "upgraded successfully:</p><br>%1<br>")
                            : tr("<p style=\"font-size : large;\">The following settings were "
                                 "automatically upgraded:</p><br>%1<br>"))
                      .arg(upgraded);
    } else if (imported) {
        report += heading;
        report += tr("<p style=\"font-size : large;\">No new settings were found.</p>");
    }
    return !upgraded.isEmpty();
}

}  // namespace pigmora
