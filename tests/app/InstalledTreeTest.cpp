// An installed tree as the desktop and the Help menu read it: the desktop entry names the program in
// bin, an icon of the hicolor theme and a document type that an installed shared-mime-info package
// declares for the document extension, and Help finds the guide from the installed program's folder.
// The web engine module lies beside the installed program, where the program opens it.
// It checks a real install: scripts/test installs into a temporary prefix and names it in
// HV_INSTALLED_PREFIX; without that the test is skipped.
#include "app/gFileTypes.h"
#include "common/texts/Version.h"
#include "ui/info/UserGuide.h"
#include "ui/info/WebEngineModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QMap>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// The keys of the [Desktop Entry] group.
QMap<QString, QString> desktopEntry(const QString& path) {
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return keys;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) inEntry = line == QLatin1String("[Desktop Entry]");
        const qsizetype eq = line.indexOf(u'=');
        if (inEntry && eq > 0) keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return keys;
}

// Every glob pattern that the installed packages declare for a MIME type.
QStringList globsOf(const QString& packagesFolder, const QString& mimeType) {
    QStringList globs;
    for (const QFileInfo& info : QDir(packagesFolder).entryInfoList({QStringLiteral("*.xml")}, QDir::Files)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) continue;
        QXmlStreamReader xml(&file);
        QString type;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement()) continue;
            if (xml.name() == QLatin1String("mime-type"))
                type = xml.attributes().value("type").toString();
            else if (xml.name() == QLatin1String("glob") && type == mimeType)
                globs << xml.attributes().value("pattern").toString();
        }
        EXPECT_FALSE(xml.hasError()) << info.fileName().toStdString() << ": "
                                     << xml.errorString().toStdString();
    }
    return globs;
}

} // namespace

TEST(InstalledTreeTest, TheDesktopAndHelpFindWhatTheInstallPutThere) {
    const QString prefix = qEnvironmentVariable("HV_INSTALLED_PREFIX");
    if (prefix.isEmpty()) GTEST_SKIP() << "no install tree named";
    const QDir root(QDir(prefix).absolutePath());
    ASSERT_TRUE(root.exists()) << prefix.toStdString();

    const QMap<QString, QString> entry = desktopEntry(root.filePath("share/applications/harvelon.desktop"));
    ASSERT_FALSE(entry.isEmpty()) << "no desktop entry";
    const QString program = entry.value("Exec").section(u' ', 0, 0);
    EXPECT_TRUE(QFileInfo(root.filePath("bin/" + program)).isExecutable()) << program.toStdString();
    EXPECT_TRUE(
        QFile::exists(root.filePath("share/icons/hicolor/scalable/apps/" + entry.value("Icon") + ".svg")))
        << entry.value("Icon").toStdString();

    // Each document extension of the program belongs to a type that the entry names.
    gFileTypes::_Initialize();
    const QStringList types = entry.value("MimeType").split(u';', Qt::SkipEmptyParts);
    ASSERT_FALSE(types.isEmpty());
    QStringList globs;
    for (const QString& type : types)
        globs << globsOf(root.filePath("share/mime/packages"), type);
    for (const QString& extension : gFileTypes::Document()->extensions)
        EXPECT_TRUE(globs.contains("*" + extension)) << extension.toStdString();

    // Help's lookup from the installed program's folder reaches the guide under share.
    const UserGuide::Manual m = UserGuide::manualFor(Version::kLanguageCode());
    const QString guide = UserGuide::findForExecutable(root.filePath("bin"), Version::kLanguageCode(),
                                                       QStringLiteral("Documentation"), m.folder, m.file);
    EXPECT_EQ(guide, root.filePath("share/harvelon/Components/Help/us/html/index.html"));
    EXPECT_FALSE(QDir(root.filePath("bin")).exists("Components"))
        << "nothing but the program and its web engine module in bin";

    // The web windows' module opens from beside the installed program and is of this build.
    QLibrary module(root.filePath("bin/" + WebEngineModule::fileName()));
    ASSERT_TRUE(module.load()) << module.errorString().toStdString();
    const auto version = reinterpret_cast<WebEngineModule::InterfaceFunction>(
        module.resolve(WebEngineModule::kInterfaceSymbol));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version(), WebEngineModule::kInterface);
    EXPECT_NE(module.resolve(WebEngineModule::kCreateSymbol), nullptr);
}
