/*
 * Shows a modal message box for the platform message sink: the box gets a parent window, its icon
 * and button set come from the sink's enums, and the button the user clicks is mapped back to a
 * MessageAnswer.
 */
#include "shell/ui/QtMessages.h"

#include <QApplication>
#include <QMessageBox>

namespace brantel {

namespace {

// CRLF is replaced first; replacing CR first would turn each CRLF into two line breaks.
QString withLineBreaks(const std::string& text)
{
    QString s = QString::fromStdString(text);
    s.replace("\r\n", "\n");
    s.replace('\r', '\n');
    return s;
}

QMessageBox::StandardButton toButton(MessageAnswer a)
{
    switch (a) {
    case MessageAnswer::Ok: return QMessageBox::Ok;
    case MessageAnswer::Cancel: return QMessageBox::Cancel;
    case MessageAnswer::Yes: return QMessageBox::Yes;
    case MessageAnswer::No: return QMessageBox::No;
    case MessageAnswer::Retry: return QMessageBox::Retry;
    }
    // Reached only for values outside the enum's listed cases.
    return QMessageBox::Ok;
}

// The box belongs to the active window; during start-up none is active yet
// and the box belongs to the splash, so it stays above it.
QWidget* boxParent()
{
    if (QWidget* w = QApplication::activeWindow()) return w;
    // Message boxes are skipped so a new box is not parented to another box.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QMessageBox*>(w)) return w;
    return nullptr;
}

}  // namespace

MessageAnswer QtMessages::Show(MessageIcon icon, MessageButtons buttons, const std::string& title,
                               const std::string& text, MessageAnswer defaultAnswer)
{
    QMessageBox box(boxParent());
    box.setWindowTitle(QString::fromStdString(title));
    box.setText(withLineBreaks(text));
    switch (icon) {
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    QMessageBox::StandardButtons set;
    switch (buttons) {
    case MessageButtons::Ok: set = QMessageBox::Ok; break;
    case MessageButtons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MessageButtons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
    case MessageButtons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MessageButtons::RetryCancel: set = QMessageBox::Retry | QMessageBox::Cancel; break;
    }
    box.setStandardButtons(set);
    // A default that is not among the shown buttons, such as Retry on a Yes/No box, is left to Qt.
    if (set.testFlag(toButton(defaultAnswer))) box.setDefaultButton(toButton(defaultAnswer));
    // Closing the box with Escape or its frame answers the escape button the
    // box chooses (Cancel or No), never a silent Yes.
    const int r = box.exec();
    switch (r) {
    case QMessageBox::Ok: return MessageAnswer::Ok;
    case QMessageBox::Cancel: return MessageAnswer::Cancel;
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    case QMessageBox::Retry: return MessageAnswer::Retry;
    default: break;
    }
    // Any other result counts as Ok on an Ok-only box and as Cancel otherwise.
    return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

}  // namespace brantel
