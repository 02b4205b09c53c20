#pragma once
// A set of address keys that grows without one long pause: one hash set grown to a few hundred thousand
// keys moves them all at once (tens of milliseconds on the window's thread); split by hash into many small
// sets, a growth moves a small share of them.

#include <QByteArray>
#include <QSet>

#include <array>

class AddressSet {
public:
    bool contains(const QByteArray& key) const { return part(key).contains(key); }
    void insert(const QByteArray& key) { part(key).insert(key); }
    void clear() {
        for (QSet<QByteArray>& p : m_parts)
            p.clear();
    }
    qsizetype size() const {
        qsizetype n = 0;
        for (const QSet<QByteArray>& p : m_parts)
            n += p.size();
        return n;
    }

private:
    static constexpr size_t kParts = 64;
    // A seed of its own: parts chosen by the sets' own hash would leave each part's keys bunched in a
    // fraction of its buckets.
    static size_t index(const QByteArray& key) { return qHash(key, size_t(0x9e3779b97f4a7c15ULL)) % kParts; }
    QSet<QByteArray>& part(const QByteArray& key) { return m_parts[index(key)]; }
    const QSet<QByteArray>& part(const QByteArray& key) const { return m_parts[index(key)]; }

    std::array<QSet<QByteArray>, kParts> m_parts;
};
