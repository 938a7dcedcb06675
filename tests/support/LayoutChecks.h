#pragma once

// What a user sees of a window's layout, checked without a screen: no two controls overlap,
// every text fits its control, and where Tab takes the focus.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <string>
#include <vector>

namespace orvane::test {

// The lines one under the other, for a readable failure.
inline std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The controls a user sees in a window: its visible children, and the buttons of a button
// box; group boxes and button boxes themselves only hold others.
inline std::vector<QWidget*> VisibleControls(QWidget* window) {
    std::vector<QWidget*> controls;
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisibleTo(window) || child->isWindow())
            continue;
        if (qobject_cast<QDialogButtonBox*>(child)) {
            for (QWidget* button : child->findChildren<QAbstractButton*>())
                if (button->isVisibleTo(window))
                    controls.push_back(button);
        } else if (!qobject_cast<QGroupBox*>(child)) {
            controls.push_back(child);
        }
    }
    return controls;
}

inline QRect InWindow(QWidget* widget, QWidget* window) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

inline std::string Describe(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

inline std::string Name(QWidget* widget) {
    return widget->objectName().isEmpty() ? widget->metaObject()->className()
                                          : widget->objectName().toStdString();
}

// "a overlaps b" for every two visible controls that share a pixel, and "a crosses the frame
// of g" for a control that is neither wholly inside nor wholly outside a group box.
inline std::vector<std::string> Overlaps(QWidget* window) {
    std::vector<std::string> found;
    const std::vector<QWidget*> controls = VisibleControls(window);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            if (InWindow(controls[i], window).intersects(InWindow(controls[j], window)))
                found.push_back(Name(controls[i]) + " overlaps " + Name(controls[j]) + " (" +
                                Describe(InWindow(controls[i], window)) + " and " +
                                Describe(InWindow(controls[j], window)) + ")");
        }
    }
    for (QGroupBox* group : window->findChildren<QGroupBox*>()) {
        if (!group->isVisibleTo(window))
            continue;
        const QRect frame = InWindow(group, window);
        for (QWidget* control : controls) {
            const QRect place = InWindow(control, window);
            if (place.intersects(frame) && !frame.contains(place))
                found.push_back(Name(control) + " crosses the frame of " + Name(group));
        }
    }
    return found;
}

// "name: text" for every visible text that does not fit its control: labels (on one line,
// or in their height when they wrap), buttons, every entry of a combo box, line edits,
// group box titles and the column titles of item views. `skip` names controls that shorten
// their texts on purpose (with the whole text as a tooltip).
inline std::vector<std::string> TextsThatDoNotFit(QWidget* window, const QStringList& skip = {}) {
    std::vector<std::string> found;
    const auto report = [&found](QWidget* widget, const QString& text) {
        found.push_back(Name(widget) + ": \"" + text.toStdString() + "\"");
    };
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || skip.contains(widget->objectName()))
            continue;
        const QFontMetrics metrics = widget->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            const QString text = label->text();
            if (text.isEmpty() || label->textFormat() == Qt::RichText)
                continue;
            const QRect room =
                label->contentsRect().adjusted(label->indent() > 0 ? label->indent() : 0, 0, 0, 0);
            const bool fits = label->wordWrap()
                                  ? label->heightForWidth(label->width()) <= label->height()
                                  : metrics.horizontalAdvance(text) <= room.width() &&
                                        metrics.height() <= room.height();
            if (!fits)
                report(label, text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (button->text().isEmpty())
                continue;
            const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            const QSize text = metrics.size(Qt::TextShowMnemonic, button->text());
            if (text.width() + icon + 8 > button->width() || text.height() + 4 > button->height())
                report(button, button->text());
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.frame = true;
            const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                               QStyle::SC_ComboBoxEditField, combo);
            for (int i = 0; i < combo->count(); ++i) {
                if (metrics.horizontalAdvance(combo->itemText(i)) + 4 > field.width())
                    report(combo, combo->itemText(i));
            }
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            const QMargins margins = edit->textMargins();
            if (metrics.horizontalAdvance(edit->text()) + margins.left() + margins.right() + 8 >
                edit->width())
                report(edit, edit->text());
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            QFont bold = group->font();
            bold.setBold(true);
            if (QFontMetrics(bold).horizontalAdvance(QLatin1Char(' ') + group->title() +
                                                     QLatin1Char(' ')) +
                    20 >
                group->width())
                report(group, group->title());
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            auto* header = view->findChild<QHeaderView*>();
            if (header == nullptr || !header->isVisibleTo(window) || view->model() == nullptr)
                continue;
            for (int section = 0; section < header->count(); ++section) {
                const QString title =
                    view->model()->headerData(section, header->orientation()).toString();
                if (header->fontMetrics().horizontalAdvance(title) + 8 >
                    header->sectionSize(section))
                    report(view, title);
            }
        }
    }
    return found;
}

// The controls Tab visits from `first`, by object name, until the focus comes back to it (or
// after `limit` steps). The window must be shown and active.
inline QStringList TabChain(QWidget* first, int limit = 30, bool backwards = false) {
    first->setFocus(Qt::OtherFocusReason);
    QStringList chain;
    for (int step = 0; step < limit; ++step) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr)
            break;
        chain << focus->objectName();
        QTest::keyClick(focus, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        if (QApplication::focusWidget() == first)
            break;
    }
    return chain;
}

} // namespace orvane::test
