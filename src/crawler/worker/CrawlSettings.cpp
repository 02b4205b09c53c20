/*
 * Turns a source function into read-only settings snapshots, built on request or sent out with a
 * signal.
 */
#include "crawler/worker/CrawlSettings.h"

#include "common/Texts.h"

QString CrawlSettings::DefaultDownloadPath() {
    return Multilingua::kDownloadsFolder();
}

CrawlSettingsFeed::CrawlSettingsFeed(Source source, QObject* parent)
    : QObject(parent), m_source(std::move(source)) {}

std::shared_ptr<const CrawlSettings> CrawlSettingsFeed::current() const {
    // Nothing is cached: each call asks the source again, and an empty source yields the defaults.
    return std::make_shared<const CrawlSettings>(m_source ? m_source() : CrawlSettings());
}

void CrawlSettingsFeed::notifyChanged() {
    Q_EMIT changed(current());
}
