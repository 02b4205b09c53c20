/*
 * Runs a dialog that collects a star rating and a written opinion and posts them to a server. The
 * constructor builds the controls, fills them from the stored texts and starts a query for the
 * current rating. The star handlers share two numbers, Status_PreSelected_Rating for the preview
 * and Status_FinalRating for the choice, and a choice above 0 enables the submit button. Both
 * buttons end in storeTexts and finish, except that a post without an answer leaves the window
 * open. m_sending holds off submitting and cancelling during a post, and m_closed marks a dialog
 * that has finished.
 */
#include "ui/review/Dlg_Review.h"

#include "app/Main.h"
#include "common/Texts.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "core/desktop/Pictures.h"
#include "ui/info/MakerServer.h"
#include "ui/review/ReviewConnection.h"
#include "ui/review/ReviewForm.h"
#include "ui/review/SpellingTextEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <limits>

namespace {

// QPointer turns null when the dialog is deleted, which WA_DeleteOnClose brings about without any
// call from here.
QPointer<Dlg_Review> g_review;

const QColor kLabelGrey(0x71, 0x79, 0x80);

// A drawn area of the window: it paints, notices the pointer entering and the mouse button going down,
// and takes no keyboard focus.
class Canvas : public QWidget {
public:
    // The paint function is required: paintEvent calls it unchecked, and an empty std::function
    // would throw there. The entered and pressed handlers may stay empty, as they do for Canvas1.
    Canvas(QWidget* parent, std::function<void(QPainter&)> paint) : QWidget(parent), m_paint(std::move(paint)) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    std::function<void()> entered;
    std::function<void()> pressed;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_paint(painter);
    }
    void enterEvent(QEnterEvent* event) override {
        QWidget::enterEvent(event);
        if (entered) entered();
    }
    void mousePressEvent(QMouseEvent* event) override {
        // The click is not claimed: nothing follows it.
        if (pressed) pressed();
        event->ignore();
    }

private:
    std::function<void(QPainter&)> m_paint;
};

// Draws the whole picture into the whole of the painter's widget; nothing when there is no picture.
void drawPicture(QPainter& painter, const QIcon& picture) {
    if (picture.isNull() || !painter.device()) return;
    const QRect area = painter.window();
    // Asked for at device resolution: a 60 by 60 canvas at ratio 2 wants 120 by 120 pixels. An
    // icon may return less than asked, which is why the pixmap is drawn into area, smoothly
    // scaled, and not at its own size.
    const QPixmap pixmap = picture.pixmap(area.size(), painter.device()->devicePixelRatioF());
    if (pixmap.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(area, pixmap);
}

QFont smallSystemFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(std::max(7.0, font.pointSizeF() - 2.0));
    return font;
}

QLineEdit* makeField(QWidget* parent, const char* name, const QRect& place, const QString& hint) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    QPalette palette = field->palette();
    // Base and text are set together, since a dark desktop's light text would vanish on the white.
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    field->setPalette(palette);
    field->setGeometry(place);
    field->setPlaceholderText(hint);
    field->setFrame(true);
    // No length limit: a restored title must come back whole.
    field->setMaxLength(std::numeric_limits<int>::max());
    return field;
}

QLabel* makeRatingLabel(QWidget* parent, const char* name, const QRect& place, const QString& text,
                        const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kLabelGrey);
    label->setPalette(palette);
    label->setGeometry(place);
    label->setFont(font);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The rating texts are later replaced by ones read from the server's answer; as plain text,
    // any markup in them shows as it stands.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setWordWrap(false);
    return label;
}

// Width of a button from its caption: the text's width plus 20, at least 100.
int buttonWidth(const QPushButton& button) {
    const QFont font = button.font();
    const qint64 text =
        qvToolbox::Graph_GetTextSizeinPixels(button.text(), font.family(), qint64(font.pointSizeF()), false);
    // A text of 72 pixels gives 92 and so 100; one of 95 gives 115.
    return int(std::max<qint64>(text + 20, 100));
}

// Whether the characters added to document at from hold half of a pair of UTF-16 units.
bool holdsSurrogate(QTextDocument& document, int from, int added) {
    if (added <= 0) return false;
    QTextCursor range(&document);
    range.setPosition(from);
    // characterCount includes the closing paragraph mark, so "abc" counts 4 and its last cursor
    // position is 3. A reported change can take in that mark; without the limit setPosition would
    // refuse the position, the selection would stay empty and a pair would be missed.
    range.setPosition(std::min(from + added, document.characterCount() - 1), QTextCursor::KeepAnchor);
    const QString text = range.selectedText();
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSurrogate(); });
}

} // namespace

Dlg_Review* Dlg_Review::instance() {
    // A finished dialog can still exist until its deferred deletion, so m_closed is tested as well
    // as the pointer. The dialog is returned without being shown here.
    if (!g_review || g_review->m_closed) g_review = new Dlg_Review;
    return g_review;
}

Dlg_Review::Dlg_Review()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("Dlg_Review"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The title text ends with a line feed that a title bar cannot show.
    setWindowTitle(GenericStrings::kWriteReview().trimmed());
    setFixedSize(420, 391);
    setSizeGripEnabled(false);
    createControls();
    // Comes after createControls: it fills the controls, and the restored text has to pass through
    // the connections that set m_reviewMayPair.
    Event_Opening();
}

Dlg_Review::~Dlg_Review() {
    if (m_ratingReply) {
        // abort() emits finished at once; disconnected first, the lambda cannot run on a dialog
        // under destruction.
        m_ratingReply->disconnect(this);
        m_ratingReply->abort();
    }
}

void Dlg_Review::createControls() {
    auto* icon = new Canvas(this, [this](QPainter& p) { Canvas1_Paint(p); });
    icon->setObjectName(QStringLiteral("Canvas1"));
    icon->setGeometry(20, 18, 60, 60);
    m_canvas1 = icon;

    for (int n = 1; n <= 5; ++n) {
        auto* star = new Canvas(this, [this, n](QPainter& p) { CV_Star_Paint(n, p); });
        star->setObjectName(QStringLiteral("CV_Star_%1").arg(n));
        // A width of 23 with a step of 27 leaves gaps of 4; star 5 spans 209 to 231, clear of the
        // rating label at 244.
        star->setGeometry(101 + 27 * (n - 1), 21, 23, 23);
        star->entered = [this, n] { CV_Star_MouseEnter(n); };
        star->pressed = [this, n] { CV_Star_MouseDown(n); };
        m_stars[n - 1] = star;
    }

    m_title = makeField(this, "ED_Title", QRect(101, 58, 299, 22), QStringLiteral("Title"));

    // Spelling is checked as the user types, with the desktop's marks and suggestions.
    m_review = new SpellingTextEdit(this);
    m_review->setObjectName(QStringLiteral("ED_Review"));
    {
        QPalette palette = m_review->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        m_review->setPalette(palette);
    }
    m_review->setGeometry(101, 87, 299, 162);
    m_review->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_review->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_review->setTabChangesFocus(true);
    connect(m_review->document(), &QTextDocument::contentsChange, this, [this](int from, int, int added) {
        // contentsChange arrives before textChanged, so the flag is up to date when the counter
        // runs. Once set it stays set here; the full read in reviewCharacterCount is what clears
        // it.
        if (!m_reviewMayPair) m_reviewMayPair = holdsSurrogate(*m_review->document(), from, added);
    });
    connect(m_review, &QPlainTextEdit::textChanged, this, [this] { ED_Review_TextChanged(); });

    m_cancel = new QPushButton(kStandardButtons::kNotYetBtn(), this);
    m_cancel->setObjectName(QStringLiteral("PB_Cancel"));
    // Only y and height last: Event_Opening works out x and width from the caption, for this
    // button and for the submit button.
    m_cancel->setGeometry(155, 339, 119, 20);
    // Return belongs to the default button alone, wherever the focus is.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { PB_Cancel_Pressed(); });

    m_submit = new QPushButton(kStandardButtons::kSubmitReviewBtn(), this);
    m_submit->setObjectName(QStringLiteral("PB_Submit"));
    m_submit->setGeometry(281, 339, 119, 20);
    m_submit->setAutoDefault(false);
    m_submit->setDefault(true);
    m_submit->setEnabled(false);
    connect(m_submit, &QPushButton::clicked, this, [this] { PB_Submit_Pressed(); });

    m_anonymous = new QCheckBox(GenericStrings::kAnonymousScoring(), this);
    m_anonymous->setObjectName(QStringLiteral("CK_Anonymous"));
    m_anonymous->setGeometry(10, 363, 390, 20);
    m_anonymous->setFont(smallSystemFont());
    connect(m_anonymous, &QCheckBox::toggled, this, [this] { CK_Anonymous_ValueChanged(); });

    m_name = makeField(this, "ED_Name", QRect(101, 276, 299, 22), GenericStrings::kYourName());
    m_email = makeField(this, "ED_Email", QRect(101, 305, 299, 22), GenericStrings::kEmailAddress());

    m_charCount = new QLabel(this);
    m_charCount->setObjectName(QStringLiteral("GL_CharCount"));
    // From under the review box to the right margin, above the name field: room for one line.
    m_charCount->setGeometry(101, 253, 299, 22);
    m_charCount->setTextFormat(Qt::RichText);
    m_charCount->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_charCount->setFocusPolicy(Qt::NoFocus);
    m_charCount->setTextInteractionFlags(Qt::NoTextInteraction);
    m_charCount->setWordWrap(false);

    m_ratingData = new QNetworkAccessManager(this);
    m_ratingData->setObjectName(QStringLiteral("GetRatingData"));

    QFont bold = QApplication::font();
    bold.setBold(true);
    m_rating = makeRatingLabel(this, "ST_Rating", QRect(244, 18, 156, 20), QStringLiteral("5.0 ★★★★★"), bold);
    m_ratingCount = makeRatingLabel(this, "ST_RatingCount", QRect(244, 36, 156, 16), QStringLiteral("1 rating"),
                                    smallSystemFont());

    // Each call builds on the one before, so the pairs have to follow the order of the chain.
    setTabOrder(m_title, m_review);
    setTabOrder(m_review, m_cancel);
    setTabOrder(m_cancel, m_submit);
    setTabOrder(m_submit, m_anonymous);
    setTabOrder(m_anonymous, m_name);
    setTabOrder(m_name, m_email);
    m_title->setFocus();
}

void Dlg_Review::Event_Opening() {
    const int submitWidth = buttonWidth(*m_submit);
    // Placed from the right edge: with both buttons 100 wide, submit sits at 420 - 100 - 20 = 300
    // and cancel at 300 - 100 - 21 = 179. Submit goes first because cancel is placed against it.
    m_submit->setGeometry(width() - submitWidth - 20, m_submit->y(), submitWidth, m_submit->height());
    const int cancelWidth = buttonWidth(*m_cancel);
    m_cancel->setGeometry(m_submit->x() - cancelWidth - 21, m_cancel->y(), cancelWidth, m_cancel->height());

    m_title->setText(qvReview::Review_Title);
    m_review->setPlainText(qvReview::Review_Text);
    // The counter shows the room left from the start, also for an empty review.
    ED_Review_TextChanged();

    QNetworkReply* reply = ReviewConnection::StartRatingQuery(*m_ratingData);
    m_ratingReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Deferred, so the reply can still be read below and is released on the early return too.
        reply->deleteLater();
        // A failed connection or a time-out shows nothing.
        if (m_closed || !ReviewConnection::Answered(*reply)) return;
        GetRatingData_ContentReceived(reply->url().toString(),
                                      reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toLongLong(),
                                      QString::fromUtf8(reply->readAll()));
    });
}

void Dlg_Review::GetRatingData_ContentReceived(const QString&, qint64, const QString& content) {
    const ReviewForm::RatingSummary summary = ReviewForm::ReadRatingSummary(content);
    m_rating->setText(summary.rating);
    m_ratingCount->setText(summary.count);
    m_rating->setVisible(true);
    m_ratingCount->setVisible(true);
}

Dlg_Review::StarLook Dlg_Review::starLook(int n) const {
    // Stars count from 1, so with no choice made none is On. Choice 0 and preview 3: stars 1 to 3
    // are Preview, 4 and 5 Off. Choice 2 and preview 4: stars 1 and 2 are On, the rest Off.
    if (n <= Status_FinalRating) return StarLook::On;
    if (n <= Status_PreSelected_Rating && Status_FinalRating == 0) return StarLook::Preview;
    return StarLook::Off;
}

void Dlg_Review::Canvas1_Paint(QPainter& painter) {
    const Main* app = App();
    const QIcon& own = Pictures::byName(app ? app->Prefs_AppIcon : QString());
    // Without an application object, or when no picture is found under its icon name, the default
    // icon is drawn.
    drawPicture(painter, own.isNull() ? Icon_App_Default() : own);
}

void Dlg_Review::CV_Star_Paint(int n, QPainter& painter) {
    switch (starLook(n)) {
    case StarLook::On: drawPicture(painter, Icon_Star_Rating_on()); break;
    case StarLook::Preview: drawPicture(painter, Icon_Star_Rating_blue()); break;
    case StarLook::Off: drawPicture(painter, Icon_Star_Rating_off()); break;
    }
}

void Dlg_Review::CV_Star_MouseEnter(int n) {
    // Once a star is chosen the preview is frozen; before that it stays at the last star entered,
    // as leaving changes nothing.
    if (Status_FinalRating != 0) return;
    Status_PreSelected_Rating = n;
    for (QWidget* star : m_stars) star->update();
}

bool Dlg_Review::CV_Star_MouseDown(int n) {
    // A later click replaces the choice, 4 then 2 giving 2. All five stars are redrawn because the
    // look of each depends on this number.
    Status_FinalRating = n;
    EnableSubmitButton();
    for (QWidget* star : m_stars) star->update();
    return false;
}

void Dlg_Review::EnableSubmitButton() {
    m_submit->setEnabled(Status_FinalRating > 0);
}

qint64 Dlg_Review::reviewCharacterCount() {
    // The text's length, line breaks counted as one, is its count of characters unless a pair of UTF-16
    // units makes one: only then is the whole text read, since a copy of a long text on every key costs
    // more than the key.
    if (!m_reviewMayPair) return m_review->document()->characterCount() - 1;
    const QString text = m_review->toPlainText();
    // Reading the whole text also resets the flag once the last pair is deleted, so later keys
    // take the short way again. For "a", one emoji stored as a pair and "b", the document's length
    // alone would give 4.
    m_reviewMayPair = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSurrogate(); });
    return ReviewForm::CharacterCount(text);
}

void Dlg_Review::ED_Review_TextChanged() {
    m_charCountMarkup = ReviewForm::CharCountMarkup(reviewCharacterCount());
    m_charCount->setText(ReviewForm::CharCountRichText(m_charCountMarkup));
}

void Dlg_Review::CK_Anonymous_ValueChanged() {
    if (m_anonymous->isChecked()) {
        // Disabled fields keep their text, so unticking brings back what was typed.
        m_name->setEnabled(false);
        m_email->setEnabled(false);
    } else {
        m_name->setEnabled(true);
        m_email->setEnabled(true);
        m_name->setFocus();
    }
}

QString Dlg_Review::GetBoundary() {
    return ReviewForm::NewBoundary();
}

void Dlg_Review::PB_Submit_Pressed() {
    // The flag is needed besides the disabled button: a click on a star calls EnableSubmitButton,
    // which would switch the button on again while m_sending is still true.
    if (m_sending || Status_FinalRating <= 0) return;
    m_sending = true;
    m_submit->setEnabled(false);

    const ReviewForm::FormParts parts = {
        {QStringLiteral("sku"), MakerServer::kSKU},
        {QStringLiteral("score"), QString::number(Status_FinalRating)},
        {QStringLiteral("title"), m_title->text()},
        {QStringLiteral("review"), m_review->toPlainText()},
        {QStringLiteral("language"), Version::kLanguageCode()},
        {QStringLiteral("name"), m_name->text()},
        {QStringLiteral("email"), m_email->text()},
        {QStringLiteral("source"), QLatin1String(ReviewForm::kSource)},
        {QStringLiteral("public"), m_anonymous->isChecked() ? QStringLiteral("0") : QStringLiteral("1")},
    };
    // The same boundary has to go into both the body and the content type, or the receiver could
    // not split the parts.
    const QString boundary = ReviewForm::BoundaryFor(parts, [this] { return GetBoundary(); });
    const ReviewConnection::Outcome outcome = ReviewConnection::PostAndWait(
        ReviewConnection::SubmissionUrl(), ReviewForm::SubmissionBody(parts, boundary),
        ReviewForm::SubmissionContentType(boundary), ReviewConnection::SubmissionTimeout());
    // Cleared before any alert or return, so that both buttons respond again if the window stays.
    m_sending = false;

    auto showFailure = [] {
        qvToolbox::Interface_ShowAlert(qvToolbox::kAlertIconStop, GenericStrings::kError(),
                                       GenericErrors::kError_UnableToPostReview(), QString(),
                                       kStandardButtons::kOkBtn(), QString(), QString(), false, false, nullptr,
                                       true);
    };
    if (!outcome.answered) {
        // Nothing reached the server: the window stays with everything typed, to try again or put off.
        showFailure();
        EnableSubmitButton();
        return;
    }
    // Either kind of answer stores the texts and ends the dialog; only an accepted one sets
    // Reviewed.
    if (ReviewForm::IsAcceptedReply(outcome.body)) {
        qvReview::Reviewed = true;
        qvToolbox::Interface_ShowAlert(qvToolbox::kAlertIconNote, GenericStrings::kThankYou(),
                                       ReviewForm::StarString(Status_FinalRating) + QStringLiteral(" - ") +
                                           m_title->text(),
                                       m_review->toPlainText(), kStandardButtons::kOkBtn(), QString(), QString(),
                                       false, false, nullptr, false);
    } else {
        showFailure();
    }
    storeTexts();
    finish(QDialog::Accepted);
}

void Dlg_Review::PB_Cancel_Pressed() {
    if (m_sending) return;
    storeTexts();
    finish(QDialog::Rejected);
}

void Dlg_Review::reject() {
    // Escape and a request to close the window arrive here; sent through the cancel handler, they
    // also store the texts, and during a post they leave the window open.
    PB_Cancel_Pressed();
}

void Dlg_Review::storeTexts() {
    qvReview::Review_Title = m_title->text();
    qvReview::Review_Text = m_review->toPlainText();
    // Without an application object the texts still stay in qvReview, from where Event_Opening of
    // the next dialog takes them.
    if (Main* app = App()) app->Prefs_Save();
}

void Dlg_Review::finish(int result) {
    // Set first, so that instance() makes a new dialog from now on, even before this one is
    // deleted.
    m_closed = true;
    // A summary that comes after the window has closed is dropped.
    if (m_ratingReply) {
        m_ratingReply->disconnect(this);
        m_ratingReply->abort();
    }
    QDialog::done(result);
}
