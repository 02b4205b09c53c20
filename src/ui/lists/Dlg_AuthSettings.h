#pragma once
// The site authentication window: one shared instance, shown modally. It fills its two fields from the
// application's site user name and password when it opens; OK writes both back as typed, Cancel
// writes nothing.

#include <QDialog>

class QLineEdit;

class Dlg_AuthSettings : public QDialog {
    Q_OBJECT
public:
    static Dlg_AuthSettings* instance();

    QLineEdit* UserField() const { return m_user; }
    QLineEdit* PasswordField() const { return m_password; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    explicit Dlg_AuthSettings(QWidget* parent = nullptr);
    void storeAndClose();
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
};
