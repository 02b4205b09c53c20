/*
 * Calls the std::function of an event, where one is assigned, on the caller's thread with this
 * object as the sender, and returns once the handler has returned. Nothing is queued or remembered
 * here, so the answer to a question is whatever the handler returned at that moment. The
 * unattached fallbacks are 0, false, an empty string or null, apart from the admission question,
 * which falls back to true. A derived class that overrides a virtual raiser gets the call whether
 * or not a handler is attached.
 */
#include "crawler/worker/HTTP_InterfaceHandler.h"

// Each raiser hands its arguments to the attached handler unchanged, or gives the empty answer.

void HTTP_InterfaceHandler::Send_FileDownloadDone(qint64 row, const QString& contentType,
                                                  const QString& filePath, qint64 size) {
    if (FileDownloadDone) FileDownloadDone(*this, row, contentType, filePath, size);
}

void HTTP_InterfaceHandler::Send_UpdateProgress(const QString& text) {
    if (UpdateProgress) UpdateProgress(*this, text);
}

void HTTP_InterfaceHandler::Send_NewURL(const QString& tagAddress, const QString& fullAddress,
                                        const QString& host, const QString& referer, qint64 secure) {
    if (NewURL) NewURL(*this, tagAddress, fullAddress, host, referer, secure);
}

// Row first here, worker number first in the release below: both are qint64, so swapped arguments
// still compile.
void HTTP_InterfaceHandler::Send_SelectionLock(qint64 row, qint64 workerNumber) {
    if (SelectionLock) SelectionLock(*this, row, workerNumber);
}

void HTTP_InterfaceHandler::Send_SelectionRelease(qint64 workerNumber, qint64 row) {
    if (SelectionRelease) SelectionRelease(*this, workerNumber, row);
}

void HTTP_InterfaceHandler::Send_Finish(const QString& message, const QString& picture) {
    if (Finish) Finish(*this, message, picture);
}

void HTTP_InterfaceHandler::Send_UpdateListRow(qint64 row, qint64 column, const QString& text) {
    if (UpdateListRow) UpdateListRow(*this, row, column, text);
}

// With no handler the list counts 0 rows, so a loop bounded by this count does not run.
qint64 HTTP_InterfaceHandler::Send_GetListCount() {
    return GetListCount ? GetListCount(*this) : 0;
}

QString HTTP_InterfaceHandler::Send_GetListData(qint64 row, qint64 column) {
    return GetListData ? GetListData(*this, row, column) : QString();
}

void HTTP_InterfaceHandler::Send_UpdateDocumentIcon(const QString& contentType, const QString& filePath) {
    if (UpdateDocumentIcon) UpdateDocumentIcon(*this, contentType, filePath);
}

void HTTP_InterfaceHandler::Send_SetListRowPicture(qint64 row, const QString& picture) {
    if (SetListRowPicture) SetListRowPicture(*this, row, picture);
}

// 0 is also the answer without a handler, so the result alone does not prove that a row was added.
qint64 HTTP_InterfaceHandler::Send_AddRowToList() {
    return AddRowToList ? AddRowToList(*this) : 0;
}

void HTTP_InterfaceHandler::Send_UpdateTotalDownloaded(qint64 size) {
    if (UpdateTotalDownloaded) UpdateTotalDownloaded(*this, size);
}

void HTTP_InterfaceHandler::Send_CancelDump() {
    if (CancelDump) CancelDump(*this);
}

void HTTP_InterfaceHandler::Send_IncrementErrorCount() {
    if (IncrementErrorCount) IncrementErrorCount(*this);
}

// The fallback false means "not seen before", whereas false from Send_isEmailValid means refused:
// with neither handler attached an address is no duplicate, yet not valid either.
bool HTTP_InterfaceHandler::Send_isEmailDuplicate(const QString& address, const QString& pageAddress,
                                                  const QString& pageTitle) {
    return isEmailDuplicate ? isEmailDuplicate(*this, address, pageAddress, pageTitle) : false;
}

bool HTTP_InterfaceHandler::Send_isURLDuplicate(const QString& address) {
    return isURLDuplicate ? isURLDuplicate(*this, address) : false;
}

// True is the fallback here, the opposite of Send_isURLDuplicate, so the two must not be swapped
// for one another.
bool HTTP_InterfaceHandler::Send_isURLAdmitted(const QByteArray& key) {
    return isURLAdmitted ? isURLAdmitted(*this, key) : true;
}

void HTTP_InterfaceHandler::Send_FileDownloadError(qint64 row, qint64 statusCode, const QString& reasonText,
                                                   qint64 kind) {
    if (FileDownloadError) FileDownloadError(*this, row, statusCode, reasonText, kind);
}

qint64 HTTP_InterfaceHandler::Send_GetLastIndex() {
    return GetLastIndex ? GetLastIndex(*this) : 0;
}

bool HTTP_InterfaceHandler::Send_isPaused() {
    return isPaused ? isPaused(*this) : false;
}

bool HTTP_InterfaceHandler::Send_isCancelled() {
    return isCancelled ? isCancelled(*this) : false;
}

void HTTP_InterfaceHandler::Send_UpdateSecure(bool secure) {
    if (UpdateSecure) UpdateSecure(*this, secure);
}

bool HTTP_InterfaceHandler::Send_isEmailValid(const QString& address, const QString& pageAddress,
                                              const QString& pageTitle, qint64 row) {
    return isEmailValid ? isEmailValid(*this, address, pageAddress, pageTitle, row) : false;
}

void HTTP_InterfaceHandler::Send_FileSaved(qint64 row, const QString& path) {
    if (FileSaved) FileSaved(*this, row, path);
}

// Goes through the two-argument raiser, which is virtual, so an override of it also learns of
// files reported here. FileSaved is raised before FileSavedFrom, and each is tested on its own;
// the second does not carry the row.
void HTTP_InterfaceHandler::Send_FileSaved(qint64 row, const QString& path, const QString& savedFrom) {
    Send_FileSaved(row, path);
    if (FileSavedFrom) FileSavedFrom(*this, path, savedFrom);
}

void HTTP_InterfaceHandler::Send_FileNotSaved(const QString& savedFrom) {
    if (FileNotSaved) FileNotSaved(*this, savedFrom);
}

// Null without a handler, so the caller tests the pointer before using the account.
std::shared_ptr<UnsureLinks::Account> HTTP_InterfaceHandler::Send_SavedLinks() {
    return SavedLinks ? SavedLinks(*this) : nullptr;
}

std::shared_ptr<const QSet<QString>> HTTP_InterfaceHandler::Send_EndedFiles() {
    return EndedFiles ? EndedFiles(*this) : nullptr;
}

void HTTP_InterfaceHandler::Send_FileMoved(const QString& savedFrom, const QString& movedTo) {
    if (FileMovedTo) FileMovedTo(*this, savedFrom, movedTo);
}

// The step is taken by value and moved on, so the handler owns it and can keep it after this call
// returns. Without a handler it is destroyed uncalled.
void HTTP_InterfaceHandler::Send_RunInTurns(std::function<bool(const QDeadlineTimer&)> step) {
    if (RunInTurns) RunInTurns(*this, std::move(step));
}
