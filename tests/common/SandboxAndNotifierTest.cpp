#include "common/desktop/qvNotifierModule.h"
#include "common/qvToolbox.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qvToolbox;

namespace {

TEST(Bookmarks, TheFolderComesBackFromItsStoredText) {
    QTemporaryDir dir;
    EXPECT_FALSE(Sandbox_isSandboxed());
    const QString data = Sandbox_Bookmark_Create(dir.path());
    ASSERT_FALSE(data.isEmpty());
    // Stored as Base64 in the settings: the text must survive that unchanged.
    const QString stored = QString::fromLatin1(data.toUtf8().toBase64());
    const QString restored = QString::fromUtf8(QByteArray::fromBase64(stored.toLatin1()));
    EXPECT_EQ(Sandbox_Bookmark_Access_Start(restored), dir.path());
    Sandbox_Bookmark_Access_Stop(restored);
    EXPECT_EQ(Sandbox_Bookmark_Create(""), "");
    EXPECT_EQ(Sandbox_Bookmark_Access_Start("not a bookmark"), "");
    EXPECT_EQ(Sandbox_Bookmark_Access_Start(""), "");
}

class ScriptedBookmarks : public BookmarkService {
public:
    Created create(const QString&, quint32 options) override {
        createOptions = options;
        return created;
    }
    Resolved resolve(const QString&, quint32 options) override {
        resolveOptions = options;
        return resolved;
    }
    bool startAccess(const QString& folder) override {
        started.append(folder);
        return grant;
    }
    void stopAccess(const QString& folder) override { stopped.append(folder); }
    Created created;
    Resolved resolved;
    bool grant = true;
    quint32 createOptions = 0, resolveOptions = 0;
    QStringList started, stopped;
};

TEST(Bookmarks, FailuresAreSilentAndStopStillCloses) {
    ScriptedBookmarks kit;
    setBookmarkService(&kit);

    kit.created = {"", false};
    EXPECT_EQ(Sandbox_Bookmark_Create("/f"), "");
    kit.created = {"data", true};
    EXPECT_EQ(Sandbox_Bookmark_Create("/f"), "");
    EXPECT_EQ(kit.createOptions, 0x800u);

    kit.resolved = {"", true, false}; // unresolvable
    EXPECT_EQ(Sandbox_Bookmark_Access_Start("d"), "");
    Sandbox_Bookmark_Access_Stop("d");
    EXPECT_TRUE(kit.stopped.isEmpty());
    EXPECT_EQ(kit.resolveOptions, 0x500u);

    kit.resolved = {"/f", true, false}; // an error, yet a folder came back
    EXPECT_EQ(Sandbox_Bookmark_Access_Start("d"), "");
    Sandbox_Bookmark_Access_Stop("d");
    EXPECT_EQ(kit.stopped, QStringList({"/f"}));

    kit.resolved = {"/f", false, true}; // stale still opens
    kit.grant = false;
    EXPECT_EQ(Sandbox_Bookmark_Access_Start("d"), "");
    kit.grant = true;
    EXPECT_EQ(Sandbox_Bookmark_Access_Start("d"), "/f");
    setBookmarkService(nullptr);
}

class ScriptedAttention : public AttentionService {
public:
    int install(NotificationRecord& record) override {
        installed.append(record);
        if (record.nmStr)
            texts.append(QByteArray(reinterpret_cast<const char*>(record.nmStr) + 1, record.nmStr[0]));
        return answer;
    }
    void remove(NotificationRecord&) override { ++removed; }
    quintptr smallIcon(qint16 id) override { return id == 128 ? 0x1234 : 0; }
    int answer = 0;
    int removed = 0;
    QList<NotificationRecord> installed;
    QList<QByteArray> texts;
};

TEST(Notifier, PostsAreKeptUntilWithdrawn) {
    ScriptedAttention system;
    qvNotifierModule::setAttentionService(&system);
    auto& list = qvNotifierModule::Notifier();
    qvNotifierModule::KillNotifiers(); // nothing kept: nothing withdrawn
    EXPECT_EQ(system.removed, 0);
    list.push_back(nullptr); // the starting state: one empty slot

    qvNotifierModule::NewNotifier("", true, true, true, 128);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_NE(list.front(), nullptr);
    EXPECT_TRUE(list.front()->Valid);
    const NotificationRecord& posted = system.installed.last();
    EXPECT_EQ(posted.qType, 8);
    EXPECT_EQ(posted.nmMark, 1);
    EXPECT_EQ(posted.nmSound, -1);
    EXPECT_EQ(posted.nmIcon, 0x1234u);
    EXPECT_EQ(posted.nmStr, nullptr);

    system.answer = -1; // refused: not kept, withdrawn at once
    qvNotifierModule::NewNotifier("", true, true, true, 128);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(system.removed, 1);

    system.answer = 0;
    qvNotifierModule::NewNotifier("", false, false, false, 128);
    NotificationRecord onlyType;
    onlyType.qType = 8;
    EXPECT_EQ(system.installed.last(), onlyType);

    qvNotifierModule::KillNotifiers();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(system.removed, 3);
    qvNotifierModule::NewNotifier("", true, false, false, 128);
    EXPECT_EQ(list.size(), 1u);

    qvNotifierModule::KillNotifiers();
    qvNotifierModule::setAttentionService(nullptr);
}

TEST(Notifier, TextsAreLengthPrefixedAndCutAtACharacterBoundary) {
    ScriptedAttention system;
    qvNotifierModule::setAttentionService(&system);
    {
        cNotificationRec shortText("Done", false, false, false, 0);
        EXPECT_EQ(system.texts.last(), "Done");
        EXPECT_EQ(shortText.Message.size(), 6);
    }
    const QString longText = QString(128, 'a') + QString(100, QChar(0x00e9)); // 128 + 200 bytes
    cNotificationRec cut(longText, false, false, false, 0);
    const QByteArray sent = system.texts.last();
    EXPECT_LE(sent.size(), 255);
    EXPECT_EQ(sent.size(), 254); // 128 + 63 whole two-byte characters
    EXPECT_EQ(QString::fromUtf8(sent), longText.left(128 + 63));
    qvNotifierModule::setAttentionService(nullptr);
}

TEST(Notifier, TheDesktopRequestNeedsNoWindow) {
    qvNotifierModule::NewNotifier("", true, false, true, 128);
    EXPECT_FALSE(qvNotifierModule::Notifier().empty());
    qvNotifierModule::KillNotifiers();
    EXPECT_TRUE(qvNotifierModule::Notifier().empty());
}

} // namespace
