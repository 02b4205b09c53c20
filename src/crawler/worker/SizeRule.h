#pragma once
// The crawl's two file-size rules ("keep a file if its size is smaller than 2 MB", and so on), judged on
// the size a file has on disk: its decoded body, never the bytes on the wire. Made from the settings
// alone and answering for a length alone, so that whoever decides about a file (the header pass, a body
// as it arrives, the save) asks the same rules.

#include <QString>

#include <array>

struct CrawlSettings;

class SizeRules {
public:
    // Whether a file passes the rules; when not, the note its row shows ("[Too big]"). A comparison outside
    // the six a rule can hold passes nothing and notes nothing.
    struct Verdict {
        bool pass = true;
        QString note;
    };

    SizeRules() = default;
    explicit SizeRules(const CrawlSettings& settings);

    // Whether any rule is on.
    bool on() const { return m_count > 0; }
    // A file of bytes bytes: a length known before it arrives, or a body at its end.
    Verdict verdict(qint64 bytes) const;
    // A body of which bytes have arrived, its end still to come: fails only when no length it could end
    // at would pass (an upper rule passed); a rule that needs the whole length waits for the end.
    Verdict verdictSoFar(qint64 bytes) const;
    // The most bytes a body may bring and still pass: one more and verdictSoFar fails. -1: no bound.
    qint64 most() const;

private:
    struct Rule {
        qint64 comparison = 0; // 0 <, 1 <=, 2 >, 3 >=, 4 equal, 5 not equal
        qint64 limit = 0;      // in bytes
    };
    static Verdict judge(const Rule& rule, qint64 bytes);
    std::array<Rule, 2> m_rules{};
    int m_count = 0;
};
