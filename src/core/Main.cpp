#include "core/Main.h"

#include <QList>

namespace {
// The application object of the process is the one made last; a further one made for a while (a test
// that needs fresh fields) hands App() back to the one before it when it goes.
QList<Main*>& instances() {
    static QList<Main*> all;
    return all;
}
} // namespace

namespace qvReview {
qint64 LaunchCount = 0;
bool Reviewed = false;
QString Review_Title;
QString Review_Text;
} // namespace qvReview

Main::Main() {
    WindowPtr.append(nullptr);
    instances().append(this);
}

Main::~Main() {
    instances().removeOne(this);
}

Main* App() {
    return instances().isEmpty() ? nullptr : instances().constLast();
}
