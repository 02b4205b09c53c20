#pragma once
// The letter rotation in which settings files of earlier versions held the proxy password. It is its
// own inverse; it is only ever used to read such a legacy value back.

#include <QString>

// Moves every ASCII letter 13 places along its own alphabet; every other character is kept.
QString Rot13Text(const QString& text);
