#pragma once
// The columns of a crawl queue row, by what they hold. The queue, its workers and the window all index
// rows with these; the numbers are the ones the callback contract and the settings of the list use.

#include <QtGlobal>

enum class QueueColumn : int {
    Picture = 0,      // always empty; the row picture is drawn here
    Address = 1,      // the full address the worker fetches
    Shown = 2,        // the address as the list shows it; its tag is the address without scheme
    Detail = 3,       // content type, redirect mark or failure text
    Status = 4,       // status text
    Secure = 9,       // "1" to fetch over a secure connection, "0" otherwise
    Referer = 10,     // the page the address was found on
    Depth = 11,       // link depth as decimal text (empty on seeded rows: 0)
    Hops = 12,        // redirects that led to the row (empty: 0)
    ErrorMarker = 13, // "Error" once the row failed
    Retries = 14,     // time-out count, or the failure kind of a failed row
    State = 15,       // "" waiting, a worker number, "Done", "Cancelled"
};

// Cells per row: columns 0 to 15, some of them never written.
inline constexpr int kQueueColumnCount = 16;

constexpr qint64 columnNumber(QueueColumn column) {
    return qint64(column);
}
