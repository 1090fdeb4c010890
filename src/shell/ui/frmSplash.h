#pragma once
// The splash window shown while the main window loads: the program's name,
// its version line and a status line that the start-up steps write into.
#include <QWidget>

class QLabel;

namespace brantel {

class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);

    // "version " + major + "." + minor with at least two digits: 1.05.
    static QString versionText(int major, int minor);
    // The version line of this build.
    static QString programVersionText();

    // lblStatus: shows the text and repaints at once, because start-up steps
    // write it without returning to the event loop in between.
    void setStatus(const QString& text);
    QString status() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* lblVersion_;
    QLabel* lblStatus_;
};

}  // namespace brantel
