#pragma once
// The only road from a crawl worker to its crawl document. Every question about the queue and every
// change of a queue row is an event raised here; the window attaches one handler per event. An event
// without a handler answers the empty value of its result ("", 0, false) and a notification without a
// handler is dropped. Handlers run synchronously and receive the sending object first. Failures thrown
// by a handler pass through the raiser unchanged.
//
// Pictures travel as names ("IconAlert", or a file type's picture, see PictureNames.h): the window that
// shows the queue draws them.

#include "crawler/worker/QueueColumn.h"
#include "crawler/worker/UnsureLinks.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class HTTP_InterfaceHandler {
public:
    virtual ~HTTP_InterfaceHandler() = default;

    // ---- Events: attach a handler by assigning it; an empty function means no handler ----------------
    std::function<void(HTTP_InterfaceHandler& sender, qint64 row, const QString& contentType,
                       const QString& filePath, qint64 size)>
        FileDownloadDone;
    std::function<void(HTTP_InterfaceHandler& sender, const QString& text)> UpdateProgress;
    std::function<void(HTTP_InterfaceHandler& sender, const QString& tagAddress, const QString& fullAddress,
                       const QString& host, const QString& referer, qint64 secure)>
        NewURL;
    std::function<void(HTTP_InterfaceHandler& sender, qint64 row, qint64 workerNumber)> SelectionLock;
    std::function<void(HTTP_InterfaceHandler& sender, qint64 workerNumber, qint64 row)> SelectionRelease;
    std::function<void(HTTP_InterfaceHandler& sender, const QString& message, const QString& picture)> Finish;
    std::function<void(HTTP_InterfaceHandler& sender, qint64 row, qint64 column, const QString& text)>
        UpdateListRow;
    std::function<qint64(HTTP_InterfaceHandler& sender)> GetListCount;
    std::function<QString(HTTP_InterfaceHandler& sender, qint64 row, qint64 column)> GetListData;
    std::function<void(HTTP_InterfaceHandler& sender, const QString& contentType, const QString& filePath)>
        UpdateDocumentIcon;
    std::function<void(HTTP_InterfaceHandler& sender, qint64 row, const QString& picture)> SetListRowPicture;
    std::function<qint64(HTTP_InterfaceHandler& sender)> AddRowToList;
    std::function<void(HTTP_InterfaceHandler& sender, qint64 size)> UpdateTotalDownloaded;
    std::function<void(HTTP_InterfaceHandler& sender)> CancelDump;
    std::function<void(HTTP_InterfaceHandler& sender)> IncrementErrorCount;
    std::function<bool(HTTP_InterfaceHandler& sender, const QString& address, const QString& pageAddress,
                       const QString& pageTitle)>
        isEmailDuplicate;
    std::function<bool(HTTP_InterfaceHandler& sender, const QString& address)> isURLDuplicate;
    // Whether an address with the duplicate test's key (PageLinks::addressKey) was admitted in this crawl,
    // without admitting it. Without a handler every address counts as admitted.
    std::function<bool(HTTP_InterfaceHandler& sender, const QByteArray& key)> isURLAdmitted;
    std::function<void(HTTP_InterfaceHandler& sender, qint64 row, qint64 statusCode,
                       const QString& reasonText, qint64 kind)>
        FileDownloadError;
    std::function<qint64(HTTP_InterfaceHandler& sender)> GetLastIndex;
    std::function<bool(HTTP_InterfaceHandler& sender)> isPaused;
    std::function<bool(HTTP_InterfaceHandler& sender)> isCancelled;
    std::function<void(HTTP_InterfaceHandler& sender, bool secure)> UpdateSecure;
    std::function<bool(HTTP_InterfaceHandler& sender, const QString& address, const QString& pageAddress,
                       const QString& pageTitle, qint64 row)>
        isEmailValid;
    // A file of the row was written to the download folder, at path (the crawl's count of files saved:
    // a file that two rows write counts once).
    std::function<void(HTTP_InterfaceHandler& sender, qint64 row, const QString& path)> FileSaved;
    // The same file, saved from the address whose save path text is savedFrom (see
    // WebAddress::savePathText).
    std::function<void(HTTP_InterfaceHandler& sender, const QString& path, const QString& savedFrom)> FileSavedFrom;
    // The row of the address whose save path text is savedFrom ended without saving a file.
    std::function<void(HTTP_InterfaceHandler& sender, const QString& savedFrom)> FileNotSaved;
    // The crawl's account of saved files, which a re-linked page's save asks and tells on the disk pool
    // (see UnsureLinks.h); none (nothing known, nothing told) without re-linking or a handler.
    std::function<std::shared_ptr<UnsureLinks::Account>(HTTP_InterfaceHandler& sender)> SavedLinks;
    // The save path texts of the addresses whose rows ended without a file, as the crawl knows them now
    // (null: none); a page's work writes its links to them as their web addresses.
    std::function<std::shared_ptr<const QSet<QString>>(HTTP_InterfaceHandler& sender)> EndedFiles;
    // The row of the address whose save path text is savedFrom redirected to the address whose save path
    // text is movedTo, and queued it: a link to the first is led to the file saved from the second.
    std::function<void(HTTP_InterfaceHandler& sender, const QString& savedFrom, const QString& movedTo)>
        FileMovedTo;
    // Long work of a worker on the window's thread (a page's links admitted into the queue) done in turns:
    // `step` is called with a deadline until it answers true, and the window's events run between turns.
    // Without a handler no turn runs.
    std::function<void(HTTP_InterfaceHandler& sender, std::function<bool(const QDeadlineTimer&)> step)>
        RunInTurns;

    // ---- Raisers -------------------------------------------------------------------------------------
    virtual void Send_FileDownloadDone(qint64 row, const QString& contentType, const QString& filePath,
                                       qint64 size);
    virtual void Send_UpdateProgress(const QString& text);
    virtual void Send_NewURL(const QString& tagAddress, const QString& fullAddress, const QString& host,
                             const QString& referer, qint64 secure);
    virtual void Send_SelectionLock(qint64 row, qint64 workerNumber);
    virtual void Send_SelectionRelease(qint64 workerNumber, qint64 row);
    virtual void Send_Finish(const QString& message, const QString& picture);
    virtual void Send_UpdateListRow(qint64 row, qint64 column, const QString& text);
    virtual qint64 Send_GetListCount();
    virtual QString Send_GetListData(qint64 row, qint64 column);
    virtual void Send_UpdateDocumentIcon(const QString& contentType, const QString& filePath);
    virtual void Send_SetListRowPicture(qint64 row, const QString& picture);
    virtual qint64 Send_AddRowToList();
    virtual void Send_UpdateTotalDownloaded(qint64 size);
    virtual void Send_CancelDump();
    virtual void Send_IncrementErrorCount();
    virtual bool Send_isEmailDuplicate(const QString& address, const QString& pageAddress,
                                       const QString& pageTitle);
    virtual bool Send_isURLDuplicate(const QString& address);
    bool Send_isURLAdmitted(const QByteArray& key);
    virtual void Send_FileDownloadError(qint64 row, qint64 statusCode, const QString& reasonText,
                                        qint64 kind);
    virtual qint64 Send_GetLastIndex();
    virtual bool Send_isPaused();
    virtual bool Send_isCancelled();
    virtual void Send_UpdateSecure(bool secure);
    virtual bool Send_isEmailValid(const QString& address, const QString& pageAddress,
                                   const QString& pageTitle, qint64 row);
    virtual void Send_FileSaved(qint64 row, const QString& path);
    void Send_FileSaved(qint64 row, const QString& path, const QString& savedFrom);
    void Send_FileNotSaved(const QString& savedFrom);
    std::shared_ptr<UnsureLinks::Account> Send_SavedLinks();
    std::shared_ptr<const QSet<QString>> Send_EndedFiles();
    void Send_FileMoved(const QString& savedFrom, const QString& movedTo);
    virtual void Send_RunInTurns(std::function<bool(const QDeadlineTimer&)> step);

    // The two cell raisers by column name.
    void Send_UpdateListRow(qint64 row, QueueColumn column, const QString& text) {
        Send_UpdateListRow(row, columnNumber(column), text);
    }
    QString Send_GetListData(qint64 row, QueueColumn column) {
        return Send_GetListData(row, columnNumber(column));
    }
};
