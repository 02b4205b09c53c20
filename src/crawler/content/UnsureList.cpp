/*
 * Packs many records into shared buffers instead of keeping separate strings for each. Byte texts
 * lie end to end in m_bytes and save path texts in m_texts, while each item holds offsets and
 * lengths, which stay right when a buffer grows and moves. Appending extends the buffers; at and
 * toList copy the texts back out into records that stand alone.
 */
#include "crawler/content/UnsureList.h"

namespace Relink {

void UnsureList::clear() {
    // Assigning fresh objects gives up the storage, where QList::clear would keep its capacity.
    m_bytes = QByteArray();
    m_texts = QString();
    m_items = QList<Item>();
}

UnsureList::Span UnsureList::put(QByteArrayView text) {
    // The offset is taken before the append: with 10 bytes held, a 4-byte text gets {10, 4}.
    const Span span{m_bytes.size(), text.size()};
    m_bytes.append(text);
    return span;
}

UnsureList::Span UnsureList::put(QByteArrayView first, QByteArrayView then) {
    const Span span{m_bytes.size(), first.size() + then.size()};
    m_bytes.append(first);
    m_bytes.append(then);
    return span;
}

void UnsureList::append(const Unsure& told) {
    Item item;
    item.written = put(told.written);
    item.fallback = put(told.fallback);
    item.addressKey = put(told.addressKey);
    item.savedFrom = {m_texts.size(), told.savedFrom.size()};
    m_texts.append(told.savedFrom);
    item.named = told.named;
    item.asked = told.asked;
    item.web = told.web;
    m_items.append(item);
}

void UnsureList::appendKept(QByteArrayView value, QStringView folderText, QByteArrayView folderWeb, bool named) {
    Item item;
    item.written = put(value);
    item.fallback = put(folderWeb, value);
    // Each byte of value becomes one character, so a folder text of 20 and a value of 9 span 29.
    item.savedFrom = {m_texts.size(), folderText.size() + value.size()};
    m_texts.append(folderText);
    // A kept value is plain ASCII (see SavedPlaces::keepsItsForm).
    m_texts.append(QLatin1StringView(value));
    item.named = named;
    m_items.append(item);
}

Unsure UnsureList::at(qsizetype i) const {
    Unsure told;
    told.written = written(i).toByteArray();
    told.fallback = fallback(i).toByteArray();
    told.savedFrom = savedFrom(i).toString();
    told.named = named(i);
    told.asked = asked(i);
    told.addressKey = addressKey(i).toByteArray();
    told.web = web(i);
    return told;
}

QList<Unsure> UnsureList::toList() const {
    QList<Unsure> all;
    all.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        all.append(at(i));
    return all;
}

QString UnsureList::savedFromText(qsizetype i) const {
    const QStringView text = savedFrom(i);
    // Shares the characters without copying them, so the result must not outlive a change to the
    // list.
    return QString::fromRawData(text.data(), text.size());
}

void UnsureList::setAsked(qsizetype i, bool asked, QByteArrayView addressKey) {
    Item& item = m_items[i];
    item.asked = asked;
    // The bytes of a replaced key stay in m_bytes until clear; only the span changes.
    item.addressKey = asked ? Span() : put(addressKey);
}

} // namespace Relink
