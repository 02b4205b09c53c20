// The handlers that keep the panes consistent while the user edits them: the depth row, the bandwidth
// snapping, the download folder, the proxy fields, the file-size rules, the user agent, and the opening
// handlers that fit captions to their text.

#include "ui/preferences/Dlg_Prefs.h"

#include "app/Main.h"
#include "common/desktop/qvToolboxDesktop.h"
#include "ui/preferences/PrefsRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTreeWidget>

#include <algorithm>

namespace {

// The smallest width a pop-up or slider keeps when a long caption pushes it.
constexpr int kMinimumSqueezed = 20;

// What the control needs to show its caption or text whole on this system.
int ownNeed(QWidget* control, const QString& text) {
    // The casts serve only as type tests. A text measuring 100 pixels needs 102 in a label and 116
    // in a push button, whose frame takes more room.
    if (auto* label = qobject_cast<QLabel*>(control)) {
        Q_UNUSED(label)
        return control->fontMetrics().horizontalAdvance(text) + 2;
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        Q_UNUSED(button)
        return control->fontMetrics().horizontalAdvance(text) + 16;
    }
    // Other controls, such as check boxes, report their own size hint, which reflects the caption
    // they hold and not the text argument.
    return control->sizeHint().width();
}

// A control's x() is relative to its parent, so positions in different panes compare only after
// mapping to a common ancestor. The content widget must be an ancestor of the control.
int contentLeft(const QWidget* control, const QWidget* content) {
    return control->mapTo(content, QPoint(0, 0)).x();
}

} // namespace

// Resizes the control to the wider of two measures and returns that width, so callers can place
// the neighbour after it. Position and height stay as they are.
int Dlg_Prefs::fitWidth(QWidget* control, const QString& text, int margin) {
    const QFont f = control->font();
    // A font set in pixels reports a point size of -1, which is passed on as 0.
    const qint64 measured =
        qvToolbox::Graph_GetTextSizeinPixels(text, QString(), f.pointSize() > 0 ? f.pointSize() : 0, false);
    // With 80 pixels measured, a margin of 22 and an own need of 95 the width is 102; an own need
    // of 110 would win instead.
    const int width = std::max(int(measured) + margin, ownNeed(control, text));
    control->resize(width, control->height());
    return width;
}

// ---- Depth -----------------------------------------------------------------------------------------------

void Dlg_Prefs::CK_DephLevel_Opening() {
    const int width = fitWidth(m_CK_DephLevel, m_CK_DephLevel->text(), 22);
    const int left = m_CK_DephLevel->x() + width + 10;
    // The slider fills the gap between the check box and the value label. With left at 180 and the
    // label at 400 it gets 212 pixels; with the label at 190 only 2 would remain, so the minimum
    // of 20 applies.
    const int sliderWidth = std::max(kMinimumSqueezed, m_ST_DephValue->x() - left - 8);
    m_Slider_Depth->setGeometry(left, m_Slider_Depth->y(), sliderWidth, m_Slider_Depth->height());
    if (m_CK_DephLevel->isChecked()) {
        m_Slider_Depth->setEnabled(false);
        // Slider_Depth_ValueChanged writes the slider's number into the same label, so the
        // infinity sign has to be set after the slider's value.
        m_Slider_Depth->setValue(1);
        m_ST_DephValue->setText(QStringLiteral("∞"));
    } else {
        m_Slider_Depth->setEnabled(true);
        m_ST_DephValue->setText(QString::number(m_Slider_Depth->value()));
    }
}

void Dlg_Prefs::CK_DephLevel_ValueChanged() {
    // A depth kept from outside the slider's range is dropped once this box changes, so OK then
    // stores either 500 or the slider's value.
    m_depthBeyondRange.reset();
    if (m_CK_DephLevel->isChecked()) {
        m_Slider_Depth->setEnabled(false);
        m_Slider_Depth->setValue(0);
        m_ST_DephValue->setText(QStringLiteral("∞"));
    } else {
        m_Slider_Depth->setEnabled(true);
        m_ST_DephValue->setText(QString::number(m_Slider_Depth->value()));
    }
}

void Dlg_Prefs::ST_DephValue_Opening() {
    m_ST_DephValue->setText(QStringLiteral("∞"));
}

void Dlg_Prefs::Slider_Depth_ValueChanged() {
    // Moving the slider likewise gives up the kept depth, and from here on the label and the
    // stored value follow the slider.
    m_depthBeyondRange.reset();
    m_ST_DephValue->setText(QString::number(m_Slider_Depth->value()));
}

// ---- Bandwidth, connections -------------------------------------------------------------------------------

void Dlg_Prefs::Slider_Bandwidth_ValueChanged() {
    // Setting the snapped value runs this once more, which then finds nothing to change.
    m_Slider_Bandwidth->setValue(PrefsRules::snapBandwidth(m_Slider_Bandwidth->value()));
}

void Dlg_Prefs::StaticText11_Opening() {
    const int width = fitWidth(m_StaticText11, m_StaticText11->text(), 5);
    // The pop-up moves behind the fitted caption and keeps its width: a label at 20 that is 120
    // wide puts it at 145.
    m_Popup_Connections->move(m_StaticText11->x() + width + 5, m_Popup_Connections->y());
}

// ---- Download folder ------------------------------------------------------------------------------------------

void Dlg_Prefs::PB_DownloadFolder_Pressed() {
    if (!m_services.chooseFolder) return;
    const QString folder = m_services.chooseFolder(this);
    // An empty result means no folder was chosen, and the path in the field stays.
    if (folder.isEmpty()) return;
    m_ED_DownloadFolderPath->setText(PrefsRules::withoutControlBreaks(QDir::toNativeSeparators(folder)));
}

// ---- Proxy -----------------------------------------------------------------------------------------------------

void Dlg_Prefs::CK_UseProxy_Opening() {
    // Applies the box's present state through the change handler, so opening and toggling follow
    // the same rule.
    CK_UseProxy_ValueChanged();
}

void Dlg_Prefs::CK_UseProxy_ValueChanged() {
    const bool on = m_CK_UseProxy->isChecked();
    // The casts give the braced list a single element type, which the loop needs. The fields are
    // only disabled and keep their text, and OK stores it even while the proxy is off.
    for (QWidget* w : {static_cast<QWidget*>(m_ED_ProxyUrl), static_cast<QWidget*>(m_ED_ProxyPort),
                       static_cast<QWidget*>(m_ED_ProxyUserID), static_cast<QWidget*>(m_ED_ProxyPassword),
                       static_cast<QWidget*>(m_ST_ProxyPort), static_cast<QWidget*>(m_ST_ProxyUserID),
                       static_cast<QWidget*>(m_ST_ProxyPassword)})
        w->setEnabled(on);
}

void Dlg_Prefs::ED_ProxyUrl_TextChanged() {
    // RemoveBOM works on the field itself, so the text must be read after it.
    checkedPtr(App())->RemoveBOM(m_ED_ProxyUrl);
    const QString text = m_ED_ProxyUrl->text();
    const QString clean = PrefsRules::withoutControlBreaks(text);
    // Writing back only a changed text keeps a nested change notification from repeating without
    // end.
    if (clean != text) m_ED_ProxyUrl->setText(clean);
}

// ---- File-size rules ---------------------------------------------------------------------------------------------

void Dlg_Prefs::CK_Size1_Opening() {
    const int width = fitWidth(m_CK_Size1, m_CK_Size1->text(), 22);
    const int left = m_CK_Size1->x() + width + 10;
    // The rule pop-up takes the space between the caption and the size field, less a gap of 4
    // pixels, but never less than 20 pixels wide.
    m_Popup_Size1->setGeometry(left, m_Popup_Size1->y(), std::max(kMinimumSqueezed, m_ED_Size1->x() - left - 4),
                               m_Popup_Size1->height());
}

void Dlg_Prefs::CK_Size2_Opening() {
    const int width = fitWidth(m_CK_Size2, m_CK_Size2->text(), 22);
    const int left = m_CK_Size2->x() + width + 10;
    m_Popup_Size2->setGeometry(left, m_Popup_Size2->y(), std::max(kMinimumSqueezed, m_ED_Size2->x() - left - 4),
                               m_Popup_Size2->height());
}

void Dlg_Prefs::CK_Size1_ValueChanged() {
    const bool one = m_CK_Size1->isChecked();
    // The second rule depends on the first. With the first off, the second box keeps its tick but
    // is disabled together with its fields; turning the first on again brings them back as they
    // were.
    const bool both = one && m_CK_Size2->isChecked();
    m_Popup_Size1->setEnabled(one);
    m_ED_Size1->setEnabled(one);
    m_Popup_SizeUnit1->setEnabled(one);
    m_CK_Size2->setEnabled(one);
    m_Popup_Size2->setEnabled(both);
    m_ED_Size2->setEnabled(both);
    m_Popup_SizeUnit2->setEnabled(both);
}

void Dlg_Prefs::CK_Size2_ValueChanged() {
    const bool two = m_CK_Size2->isChecked();
    m_Popup_Size2->setEnabled(two);
    m_ED_Size2->setEnabled(two);
    m_Popup_SizeUnit2->setEnabled(two);
}

void Dlg_Prefs::StaticText18_Opening() {
    const int width = fitWidth(m_StaticText18, m_StaticText18->text(), 0);
    // Computed in the coordinates of the content widget, because ContentWidth below is measured
    // there and not within the page.
    const int left = contentLeft(m_StaticText18, m_content) + width + 5;
    const int popupWidth = std::max(kMinimumSqueezed, ContentWidth - left - 20);
    // The offset turns the result back into page coordinates for setGeometry. A label at 20 in a
    // page at 100, fitted to 80, gives left 205 and an offset of 100, so the pop-up goes to 105.
    // It has to share the label's parent.
    const int pageOffset = contentLeft(m_StaticText18, m_content) - m_StaticText18->x();
    m_Popup_FileHandling->setGeometry(left - pageOffset, m_Popup_FileHandling->y(), popupWidth,
                                      m_Popup_FileHandling->height());
}

// ---- User agent ---------------------------------------------------------------------------------------------------

void Dlg_Prefs::ED_UserAgent_Opening() {
    // Adding items to an empty combo box selects its first row and changes the edit text, so both
    // are saved first. The row is restored before the text, since selecting a row overwrites the
    // text.
    const QString text = m_ED_UserAgent->currentText();
    const int row = m_ED_UserAgent->currentIndex();
    m_ED_UserAgent->addItems(PrefsRules::userAgentList());
    m_ED_UserAgent->setCurrentIndex(row);
    m_ED_UserAgent->setEditText(text);
}

void Dlg_Prefs::ED_UserAgent_SelectionChanged() {
    // An empty edit line with a row selected falls back to the first entry of the list, whichever
    // row is selected.
    if (m_ED_UserAgent->currentText().isEmpty() && m_ED_UserAgent->currentIndex() >= 0)
        m_ED_UserAgent->setEditText(m_ED_UserAgent->itemText(0));
}

bool Dlg_Prefs::ED_UserAgent_MouseDown() {
    m_ED_UserAgent->setFocus(Qt::MouseFocusReason);
    return false;
}

// ---- Factory Settings button ------------------------------------------------------------------------------------

void Dlg_Prefs::Push_FactorSettings_Opening() {
    fitWidth(m_Push_FactorSettings, m_Push_FactorSettings->text(), 40);
}

// ---- Captions that would clip ---------------------------------------------------------------------------------

void Dlg_Prefs::fitCaptions() {
    // The design was drawn for other fonts. A caption that does not fit its control here widens the
    // control within its pane: away from its alignment, or the other way where a neighbour stands.
    for (const TabEntry& e : m_tabOrder) {
        QWidget* w = e.widget;
        QString text;
        Qt::Alignment align = Qt::AlignLeft;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            // A wrapping label grows in height and not in width, so it is left out here.
            if (l->wordWrap()) continue;
            text = l->text();
            align = l->alignment();
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            text = b->text();
        } else {
            continue;
        }
        if (text.isEmpty()) continue;
        const int need = ownNeed(w, text);
        const QRect r = w->geometry();
        if (need <= r.width()) continue;
        // A control 80 wide that needs 100 has 20 to gain: one candidate moves the right edge out
        // by 20, the other the left edge.
        const int extra = need - r.width();
        const QRect bounds = w->parentWidget()->rect();
        const QRect right = r.adjusted(0, 0, extra, 0);
        const QRect left = r.adjusted(-extra, 0, 0, 0);
        const auto free = [&](const QRect& candidate) {
            // A candidate is free if it stays inside the parent and touches no sibling that the
            // control did not already overlap. Only siblings count, as their coordinates share the
            // same origin.
            if (!bounds.contains(candidate)) return false;
            for (const TabEntry& other : m_tabOrder)
                if (other.widget != w && other.widget->parentWidget() == w->parentWidget() &&
                    other.widget->geometry().intersects(candidate) && !r.intersects(other.widget->geometry()))
                    return false;
            return true;
        };
        // Right-aligned text grows to the left, which keeps its right edge in line with the
        // controls around it.
        const bool preferLeft = align.testFlag(Qt::AlignRight);
        const QRect first = preferLeft ? left : right;
        const QRect second = preferLeft ? right : left;
        // When neither side is free, the preferred one is used, cut to the parent's area, and may
        // cover a neighbour. Controls are widened in turn, so later ones are tested against the
        // new geometry of earlier ones.
        w->setGeometry(free(first) ? first : free(second) ? second : first.intersected(bounds));
    }
    // The help text wraps in the width it has and takes the height its lines need; the list under it
    // keeps its bottom edge.
    const int need = m_StaticText13->heightForWidth(m_StaticText13->width());
    if (need > m_StaticText13->height()) {
        m_StaticText13->resize(m_StaticText13->width(), need);
        // QRect::bottom() is the last row inside the rectangle, so adding 3 leaves two empty rows
        // of pixels.
        const int top = m_StaticText13->geometry().bottom() + 3;
        if (top > m_LB_Map->y()) {
            const int bottom = m_LB_Map->geometry().bottom();
            // The added 1 again follows from the inclusive bottom: a bottom of 299 and a top of
            // 120 give a height of 180, which ends at 299.
            m_LB_Map->setGeometry(m_LB_Map->x(), top, m_LB_Map->width(), bottom - top + 1);
        }
    }
}
