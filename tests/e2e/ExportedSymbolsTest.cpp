// The built program exports none of the transfer library's names: the stubs that open the library on
// demand would otherwise receive the library's calls to its own functions.
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

TEST(ExportedSymbols, TheProgramExportsNoNameOfTheTransferLibrary) {
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("nm")).isEmpty()) << "nm (binutils) is missing";
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    QStringLiteral(HV_HARVELON_EXE)});
    ASSERT_TRUE(nm.waitForFinished(60000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    QStringList exported;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
        const QByteArray name = line.split(' ').last();
        if (name.startsWith("curl_")) exported << QString::fromLatin1(name);
    }
    EXPECT_TRUE(exported.isEmpty()) << exported.join(u' ').toStdString();
}
