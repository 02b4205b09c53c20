#pragma once
// The rating and review window: five stars to choose a score, a title, a review with a counter of the
// characters left, a name and an e-mail address or anonymous scoring, and the product's rating summary
// from the maker's server in the header. "Submit Review" posts it all to the server; "Not yet" (also
// Escape) puts it off. Both keep the title and the review for the next opening.
//
// At most one exists: instance() returns the open one or builds a new one, which asks the server for
// the rating summary at once. A closed window deletes itself.

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QWidget;

class Dlg_Review : public QDialog {
    Q_OBJECT

public:
    static Dlg_Review* instance();
    ~Dlg_Review() override;

    // The score chosen by a click on a star (1 to 5), 0 while none is chosen.
    qint64 Status_FinalRating = 0;
    // The star the pointer last entered while no score was chosen; the stars preview it.
    qint64 Status_PreSelected_Rating = 0;

    // Controls.
    QWidget* Canvas1() const { return m_canvas1; }
    QWidget* CV_Star(int n) const { return n >= 1 && n <= 5 ? m_stars[n - 1] : nullptr; }
    QWidget* CV_Star_1() const { return m_stars[0]; }
    QWidget* CV_Star_2() const { return m_stars[1]; }
    QWidget* CV_Star_3() const { return m_stars[2]; }
    QWidget* CV_Star_4() const { return m_stars[3]; }
    QWidget* CV_Star_5() const { return m_stars[4]; }
    QLineEdit* ED_Title() const { return m_title; }
    QPlainTextEdit* ED_Review() const { return m_review; }
    QPushButton* PB_Cancel() const { return m_cancel; }
    QPushButton* PB_Submit() const { return m_submit; }
    QCheckBox* CK_Anonymous() const { return m_anonymous; }
    QLineEdit* ED_Name() const { return m_name; }
    QLineEdit* ED_Email() const { return m_email; }
    QLabel* GL_CharCount() const { return m_charCount; }
    QNetworkAccessManager* GetRatingData() const { return m_ratingData; }
    QLabel* ST_Rating() const { return m_rating; }
    QLabel* ST_RatingCount() const { return m_ratingCount; }

    // The markup the counter was last given (the label shows it converted).
    const QString& CharCountMarkup() const { return m_charCountMarkup; }

    // What a star shows.
    enum class StarLook { Off, Preview, On };
    StarLook starLook(int n) const;

    // Event handlers.
    void Canvas1_Paint(QPainter& painter);
    void CV_Star_Paint(int n, QPainter& painter);
    void CV_Star_MouseEnter(int n);
    bool CV_Star_MouseDown(int n);
    void ED_Review_TextChanged();
    void PB_Cancel_Pressed();
    void PB_Submit_Pressed();
    void CK_Anonymous_ValueChanged();
    void GetRatingData_ContentReceived(const QString& url, qint64 status, const QString& content);
    void Event_Opening();

    // Methods.
    QString GetBoundary();
    void EnableSubmitButton();

    // True while a submission waits for the server.
    bool isSending() const { return m_sending; }
    // True once one of the two buttons has closed the window.
    bool isClosed() const { return m_closed; }

public Q_SLOTS:
    // Escape, and a close request from the window system, mean "Not yet"; ignored while sending.
    void reject() override;

private:
    Dlg_Review();
    void createControls();
    void storeTexts();
    qint64 reviewCharacterCount();
    void finish(int result);

    QWidget* m_canvas1 = nullptr;
    QWidget* m_stars[5] = {};
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_review = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submit = nullptr;
    QCheckBox* m_anonymous = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_email = nullptr;
    QLabel* m_charCount = nullptr;
    QNetworkAccessManager* m_ratingData = nullptr;
    QPointer<QNetworkReply> m_ratingReply;
    QLabel* m_rating = nullptr;
    QLabel* m_ratingCount = nullptr;
    QString m_charCountMarkup;
    // Whether the review may hold a pair of UTF-16 units that counts as one character.
    bool m_reviewMayPair = false;
    bool m_sending = false;
    bool m_closed = false;
};
